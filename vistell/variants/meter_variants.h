// The dial meters of the B series: ellipses that fill the element's box, a
// coloured rim, a band of range colours, a target needle, ticks with value
// labels and the value needle. The values come from the base meter classes.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/elements/meter_part_box.h"
#include "vistell/gfx/gfx_context.h"

// What the three B looks share: the label values by the data kind, and the
// ticks and labels drawn from the ellipse tables.
class CMeterLooksB {
 public:
  // A label value from a double computed on the bounds, by data kind: signed
  // kinds truncated, floats rounded to DotNum, others to their low 32 bits.
  static uint32_t LabelValue(const CMeterBox& meter, double value);
  // lo + k x (hi - lo) / n in double precision.
  static uint32_t LabelStep(const CMeterBox& meter, int64_t k, int64_t n);
  static uint32_t LabelFromMaximum(const CMeterBox& meter, int64_t k, int64_t n);
  static uint32_t LabelMiddle(const CMeterBox& meter);
  // The ellipse's point at a compass angle, from the whole-degree tables.
  static POINT EllipsePoint(int cx, int cy, int rx, int ry, int angle);
  // A tick from the rim to radii 8/9 and its label at the point 8/9 in by
  // half a text height, all on compass angle a.
  static void TickAndLabel(GfxContext* ctx, const CMeterBox& meter, int cx, int cy, int rx, int ry, int a,
                           uint32_t value);
  static void SubTick(GfxContext* ctx, int cx, int cy, int rx, int ry, int a);
  // The value text centred in a w x h box at x, y over a background of its own size.
  static void ValueTextInBox(GfxContext* ctx, const CMeterBox& meter, int x, int y, int w, int h);
};

class CMeterPart1BoxB : public CMeterPart1Box {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  void PaintScale(GfxContext* context, int cx, int cy, int rx, int ry, int n) const;

 protected:
  // The target needle (when shown), then the scale with its values, on the
  // dial of radii rx, ry around (cx, cy); the pen is left kScalePen wide.
  void PaintTargetAndScale(GfxContext* context, int cx, int cy, int rx, int ry) const;
};

class CMeterPart2BoxB : public CMeterPart2Box {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  void PaintScale(GfxContext* context, int cx, int cy, int rx, int ry, int n) const;
};

class CMeterPart3BoxB : public CMeterPart3Box {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  void PaintScale(GfxContext* context, int cx, int cy, int rx, int ry, int n) const;
};

// The CE looks: gradient dial faces, thin rims, range bands through an
// overlay, a grey hub over the needle. The 300-degree and full dials keep
// what does not move in a cached dial, rebuilt only when a limit or (while
// shown) the target changes.
class CMeterPart1BoxCE : public CMeterPart1BoxB {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
};

class CMeterCachedDialCE {
 public:
  CMeterCachedDialCE() = default;
  CMeterCachedDialCE(const CMeterCachedDialCE&) = delete;
  CMeterCachedDialCE& operator=(const CMeterCachedDialCE&) = delete;
  // True when the dial must be drawn again; remembers the angles it is drawn with.
  bool Due(int32_t high, int32_t low, bool showTarget, int32_t target);
  GfxContext* Dial() const { return dial_.get(); }
  // Makes the dial's context when there is none; null when it cannot be made.
  GfxContext* Make(int w, int h);
  void Drawn() { rebuild_ = 0; }
  int Rebuilds() const { return rebuilds_; }

 private:
  GfxContextHandle dial_;
  uint8_t rebuild_ = 0;
  int32_t high_ = 0, low_ = 0, target_ = 0;
  int rebuilds_ = 0;
};

class CMeterPart2BoxCE : public CMeterPart2BoxB {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  const CMeterCachedDialCE& Cache() const { return cache_; }

 private:
  CMeterCachedDialCE cache_;
};

class CMeterPart3BoxCE : public CMeterPart3BoxB {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  const CMeterCachedDialCE& Cache() const { return cache_; }

 private:
  CMeterCachedDialCE cache_;
};

// The CE meters' shared pieces.
namespace meter_ce {
// The hub: an ellipse gradient of a twelfth of the box's smaller side, centred.
void PaintHub(GfxContext* ctx, int left, int top, int right, int bottom);
// The rim: the box's ellipse in the pen width, and a 2-pixel one 1/20 in.
void PaintRing(GfxContext* ctx, int left, int top, int right, int bottom, GfxColour colour);
// The needle: a filled triangle from a base across the pivot to the tip.
void PaintNeedle(GfxContext* ctx, int left, int top, int right, int bottom, GfxColour colour, int angle, int tipX,
                 int tipY);
}  // namespace meter_ce

// The dial meters: one panel value as a needle on a round scale. The half
// circle (CMeterPart1Box, 180 degrees), the 300-degree ring open at the
// bottom (CMeterPart2Box) and the full circle (CMeterPart3Box) share their
// fields, keys, refresh and value rule and differ in the dial they draw.
//
// A meter angle runs from 0 (the minimum) to S - 1 (the maximum) for the
// span S of the dial; drawing angles are the needle's: 0 straight up,
// growing clockwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vistell/core/element.h"
#include "vistell/gfx/gfx_types.h"

// Room of a meter's value text: 25 characters and the terminator.
inline constexpr size_t kMeterTextSize = 26;

// A scale tick and its label's value: the half circle counts its angle from the
// left end over the top, ring and full circle give bearings.
struct ScaleMark {
  int angle;
  uint32_t value;
  bool operator==(const ScaleMark&) const = default;
};

class CMeterBox : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  // Draws the whole meter with the element's box at the offsets.
  virtual void PaintDial(GfxContext* context, int x, int y) = 0;
  // The ticks of a scale of n labels, in drawing order.
  virtual std::vector<ScaleMark> ScaleMarks(int n) const = 0;

  // The span of the dial: 180, 300 or 360 by SubType, 0 for any other.
  int Span() const;
  // The meter angle of a raw register value.
  int32_t ValueToAngle(uint32_t value) const;
  // The label text of a scale value.
  void FormatValue(uint32_t value, char* text, size_t capacity) const;

  uint32_t GetMaximum() const { return maximum_; }
  uint32_t GetMinimum() const { return minimum_; }
  uint8_t GetScaleNumber() const { return scaleNumber_; }
  int32_t GetShownAngle() const { return shownAngle_; }
  int32_t GetLowLimit() const { return lowLimit_; }
  int32_t GetHighLimit() const { return highLimit_; }
  int32_t GetTarget() const { return target_; }
  const char* GetValueText() const { return valueText_; }
  uint8_t GetDisNumShow() const { return disNumShow_; }
  uint8_t GetDotNum() const { return dotNum_; }
  bool ShowsRange() const { return showRange_ != 0; }
  bool ShowsTarget() const { return showTarget_ != 0; }
  GfxColour RuleColour() const;
  GfxColour StitchColour() const;
  GfxColour ScaleColour() const;
  GfxColour HighRegionColour() const;
  GfxColour LowRegionColour() const;
  GfxColour TargetColour() const { return static_cast<GfxColour>(targetColour_); }

  // A scale label: the value min + k x (max - min) / n in the kind's
  // arithmetic (signed for kind 2, float rounded to DotNum for kind 6,
  // unsigned otherwise; integers truncated toward zero).
  uint32_t ScaleValue(int64_t k, int64_t n) const;
  // The value max - k x (max - min) / n by the same rule.
  uint32_t ScaleValueFromMaximum(int64_t k, int64_t n) const;
  // The mean of the maximum and minimum by the same rule.
  uint32_t MiddleValue() const;

 protected:
  // The frame of the dial; returns the inner box.
  RECT PaintFrame(GfxContext* context, int x, int y) const;
  // The value text centred in the box over a background of its own size.
  void PaintValueText(GfxContext* context, int x1, int y1, int x2, int y2) const;
  // A tick from radius rr in to radius inner and its label at radius d;
  // point(radius) gives the point on the tick's ray.
  // The dial of the ring (ring true) or of the full circle.
  void PaintRoundDial(GfxContext* context, int x, int y, bool ring);
  // Ticks and labels on needle bearings about cx, cy.
  void PaintBearingMarks(GfxContext* context, int cx, int cy, int rr, const std::vector<ScaleMark>& marks) const;
  template <typename PointAt>
  void PaintScaleMark(GfxContext* context, int rr, int inner, int d, int th, uint32_t value, PointAt point) const;

  uint32_t maximum_ = 100;
  uint32_t minimum_ = 0;
  std::optional<uint32_t> ruleColour_;
  std::optional<uint32_t> stitchColour_;
  uint8_t showRange_ = 0;
  uint8_t disNumShow_ = 0;
  uint8_t scaleNumber_ = 5;
  uint8_t subScaleNumber_ = 0;
  std::optional<uint32_t> scaleColour_;
  int32_t highLimit_ = 0;
  std::optional<uint32_t> highRegionColour_;
  int32_t lowLimit_ = 0;
  std::optional<uint32_t> lowRegionColour_;
  uint8_t showTarget_ = 0;
  int32_t target_ = 0;
  uint32_t targetColour_ = 0;
  uint8_t intNum_ = 3;
  uint8_t dotNum_ = 0;
  char valueText_[kMeterTextSize] = {};
  int32_t shownAngle_ = 0;
};

class CMeterPart1Box : public CMeterBox {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  void PaintScale(GfxContext* context, int cx, int cy, int rr, int n) const;
  std::vector<ScaleMark> ScaleMarks(int n) const override;
};

class CMeterPart2Box : public CMeterBox {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  std::vector<ScaleMark> ScaleMarks(int n) const override;
};

class CMeterPart3Box : public CMeterBox {
 public:
  void PaintDial(GfxContext* context, int x, int y) override;
  std::vector<ScaleMark> ScaleMarks(int n) const override;
};

// Points of the scales from the fixed whole-degree tables: on a ray theta
// degrees from the left horizontal through the top (the half circle), and
// on a needle bearing (0 up, clockwise; the ring and the full circle).
POINT HalfCircleScalePoint(int cx, int cy, int radius, int theta);
POINT BearingScalePoint(int cx, int cy, int radius, int bearing);

// Pie graphs: a value as a circular gauge. The half disc (CPiePart1Box) and
// the half ring (CPiePart3Box) sweep from 9 o'clock over the top to 3
// o'clock; the full pie (CPiePart2Box) and the full ring (CPiePart4Box)
// sweep clockwise from 12 o'clock.
#pragma once

#include "vistell/elements/range_value_box.h"

class CPieBox : public CRangeValueBox {
 public:
  // The colour of the value: FgColor, or, for a value that is not 0 with
  // ShowRange on and the limits in order, the colour of its region.
  GfxColour PieColour(const ElementState& state) const;

 protected:
  // The background step: clears or fills the element area and draws the
  // frame; rect and w, h come back as the area inside the frame (w, h stay
  // the element's for styles 0 and 16). keyFirst: style 16 paints the area
  // in the key colour before making the key transparent.
  static void PaintPieBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint16_t style,
                                 int x, int y, bool keyFirst);
  // The half gauges: disc (ring false) or ring with its hub.
  void PaintHalf(GfxContext* ctx, bool ring);
  // The full gauges.
  void PaintFull(GfxContext* ctx, bool ring);
};

class CPiePart1Box : public CPieBox {
 public:
  void Paint(GfxContext* context) override { PaintHalf(context, false); }
  static void PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t back,
                              uint16_t style, int x, int y);
};

class CPiePart2Box : public CPieBox {
 public:
  void Paint(GfxContext* context) override { PaintFull(context, false); }
  static void PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t back,
                              uint16_t style, int x, int y);
};

class CPiePart3Box : public CPieBox {
 public:
  void Paint(GfxContext* context) override { PaintHalf(context, true); }
  static void PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t back,
                              uint16_t style, int x, int y);
};

class CPiePart4Box : public CPieBox {
 public:
  void Paint(GfxContext* context) override { PaintFull(context, true); }
  static void PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t back,
                              uint16_t style, int x, int y);
};

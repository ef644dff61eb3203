/*
 * Paints round meters in three shapes, a half dial, a 300-degree dial and a full circle, each in a
 * plain and a CE look. A PaintDial lays down frame and face, then range bands, target and scale,
 * and last the needle and the texts. The scale painters turn the raw minimum and maximum words
 * into label values and place them through the shared sine and cosine tables. The CE round dials
 * keep face, bands, target and scale in a cached context and redraw needle, hub and texts on every
 * paint. Pen, fill, line width and font stay set on the context, so the order of the calls
 * matters.
 */
#include "vistell/variants/meter_variants.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vistell/core/globals.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/ellipse_arc.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/trig_tables.h"
#include "vistell/gfx/value_text.h"
#include "vistell/variants/ce_look.h"

namespace {

constexpr uint8_t kCentred = 0x22;
constexpr int kTargetPen = 4, kScalePen = 2;
// sin 30 and cos 30 of the tables, where the 300-degree dial opens.
constexpr int32_t kSin30 = 500000, kCos30 = 866026;

// The tables hold sines and cosines times 1,000,000. The product is taken in 64 bits so that a
// large radius cannot overflow, and the division drops the fraction: radius 100 at 866026 gives
// 86.
int64_t Scaled(int64_t radius, int32_t tableValue) { return radius * tableValue / 1000000; }
// The scale painters measure with the font set on the context, while the value text is handed this
// one directly. A PaintDial therefore sets this font on the context before it draws the scale.
int ValueFont() { return g_SystemFontStep + 1; }
GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

// Reads a raw 32-bit word as the number it stands for under the meter's read format. 0xFFFFFFFF is
// -1 for the decimal and signed BCD kinds but 4294967295 for the kinds that fall through to the
// last line.
double Bound(const CMeterBox& meter, uint32_t raw) {
  const uint8_t kind = meter.GetReadFormat();
  if (kind == kGfxKindFloat) return AsFloat(raw);
  if (kind == kGfxKindDecimal || kind == kGfxKindSignedBcd) return static_cast<int32_t>(raw);
  return raw;
}

// The angle of the 300-degree dial for a meter angle: its 0 lies at 210.
int RingBearing(uint32_t angle) { return angle < 150 ? static_cast<int>(angle) + 210 : static_cast<int>(angle) - 150; }

// Ticks of the half dial: t from the horizontal, on the right or the left.
POINT HalfPoint(int cx, int cy, int rx, int ry, int t, bool left) {
  // Screen y grows downward, hence the subtraction. At t = 0 the point lies on the base line at
  // either end; at t = 90 left and right meet at the top.
  const int64_t across = Scaled(rx, GfxCosineAt(t)), up = Scaled(ry, GfxSineAt(t));
  return POINT{static_cast<LONG>(left ? cx - across : cx + across), static_cast<LONG>(cy - up)};
}

}  // namespace

// The way back from Bound: packs a computed number into a raw word of the meter's format, so that
// FormatValue can print it like a live value. Floats are first rounded to the meter's decimal
// places.
uint32_t CMeterLooksB::LabelValue(const CMeterBox& meter, double v) {
  const uint8_t kind = meter.GetReadFormat();
  if (kind == kGfxKindFloat) return GfxDoubleToFloatBits(GfxRoundDecimals(v, meter.GetDotNum()));
  if (kind == kGfxKindDecimal || kind == kGfxKindSignedBcd) return static_cast<uint32_t>(TruncateToWord(v));
  return TruncateToWord(v);
}

// The value k steps of n above the minimum, by linear interpolation. With bounds 0 and 100, k = 1
// and n = 4 give 25. n = 0 returns the minimum instead of dividing by zero.
uint32_t CMeterLooksB::LabelStep(const CMeterBox& meter, int64_t k, int64_t n) {
  const double lo = Bound(meter, meter.GetMinimum()), hi = Bound(meter, meter.GetMaximum());
  return LabelValue(meter, n == 0 ? lo : lo + static_cast<double>(k) * (hi - lo) / static_cast<double>(n));
}

// The mirror of LabelStep, counting down from the maximum: with bounds 0 and 100, k = 1 and n = 4
// give 75. The half dial labels its right side with it.
uint32_t CMeterLooksB::LabelFromMaximum(const CMeterBox& meter, int64_t k, int64_t n) {
  const double lo = Bound(meter, meter.GetMinimum()), hi = Bound(meter, meter.GetMaximum());
  return LabelValue(meter, n == 0 ? hi : hi - static_cast<double>(k) * (hi - lo) / static_cast<double>(n));
}

// The sum is taken in double, so two large 32-bit bounds do not wrap before they are halved.
uint32_t CMeterLooksB::LabelMiddle(const CMeterBox& meter) {
  return LabelValue(meter, (Bound(meter, meter.GetMaximum()) + Bound(meter, meter.GetMinimum())) / 2);
}

// Angles run clockwise from the top. The angle is folded into the first quadrant, where the tables
// are read, and sx and sy restore the side: 210 reads index 30 with sx = -1 and sy = 1, a point to
// the lower left.
POINT CMeterLooksB::EllipsePoint(int cx, int cy, int rx, int ry, int a) {
  a %= 360;
  // The C++ remainder keeps the sign of the dividend, so -30 stays -30 and needs the extra turn to
  // become 330.
  if (a < 0) a += 360;
  int index = a, sx = 1, sy = -1;
  if (a > 270) {
    index = 360 - a, sx = -1;
  } else if (a > 180) {
    index = a - 180, sx = -1, sy = 1;
  } else if (a > 90) {
    index = 180 - a, sy = 1;
  }
  return POINT{static_cast<LONG>(cx + sx * Scaled(rx, GfxSineAt(index))),
               static_cast<LONG>(cy + sy * Scaled(ry, GfxCosineAt(index)))};
}

void CMeterLooksB::TickAndLabel(GfxContext* ctx, const CMeterBox& meter, int cx, int cy, int rx, int ry, int a,
                                uint32_t value) {
  // Half a digit's height in the context's current font. It pulls the label inward from the tick's
  // inner end and also centres the text vertically on its point, so the font has to be set before
  // the call.
  const int h = GfxGetTextHeight("8", ctx ? ctx->font : 0) >> 1;
  const int rx8 = rx * 8 / 9, ry8 = ry * 8 / 9;
  const POINT outer = EllipsePoint(cx, cy, rx, ry, a), inner = EllipsePoint(cx, cy, rx8, ry8, a);
  GfxDrawLine(ctx, outer.x, outer.y, inner.x, inner.y);
  char text[kMeterTextSize];
  meter.FormatValue(value, text, sizeof(text));
  const int w = GfxGetTextWidth(text, 0, ctx ? ctx->font : 0);
  // The label's anchor lies on the same ray as the tick. Half the text width is then taken off x,
  // so long and short labels alike sit centred on that ray.
  const POINT at = EllipsePoint(cx, cy, rx8 - h, ry8 - h, a);
  GfxDrawText(ctx, at.x - w / 2, at.y - h, text);
}

void CMeterLooksB::SubTick(GfxContext* ctx, int cx, int cy, int rx, int ry, int a) {
  // Sub-ticks reach in by 1/32 of the radius, main ticks by 1/9, which keeps the two apart at a
  // glance.
  const POINT outer = EllipsePoint(cx, cy, rx, ry, a), inner = EllipsePoint(cx, cy, (rx * 31) >> 5, (ry * 31) >> 5, a);
  GfxDrawLine(ctx, outer.x, outer.y, inner.x, inner.y);
}

void CMeterLooksB::ValueTextInBox(GfxContext* ctx, const CMeterBox& meter, int x, int y, int w, int h) {
  // A nonzero flag here suppresses the number; the half dials and the CE round dials test the same
  // flag themselves.
  if (meter.GetDisNumShow()) return;
  const char* text = meter.GetValueText();
  const int tw = GfxGetTextWidth(text, 0, ValueFont()), th = GfxGetTextHeight(text, ValueFont());
  // Clears just the text's own rectangle in the back colour, so scale and needle do not show
  // between the digits. With w = 200 and a text 40 wide the cleared span runs from x + 80 to x +
  // 120.
  GfxFillRect(ctx, x + ((w - tw) >> 1), y + ((h - th) >> 1), x + ((w + tw) >> 1), y + ((h + th) >> 1),
              Colour(PaintState(meter).backColour));
  GfxDrawTextInBox(ctx, w, h, ValueFont(), g_GfxBrightRedColour, kCentred, text, x, y);
}

// ---- the half dial ----

void CMeterPart1BoxB::PaintScale(GfxContext* ctx, int cx, int cy, int rx, int ry, int n) const {
  // n counts the main ticks, both ends included; zero or less draws nothing. The scale is built
  // from both ends toward the top: the minimum lies at the left end, the maximum at the right.
  if (n <= 0) return;
  const int font = ctx ? ctx->font : 0;
  const int h = GfxGetTextHeight("8", font) >> 1;
  const int rx8 = rx * 8 / 9, ry8 = ry * 8 / 9;
  const int m = subScaleNumber_;
  auto tick = [&](int t, bool left, uint32_t value) {
    const POINT outer = HalfPoint(cx, cy, rx, ry, t, left), inner = HalfPoint(cx, cy, rx8, ry8, t, left);
    GfxDrawLine(ctx, outer.x, outer.y, inner.x, inner.y);
    char text[kMeterTextSize];
    FormatValue(value, text, sizeof(text));
    const int w = GfxGetTextWidth(text, 0, font);
    const POINT at = HalfPoint(cx, cy, rx8 - h, ry8 - h, t, left);
    GfxDrawText(ctx, at.x - (w >> 1), at.y - h, text);
  };
  // Draws m short ticks from angle a on, u degrees apart, on both sides at once. Angles that round
  // above 90 are skipped, because the mirrored tick of the other side already covers them.
  auto subTicks = [&](float a, float u) {
    for (int i = 0; i < m; ++i, a += u) {
      const int k = static_cast<int>(a + 0.5f);
      if (k > 90) continue;
      for (bool left : {false, true}) {
        const POINT outer = HalfPoint(cx, cy, rx, ry, k, left);
        const POINT inner = HalfPoint(cx, cy, (rx * 31) >> 5, (ry * 31) >> 5, k, left);
        GfxDrawLine(ctx, outer.x, outer.y, inner.x, inner.y);
      }
    }
  };
  tick(0, false, maximum_);
  // A single tick marks the maximum alone. Leaving here also keeps n - 1, a divisor below, from
  // being zero.
  if (n == 1) return;
  tick(0, true, minimum_);
  const float q = 180.0f / static_cast<float>(n - 1);
  // Splits the gap between two main ticks into m + 1 parts: n = 5 and m = 4 give q = 45 and u = 9,
  // so the first sub-ticks lie at 9, 18, 27 and 36.
  const float u = q / static_cast<float>(m + 1);
  if (m > 0) subTicks(u, u);
  // Only an odd count has a tick exactly at the top. It is drawn once, here, since the mirrored
  // loop below would draw it twice.
  if (n % 2) tick(90, false, CMeterLooksB::LabelMiddle(*this));
  // With two or three ticks the ends and the top are the whole scale.
  if (n < 4) return;
  // Main ticks step in whole degrees: n = 8 gives 25, so they lie at 25, 50 and 75 from either
  // end, and what the division drops gathers in the gap at the top.
  const int d = 180 / (n - 1);
  int t = d;
  for (int j = 1; j < (n >> 1); ++j, t += d) {
    tick(t, true, CMeterLooksB::LabelStep(*this, j, n - 1));
    tick(t, false, CMeterLooksB::LabelFromMaximum(*this, j, n - 1));
    if (m > 0) subTicks(static_cast<float>(t) + u, u);
  }
}

// Shared by the plain and the CE half dial. It leaves the scale's pen width and colour on the
// context, so callers set their own before drawing further lines.
void CMeterPart1BoxB::PaintTargetAndScale(GfxContext* ctx, int cx, int cy, int rx, int ry) const {
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    // Stored angles run from 0 at the left end, while the needle call takes 0 as the top.
    // Subtracting 90 maps 0 to -90 and 180 to 90.
    GfxDrawEllipseNeedle(ctx, cx, cy, rx, ry, target_ - 90);
  }
  GfxSetLineWidth(ctx, kScalePen);
  GfxSetPenColour(ctx, ScaleColour());
  GfxSetFont(ctx, ValueFont());
  PaintScale(ctx, cx, cy, rx, ry, scaleNumber_);
}

void CMeterPart1BoxB::PaintDial(GfxContext* ctx, int x, int y) {
  if (!GetState()) return;
  const ElementState& state = *GetState();
  const GfxColour back = Colour(state.backColour);
  const RECT inner = PaintFrame(ctx, x, y);
  RECT d = inner;
  GfxDeflateRect(&d, (d.right - d.left) / 30, (d.bottom - d.top) / 30);
  if (d.bottom > 5) d.bottom -= 5;
  // The centre sits on the bottom edge, so the vertical radius is the full height of the box but
  // the horizontal one only half its width.
  const int rx = (d.right - d.left) >> 1, ry = d.bottom - d.top;
  const int cx = (d.left + d.right) >> 1, cy = d.bottom;
  GfxSetFillColour(ctx, RuleColour());
  GfxFillEllipsePie(ctx, cx, cy, rx, ry, -90, 90);
  GfxSetFillColour(ctx, back);
  // The second pie, 3 pixels smaller, covers all but a thin rim of the first. The lower bound of 1
  // keeps the radii positive on a tiny meter.
  GfxFillEllipsePie(ctx, cx, cy, std::max(rx - 3, 1), std::max(ry - 3, 1), -90, 90);
  // The range bands start as full pies at 68 percent of the radius. A back-coloured pie then
  // covers their middle, so it must come after them: rx = 100 gives an outer radius of 68 and an
  // inner one of 57.
  const int r68x = rx * 68 / 100, r68y = ry * 68 / 100;
  if (showRange_) {
    GfxSetFillColour(ctx, LowRegionColour());
    GfxFillEllipsePie(ctx, cx, cy, r68x, r68y, -90, lowLimit_ - 90);
    GfxSetFillColour(ctx, Colour(state.foreColour));
    GfxFillEllipsePie(ctx, cx, cy, r68x, r68y, lowLimit_ - 90, highLimit_ - 90);
    GfxSetFillColour(ctx, HighRegionColour());
    GfxFillEllipsePie(ctx, cx, cy, r68x, r68y, highLimit_ - 90, 90);
    GfxSetFillColour(ctx, back);
    GfxFillEllipsePie(ctx, cx, cy, r68x - r68x / 6, r68y - r68y / 6, -90, 90);
  }
  PaintTargetAndScale(ctx, cx, cy, rx, ry);
  GfxSetPenColour(ctx, StitchColour());
  GfxDrawThickEllipseNeedle(ctx, cx, cy, rx, ry, shownAngle_ - 90);
  GfxSetLineWidth(ctx, 1);
  DrawStateTextPicture(ctx, inner, state);
  if (disNumShow_) return;
  RECT t = d;
  // Moves the top of the text box down to the top of the range ring, so the value is centred
  // between there and the base line. With ry = 100 the box starts 32 pixels below the dial's top.
  t.top += ry - r68y;
  const int th = GfxGetTextHeight(valueText_, ValueFont()) >> 1;
  const int tw = GfxGetTextWidth(valueText_, 0, ValueFont()) >> 1;
  const int mid = (t.top + t.bottom) >> 1;
  GfxFillRect(ctx, cx - tw, mid - th, cx + tw, mid + th, back);
  GfxDrawTextBox(ctx, t.left, t.top, t.right, t.bottom, ValueFont(), g_GfxBrightRedColour, kCentred, 0, 0, valueText_,
                 0, 0);
}

// ---- the 300-degree dial ----

void CMeterPart2BoxB::PaintScale(GfxContext* ctx, int cx, int cy, int rx, int ry, int n) const {
  // n counts the ticks, so they leave n - 1 gaps over the 300 degrees. With n = 1 only the maximum
  // is drawn.
  if (n <= 0) return;
  const int m = subScaleNumber_;
  if (n != 1) {
    int a = -150;
    for (int i = 1; i <= n - 1; ++i) {
      const uint32_t value = CMeterLooksB::LabelStep(*this, i - 1, n - 1);
      // Left of the top the angle is negative and is moved into 0 to 359 before use, so -150
      // becomes 210.
      if (a < 0) a += 360;
      CMeterLooksB::TickAndLabel(ctx, *this, cx, cy, rx, ry, a, value);
      if (m > 0) {
        const float u = static_cast<float>(300 / (n - 1)) / static_cast<float>(m + 1);
        float b = static_cast<float>(a);
        for (int j = 0; j < m; ++j) {
          b += u;
          // A gap that crosses the top carries the sub-ticks past 360, from where they start again
          // at 0.
          if (b > 360) b -= 360;
          if (b < 0) b += 360;
          CMeterLooksB::SubTick(ctx, cx, cy, rx, ry, static_cast<int>(b));
        }
      }
      // The ticks advance in sixteenths of a degree.
      a = (((4800 / (n - 1)) * i) >> 4) - 150;
    }
  }
  // The last tick is placed at exactly 150 with the maximum itself, so no rounding of the steps
  // can shift it or its label.
  CMeterLooksB::TickAndLabel(ctx, *this, cx, cy, rx, ry, 150, maximum_);
}

void CMeterPart2BoxB::PaintDial(GfxContext* ctx, int x, int y) {
  if (!GetState()) return;
  const ElementState& state = *GetState();
  const GfxColour back = Colour(state.backColour);
  const RECT inner = PaintFrame(ctx, x, y);
  RECT d = inner;
  GfxDeflateRect(&d, 5, 5);
  const int w = d.right - d.left + 1, h = d.bottom - d.top + 1;
  // The centre lies 4 pixels below the middle of the box, and everything drawn around cx and cy
  // moves with it.
  const int cx = (d.left + d.right) >> 1, cy = ((d.top + d.bottom) >> 1) + 4;
  const int rx = w >> 1, ry = h >> 1;
  GfxSetLineWidth(ctx, 3);
  GfxSetPenColour(ctx, RuleColour());
  GfxSetFillColour(ctx, back);
  GfxDrawEllipse(ctx, cx, cy, rx, ry);
  // The rim opens at the bottom between 150 and 210 degrees.
  GfxFillRect(ctx, cx - static_cast<int>(Scaled(rx, kSin30)), cy + static_cast<int>(Scaled(ry, kCos30)),
              cx + static_cast<int>(Scaled(rx, kSin30)), cy + ry + 1, back);
  if (showRange_) {
    const int r66x = rx * 66 / 100, r66y = ry * 66 / 100;
    GfxSetFillColour(ctx, LowRegionColour());
    GfxFillEllipsePie(ctx, cx, cy, r66x, r66y, -150, lowLimit_ - 150);
    GfxSetFillColour(ctx, Colour(state.foreColour));
    GfxFillEllipsePie(ctx, cx, cy, r66x, r66y, lowLimit_ - 150, highLimit_ - 150);
    GfxSetFillColour(ctx, HighRegionColour());
    GfxFillEllipsePie(ctx, cx, cy, r66x, r66y, highLimit_ - 150, 150);
    GfxSetPenColour(ctx, back);
    GfxSetFillColour(ctx, back);
    // Cuts the pies down to a ring by covering the inner four fifths. It reaches one degree
    // further than the bands at both ends so that no coloured edge remains.
    GfxFillEllipsePie(ctx, cx, cy, r66x * 4 / 5, r66y * 4 / 5, -151, 151);
  }
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    // The range pies take plain offsets from -150, but needles go through RingBearing: a stored 0
    // points to 210, 150 to the top and 300 to 150.
    GfxDrawEllipseNeedle(ctx, cx, cy, rx, ry, RingBearing(static_cast<uint32_t>(target_)));
  }
  GfxSetPenColour(ctx, ScaleColour());
  GfxSetLineWidth(ctx, kScalePen);
  GfxSetFont(ctx, ValueFont());
  PaintScale(ctx, cx, cy, rx, ry, scaleNumber_);
  GfxSetPenColour(ctx, StitchColour());
  GfxDrawThickEllipseNeedle(ctx, cx, cy, rx, ry, RingBearing(static_cast<uint32_t>(shownAngle_)));
  GfxSetLineWidth(ctx, 1);
  DrawStateTextPicture(ctx, inner, state);
  // Centring in a box one and a half times as high puts the text at three quarters of the meter's
  // height, toward the opening of the rim.
  CMeterLooksB::ValueTextInBox(ctx, *this, x, y, drawingWidth_, (drawingHeight_ * 3) >> 1);
}

// ---- the full dial ----

void CMeterPart3BoxB::PaintScale(GfxContext* ctx, int cx, int cy, int rx, int ry, int n) const {
  // Here n counts the gaps, not the ticks as on the other two dials, because on a closed circle
  // the first and the last mark share the top.
  if (n <= 0) return;
  const int m = subScaleNumber_;
  int k = 0, a = 0;
  while (a <= 360) {
    const uint32_t value = CMeterLooksB::LabelStep(*this, k, n);
    // The top carries the maximum's label (360), not the minimum's.
    if (a != 0) CMeterLooksB::TickAndLabel(ctx, *this, cx, cy, rx, ry, a, value);
    // No sub-ticks follow the mark at 360; they would repeat those of the first gap.
    if (m > 0 && a < 360) {
      const float u = static_cast<float>(360 / n) / static_cast<float>(m + 1);
      for (int j = 1; j <= m; ++j) {
        CMeterLooksB::SubTick(ctx, cx, cy, rx, ry, static_cast<int>(static_cast<float>(a) + static_cast<float>(j) * u));
      }
    }
    ++k;
    // Derived from k each time, so the division's loss does not add up and k = n lands exactly on
    // 360: n = 7 gives 51, 102 and so on up to 360. The next step passes 360 and ends the loop.
    a = k * 360 / n;
  }
}

void CMeterPart3BoxB::PaintDial(GfxContext* ctx, int x, int y) {
  if (!GetState()) return;
  const ElementState& state = *GetState();
  const GfxColour back = Colour(state.backColour);
  const RECT inner = PaintFrame(ctx, x, y);
  RECT d = inner;
  GfxDeflateRect(&d, 5, 5);
  const int w = d.right - d.left + 1, h = d.bottom - d.top + 1;
  const int cx = (d.left + d.right) >> 1, cy = (d.top + d.bottom) >> 1;
  const int rx = w >> 1, ry = h >> 1;
  GfxSetLineWidth(ctx, 3);
  GfxSetPenColour(ctx, RuleColour());
  GfxSetFillColour(ctx, back);
  GfxDrawEllipse(ctx, cx, cy, rx, ry);
  GfxSetLineWidth(ctx, 1);
  if (showRange_) {
    const int r62x = rx * 62 / 100, r62y = ry * 62 / 100;
    GfxSetFillColour(ctx, HighRegionColour());
    // Stored angles already run clockwise from the top on this dial, so limits, target and needle
    // need no offset.
    GfxFillEllipsePie(ctx, cx, cy, r62x, r62y, highLimit_, 359);
    GfxSetFillColour(ctx, Colour(state.foreColour));
    GfxFillEllipsePie(ctx, cx, cy, r62x, r62y, lowLimit_, highLimit_);
    GfxSetFillColour(ctx, LowRegionColour());
    GfxFillEllipsePie(ctx, cx, cy, r62x, r62y, 0, lowLimit_);
    GfxSetPenColour(ctx, back);
    GfxSetFillColour(ctx, back);
    // A full ellipse at four fifths of the band radius turns the three pies into a ring; it has to
    // follow them.
    GfxDrawEllipse(ctx, cx, cy, r62x * 4 / 5, r62y * 4 / 5);
  }
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    GfxDrawEllipseNeedle(ctx, cx, cy, rx, ry, target_);
  }
  GfxSetPenColour(ctx, ScaleColour());
  GfxSetLineWidth(ctx, kScalePen);
  GfxSetFont(ctx, ValueFont());
  PaintScale(ctx, cx, cy, rx + 1, ry + 1, scaleNumber_);
  GfxSetPenColour(ctx, StitchColour());
  GfxDrawThickEllipseNeedle(ctx, cx, cy, rx, ry, shownAngle_);
  GfxSetLineWidth(ctx, 1);
  DrawStateTextPicture(ctx, inner, state);
  CMeterLooksB::ValueTextInBox(ctx, *this, x, y, drawingWidth_, drawingHeight_);
}

// ---- CE ----

namespace {

// The coloured band takes the outer 5 pixels and the face begins 9 pixels in, which leaves 4
// pixels between them inside the 3D border's box.
constexpr int kFrameBand = 5, kFrameInset = 9;

// The frame band between the outer box and the box 5 pixels in.
void FillFrameBand(GfxContext* ctx, const RECT& o, const RECT& m, GfxColour colour) {
  // Top and bottom strips take the full width and the side strips only the height between, so no
  // corner is filled twice. Four strips, not one rectangle, leave the face that was painted
  // earlier untouched.
  GfxFillRect(ctx, o.left, o.top, o.right, m.top, colour);
  GfxFillRect(ctx, o.left, m.bottom, o.right, o.bottom, colour);
  GfxFillRect(ctx, o.left, m.top, m.left, m.bottom, colour);
  GfxFillRect(ctx, m.right, m.top, o.right, m.bottom, colour);
}

void DrawStatePicture(GfxContext* ctx, const RECT& r, const ElementState& state) {
  GfxDrawPictureRef(ctx, r.left, r.top, r.right, r.bottom, StatePictureRef(state), 0, 0);
}

// The range bands: a pie ring's low and high regions drawn in an overlay whose
// key pixels leave the dial; nothing when no overlay can be made.
template <typename DrawPies>
void PaintRangeOverlay(GfxContext* ctx, int cx, int cy, int r9x, int r9y, DrawPies pies) {
  // The overlay is just large enough for the ring, with its centre at (r9x, r9y). Cutting the
  // ring's hole there with the key colour, rather than on the dial, keeps the shaded face beneath
  // it.
  const GfxScratchContext overlay(2 * r9x, 2 * r9y);
  if (!overlay) return;
  pies(overlay.get());
  GfxCopyContextRegion(ctx, overlay.get(), 0, 0, 2 * r9x - 1, 2 * r9y - 1, cx - r9x, cy - r9y);
}

void Pie(GfxContext* ctx, GfxColour colour, int cx, int cy, int rx, int ry, int from, int to) {
  // Outline and fill get the same colour, so a pie has no edge left over from the previous pen.
  // Both stay set afterwards.
  GfxSetPenColour(ctx, colour);
  GfxSetFillColour(ctx, colour);
  GfxFillEllipsePie(ctx, cx, cy, rx, ry, from, to);
}

}  // namespace

namespace meter_ce {

void PaintHub(GfxContext* ctx, int left, int top, int right, int bottom) {
  const int c = std::min(right - left, bottom - top);
  // The hub's diameter is a twelfth of the shorter side: a box of 240 by 120 gets a hub 10 pixels
  // across, centred in the box.
  const int d = c / 12;
  const int x0 = left + (right - left) / 2 - d / 2, y0 = top + (bottom - top) / 2 - d / 2;
  GfxFillEllipseGradient(ctx, RECT{x0, y0, x0 + d, y0 + d}, kCeHubGrey);
  GfxSetFillColour(ctx, -1);
  GfxSetPenColour(ctx, kCeHubGrey);
}

void PaintRing(GfxContext* ctx, int left, int top, int right, int bottom, GfxColour colour) {
  GfxSetFillColour(ctx, -1);
  GfxSetPenColour(ctx, colour);
  GfxDrawEllipse(ctx, (left + right) >> 1, (top + bottom) >> 1, (right - left + 1) >> 1, (bottom - top + 1) >> 1);
  RECT r{left, top, right, bottom};
  // A twentieth of the width on both sides is a tenth of the radius, so the second ring lies at
  // about nine tenths, near the radius that scale and bands use. The line width stays at 2 on
  // return.
  GfxDeflateRect(&r, (right - left + 1) / 20, (bottom - top + 1) / 20);
  GfxSetLineWidth(ctx, 2);
  GfxDrawEllipse(ctx, (r.left + r.right) >> 1, (r.top + r.bottom) >> 1, (r.right - r.left + 1) >> 1,
                 (r.bottom - r.top + 1) >> 1);
}

void PaintNeedle(GfxContext* ctx, int left, int top, int right, int bottom, GfxColour colour, int angle, int tipX,
                 int tipY) {
  const int qx = (left + right) / 2, qy = (top + bottom) / 2;
  // The needle is a triangle whose base, a 24th of the shorter side, crosses the centre at right
  // angles to the pointing direction; at angle 0 the base is horizontal. Below 48 pixels half is 0
  // and the triangle collapses to a line.
  const int half = std::min(right - left, bottom - top) / 48;
  const double rad = angle * 3.1415 / 180;
  const int dx = static_cast<int>(half * std::cos(rad)), dy = static_cast<int>(half * std::sin(rad));
  const int32_t xs[3] = {qx - dx, tipX, qx + dx}, ys[3] = {qy - dy, tipY, qy + dy};
  GfxSetFillColour(ctx, colour);
  GfxSetPenColour(ctx, colour);
  GfxDrawPolygon(ctx, xs, ys, 3);
}

}  // namespace meter_ce

void CMeterPart1BoxCE::PaintDial(GfxContext* ctx, int x, int y) {
  if (!GetState()) return;
  const ElementState& state = *GetState();
  const GfxColour back = Colour(state.backColour), face = Colour(state.foreColour);
  const RECT r{x, y, x + drawingWidth_ - 1, y + drawingHeight_ - 1};
  // The same inset as on the plain half dial: a thirtieth on each side and the base line raised by
  // 5 pixels.
  auto thirtieth = [](RECT b) {
    GfxDeflateRect(&b, (b.right - b.left) / 30, (b.bottom - b.top) / 30);
    if (b.bottom > 5) b.bottom -= 5;
    return b;
  };
  RECT s{};
  RECT d{};
  if (frameStyle_) {
    RECT m = r, i = r;
    GfxDeflateRect(&m, kFrameBand, kFrameBand);
    GfxDeflateRect(&i, kFrameInset, kFrameInset);
    GfxFillRect(ctx, i.left, i.top, i.right, i.bottom, back);
    d = thirtieth(i);
    GfxFillHalfEllipseGradient(ctx, d, face);
    DrawStatePicture(ctx, r, state);
    // The band and the 3D edge are painted after the state picture, which spans the whole meter
    // and would otherwise cover them.
    FillFrameBand(ctx, r, m, Colour(borderColour_));
    GfxDrawFrame3D(ctx, m.left, m.top, m.right, m.bottom, frameStyle_ == kFrameStyleOf1 ? 5 : 10);
    s = i;
  } else {
    GfxSetPenColour(ctx, Colour(borderColour_));
    GfxSetFillColour(ctx, back);
    GfxDrawRect(ctx, r.left, r.top, drawingWidth_, drawingHeight_);
    d = thirtieth(r);
    GfxFillHalfEllipseGradient(ctx, d, face);
    DrawStatePicture(ctx, r, state);
    s = r;
    GfxDeflateRect(&s, 1, 1);
  }
  // Two centres are kept. With a frame, s equals i and they coincide; without one, s is a pixel
  // smaller on each side, so arcs, bands and scale use the centre of d while needle and hub use
  // that of e.
  const int px = (d.left + d.right) >> 1, py = d.bottom;
  const RECT e = thirtieth(s);
  const int rx = (e.right - e.left) >> 1, ry = e.bottom - e.top;
  const int r9x = rx * 9 / 10, r9y = ry * 9 / 10;
  const int nx = (e.left + e.right) >> 1, ny = e.bottom;
  GfxSetFillColour(ctx, -1);
  GfxSetPenColour(ctx, RuleColour());
  GfxSetLineWidth(ctx, 1);
  GfxDrawEllipseArc(ctx, px, py, rx, ry, 0, 180);
  GfxSetLineWidth(ctx, 2);
  GfxDrawEllipseArc(ctx, px, py, r9x, r9y, 0, 180);
  if (showRange_) {
    PaintRangeOverlay(ctx, px, py, r9x, r9y, [&](GfxContext* o) {
      Pie(o, LowRegionColour(), r9x, r9y, r9x, r9y, -90, lowLimit_ - 90);
      Pie(o, HighRegionColour(), r9x, r9y, r9x, r9y, highLimit_ - 90, 90);
      // The hole reaches nine tenths of the band radius, leaving a band one tenth thick. Between
      // the two limits nothing is drawn, so the face shows there.
      Pie(o, g_GfxTransparentKey, r9x, r9y, r9x * 9 / 10, r9y * 9 / 10, 0, 359);
    });
  }
  PaintTargetAndScale(ctx, px, py, r9x, r9y);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, StitchColour());
  GfxDrawThickEllipseNeedle(ctx, nx, ny, r9x, r9y, shownAngle_ - 90);
  // The box is made twice as high as the half dial, which puts its middle on the base line where
  // the needle turns: top 10 and ry 100 give 10 to 210, centre 110. Deflating it evenly makes the
  // hub smaller without moving it.
  RECT hub{e.left, e.top, e.right, e.top + 2 * ry};
  GfxDeflateRect(&hub, (e.right - e.left) >> 4, ry >> 5);
  meter_ce::PaintHub(ctx, hub.left, hub.top, hub.right, hub.bottom);
  DrawStateTextPicture(ctx, s, state);
  if (disNumShow_) return;
  RECT t = e;
  t.top += ry - r9y;
  GfxDrawTextBox(ctx, t.left, t.top, t.right, t.bottom, ValueFont(), g_GfxBrightRedColour, kCentred, 0, 0, valueText_,
                 0, 0);
}

// Compares the limits and the target with those of the previous call and stores the new ones. A
// hidden target is neither compared nor stored, so moving it costs no redraw. Colours, size and
// scale count are not looked at here.
bool CMeterCachedDialCE::Due(int32_t high, int32_t low, bool showTarget, int32_t target) {
  if (high != high_ || low != low_) rebuild_ = 1;
  if (showTarget && target != target_) rebuild_ = 1;
  high_ = high;
  low_ = low;
  if (showTarget) target_ = target;
  // Without a context the dial is due whatever the flag says, so a failed allocation is tried
  // again at the next paint.
  return rebuild_ || !dial_;
}

GfxContext* CMeterCachedDialCE::Make(int w, int h) {
  // The context is made once and reused for later rebuilds, so w and h matter only on the first
  // call. The cache keeps ownership; the caller gets a borrowed pointer, null when none could be
  // made.
  if (!dial_) {
    dial_ = GfxMakeContext(w, h);
    // What the dial leaves uncovered shows the screen behind.
    if (dial_) {
      GfxClearContext(dial_.get(), g_GfxTransparentKey);
      GfxSetTransparentColour(dial_.get(), g_GfxTransparentKey);
    }
  }
  if (dial_) ++rebuilds_;
  return dial_.get();
}

namespace {

// The cached round dials of the CE meters. ring: the 300-degree dial.
template <typename Meter>
void PaintCachedRoundDial(Meter& meter, CMeterCachedDialCE& cache, GfxContext* ctx, int x, int y, bool ring,
                          const ElementState& state, uint16_t style, uint32_t border, int32_t high, int32_t low,
                          bool showRange, bool showTarget, int32_t target, int32_t value, int scaleNumber) {
  // The parts that change with the value go straight to ctx on every call; the rest goes into the
  // cached dial. Geometry is therefore kept relative to the meter's own corner, and x and y are
  // added only when drawing to ctx.
  const int w = meter.GetDrawingWidth(), h = meter.GetDrawingHeight();
  RECT r{0, 0, w, h};
  // Has to match kFrameInset, by which the cached face is inset, or needle and hub would be sized
  // for another box than the dial.
  if (style) GfxDeflateRect(&r, 9, 9);
  RECT d = r;
  GfxDeflateRect(&d, 5, 5);
  const int cx = (d.left + d.right) >> 1, cy = (d.top + d.bottom) >> 1;
  const int rx = ring ? (d.right - d.left + 1) >> 1 : (d.right - d.left) >> 1;
  const int ry = ring ? (d.bottom - d.top + 1) >> 1 : (d.bottom - d.top) >> 1;
  const auto bearing = [ring](int32_t angle) {
    return ring ? RingBearing(static_cast<uint32_t>(angle)) : static_cast<int>(angle);
  };
  // The cache expects the order Due, Make, Drawn. Limits and target are painted into the cached
  // picture, which is why a change in either makes it due.
  if (cache.Due(high, low, showTarget, target)) {
    if (GfxContext* dial = cache.Make(w, h)) {
      const GfxColour back = Colour(state.backColour), face = Colour(state.foreColour);
      const RECT f{0, 0, w, h};
      if (style) {
        RECT m = f, i = f;
        GfxDeflateRect(&m, kFrameBand, kFrameBand);
        GfxDeflateRect(&i, kFrameInset, kFrameInset);
        GfxFillRect(dial, i.left, i.top, i.right, i.bottom, back);
        RECT g = i;
        GfxDeflateRect(&g, 5, 5);
        GfxFillEllipseGradient(dial, g, face);
        meter_ce::PaintRing(dial, g.left, g.top, g.right, g.bottom, meter.RuleColour());
        DrawStatePicture(dial, f, state);
        FillFrameBand(dial, f, m, Colour(border));
        CElement::DrawBorder(dial, m.left, m.top, m.right, m.bottom, style);
      } else {
        GfxSetPenColour(dial, Colour(border));
        GfxSetFillColour(dial, back);
        GfxDrawRect(dial, 0, 0, w, h);
        RECT g = f;
        GfxDeflateRect(&g, 5, 5);
        GfxFillEllipseGradient(dial, g, face);
        meter_ce::PaintRing(dial, g.left, g.top, g.right, g.bottom, meter.RuleColour());
        DrawStatePicture(dial, f, state);
      }
      int r9x = rx * 9 / 10, r9y = ry * 9 / 10;
      // Without range bands the full dial sets its scale a fixed 14 pixels inside the rim instead
      // of a tenth of the radius: rx = 100 gives 86, not 90.
      if (!ring && !showRange) r9x = rx - 14, r9y = ry - 14;
      if (showRange) {
        PaintRangeOverlay(dial, cx, cy, r9x, r9y, [&](GfxContext* o) {
          if (ring) {
            Pie(o, meter.LowRegionColour(), r9x, r9y, r9x, r9y, -150, low - 150);
            Pie(o, meter.HighRegionColour(), r9x, r9y, r9x, r9y, high - 150, 150);
            Pie(o, g_GfxTransparentKey, r9x, r9y, r9x * 9 / 10, r9y * 9 / 10, -151, 151);
          } else {
            Pie(o, meter.HighRegionColour(), r9x, r9y, r9x, r9y, high, 359);
            Pie(o, meter.LowRegionColour(), r9x, r9y, r9x, r9y, 0, low);
            Pie(o, g_GfxTransparentKey, r9x, r9y, r9x * 9 / 10, r9y * 9 / 10, 0, 359);
          }
        });
      }
      if (showTarget) {
        GfxSetPenColour(dial, meter.TargetColour());
        GfxSetLineWidth(dial, kTargetPen);
        GfxDrawEllipseNeedle(dial, w >> 1, h >> 1, r9x, r9y, bearing(target));
      }
      GfxSetPenColour(dial, meter.ScaleColour());
      GfxSetLineWidth(dial, kScalePen);
      GfxSetFont(dial, ValueFont());
      meter.PaintScale(dial, w >> 1, h >> 1, r9x, r9y, scaleNumber);
    }
    cache.Drawn();
  }
  // Without a cached dial the copy is skipped, but needle, hub and texts are still drawn.
  if (cache.Dial()) GfxCopyContextRegion(ctx, cache.Dial(), 0, 0, w - 1, h - 1, x, y);
  GfxSetLineWidth(ctx, 1);
  const int a = bearing(value);
  int tx = cx + x, ty = cy + y;
  // tx and ty go in as the dial's centre on ctx and come back as the needle's tip, at nine tenths
  // of the radii.
  GfxEllipsePoint(&tx, &ty, rx * 9 / 10, ry * 9 / 10, a);
  const RECT box{r.left + x, r.top + y, r.right + x, r.bottom + y};
  meter_ce::PaintNeedle(ctx, box.left, box.top, box.right, box.bottom, meter.StitchColour(), a, tx, ty);
  // Drawn after the needle so that the hub covers its base.
  meter_ce::PaintHub(ctx, box.left, box.top, box.right, box.bottom);
  DrawStateTextPicture(ctx, box, state);
  if (meter.GetDisNumShow()) return;
  GfxDrawTextInBox(ctx, w, ring ? (h * 3) >> 1 : h, ValueFont(), g_GfxBrightRedColour, kCentred, meter.GetValueText(),
                   x, y);
}

}  // namespace

void CMeterPart2BoxCE::PaintDial(GfxContext* ctx, int x, int y) {
  if (!GetState()) return;
  // The true selects the 300-degree form, in which target and value pass through RingBearing and
  // the number sits lower in the box.
  PaintCachedRoundDial(*this, cache_, ctx, x, y, true, *GetState(), frameStyle_, borderColour_, highLimit_, lowLimit_,
                       showRange_ != 0, showTarget_ != 0, target_, shownAngle_, scaleNumber_);
}

void CMeterPart3BoxCE::PaintDial(GfxContext* ctx, int x, int y) {
  if (!GetState()) return;
  // With false, angles are used as stored, 0 at the top, and the number is centred in the meter.
  PaintCachedRoundDial(*this, cache_, ctx, x, y, false, *GetState(), frameStyle_, borderColour_, highLimit_, lowLimit_,
                       showRange_ != 0, showTarget_ != 0, target_, shownAngle_, scaleNumber_);
}

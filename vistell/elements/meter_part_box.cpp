/*
 * Turns the words of a meter's item into needle angles and a value text, and paints them as a half
 * circle, an open ring or a full circle. Refresh stores angles counted from the minimum, and
 * painting uses these without reading again. Painters turn them into bearings, where 0 points up
 * and angles grow clockwise. Each dial lists its own scale marks, while frame, value text and the
 * drawing of a mark are shared. Loading depends on order: limits and target are converted as they
 * are parsed, so format, minimum and maximum have to be known by then.
 */
#include "vistell/elements/meter_part_box.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/number_format.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/trig_tables.h"
#include "vistell/gfx/value_text.h"

namespace {

constexpr int kValueFont = 1;
constexpr uint8_t kCentred = 0x22;
// In the order Refresh uses them: value, low limit, high limit, target.
constexpr int kItemCount = 4;

// Values and bounds are held as raw 32-bit words in every format; for a float item the bits are
// reinterpreted here, not converted.
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
bool SignedKind(uint8_t kind) { return kind == kGfxKindDecimal || kind == kGfxKindSignedBcd; }
GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }

// The sine and cosine tables are scaled by 1000000: radius 100 with 500000 gives 50. The 64-bit
// product is needed because radius 3000 already exceeds 32 bits.
int64_t Scaled(int64_t radius, int32_t tableValue) { return radius * tableValue / 1000000; }

}  // namespace

// ---- values ----

int CMeterBox::Span() const {
  // The upper half of typeCode_ selects the dial and so its sweep in degrees. Any other code gives
  // 0, which ValueToAngle answers with angle 0.
  switch (typeCode_ >> 16) {
    case 1:
      return 180;
    case 2:
      return 300;
    case 3:
      return 360;
    default:
      return 0;
  }
}

int32_t CMeterBox::ValueToAngle(uint32_t v) const {
  // The result runs from 0 to span - 1: on a half circle with bounds 0 and 100, 50 gives 90 and
  // 100 gives 179. The two comparisons in each branch also guard the division, because a maximum
  // that is not above the minimum always returns before it.
  const int span = Span();
  if (span == 0) return 0;
  double part = 0;
  if (SignedKind(readFormat_)) {
    const int32_t s = static_cast<int32_t>(v);
    if (s <= static_cast<int32_t>(minimum_)) return 0;
    if (s >= static_cast<int32_t>(maximum_)) return span - 1;
    // The unsigned difference is right for negative bounds too: from -50 to 50, the value 0 gives
    // 50 of 100, the middle of the dial.
    part = static_cast<double>(v - minimum_) * span / static_cast<double>(maximum_ - minimum_);
  } else if (readFormat_ == kGfxKindFloat) {
    const float f = AsFloat(v), low = AsFloat(minimum_), high = AsFloat(maximum_);
    if (f <= low) return 0;
    if (f >= high) return span - 1;
    const float range = high - low;
    part = static_cast<double>(f - low) * span / static_cast<double>(range);
  } else {
    if (v <= minimum_) return 0;
    if (v >= maximum_) return span - 1;
    part = static_cast<double>(v - minimum_) * span / static_cast<double>(maximum_ - minimum_);
  }
  // NaN bits or a range that rounds to nothing in single precision must not
  // send the needle off the dial.
  if (!(part >= 0)) return 0;
  if (part > span - 1) return span - 1;
  return static_cast<int32_t>(part);
}

void CMeterBox::FormatValue(uint32_t v, char* text, size_t capacity) const {
  if (readFormat_ == kGfxKindFloat) {
    gfx_number::StoreText(text, capacity, FixedText(AsFloat(v), intNum_, dotNum_));
    GfxFormatDecimalText(text, capacity, intNum_, dotNum_, 0);
    return;
  }
  char made[kGfxValueTextSize] = {};
  // A signed BCD scale value is written out as a plain decimal number.
  const uint8_t kind = readFormat_ == kGfxKindSignedBcd ? static_cast<uint8_t>(kGfxKindDecimal) : readFormat_;
  GfxValueToText(v, made, readItem_.memLen, kind, 0x31);
  // The minus sign is not a digit, so it is left out of the count. With intNum_ 3 and dotNum_ 1,
  // 123456 has two digits too many and loses its first two. The cap at 255 keeps the count within
  // the byte it is passed in.
  const int digits = static_cast<int>(std::strlen(made)) - (made[0] == '-' ? 1 : 0);
  const int wanted = intNum_ + dotNum_;
  if (digits > wanted) GfxDropLeadingDigits(made, static_cast<uint8_t>(std::min(digits - wanted, 255)));
  if (dotNum_ != 0) GfxInsertDecimalPoint(made, sizeof(made), dotNum_);
  gfx_number::StoreText(text, capacity, made);
}

uint32_t CMeterBox::ScaleValue(int64_t k, int64_t n) const {
  // Gives the value k n-ths of the way up from the minimum: for 0 to 100, k 1 and n 4 give 25.
  // Without steps there is nothing to divide by, and the minimum is returned.
  if (n == 0) return minimum_;
  if (readFormat_ == kGfxKindFloat) {
    const float low = AsFloat(minimum_), range = AsFloat(maximum_) - low;
    return GfxDoubleToFloatBits(GfxRoundDecimals(low + static_cast<double>(range) * k / n, dotNum_));
  }
  if (readFormat_ == kGfxKindDecimal) {
    // Widened before subtracting, since a range from -2000000000 to 2000000000 does not fit in 32
    // bits.
    const int64_t range = int64_t{static_cast<int32_t>(maximum_)} - static_cast<int32_t>(minimum_);
    return static_cast<uint32_t>(static_cast<int32_t>(minimum_) + k * range / n);
  }
  const uint64_t range = maximum_ - minimum_;
  return minimum_ + static_cast<uint32_t>(static_cast<uint64_t>(k) * range / static_cast<uint64_t>(n));
}

uint32_t CMeterBox::ScaleValueFromMaximum(int64_t k, int64_t n) const {
  // Counts down from the maximum, so that the truncation mirrors that of ScaleValue. For 0 to 100
  // in thirds, one step up gives 33 and one step down gives 67, whereas two steps up would give
  // 66.
  if (n == 0) return maximum_;
  if (readFormat_ == kGfxKindFloat) {
    const float high = AsFloat(maximum_), range = high - AsFloat(minimum_);
    return GfxDoubleToFloatBits(GfxRoundDecimals(high - static_cast<double>(range) * k / n, dotNum_));
  }
  if (readFormat_ == kGfxKindDecimal) {
    const int64_t range = int64_t{static_cast<int32_t>(maximum_)} - static_cast<int32_t>(minimum_);
    return static_cast<uint32_t>(static_cast<int32_t>(maximum_) - k * range / n);
  }
  const uint64_t range = maximum_ - minimum_;
  return maximum_ - static_cast<uint32_t>(static_cast<uint64_t>(k) * range / static_cast<uint64_t>(n));
}

uint32_t CMeterBox::MiddleValue() const {
  if (readFormat_ == kGfxKindFloat) {
    return GfxDoubleToFloatBits(
        GfxRoundDecimals((static_cast<double>(AsFloat(maximum_)) + AsFloat(minimum_)) / 2, dotNum_));
  }
  if (readFormat_ == kGfxKindDecimal) {
    // Both integer forms add in 64 bits, as the sum of two large bounds can pass 32 bits; the half
    // is truncated, so 0 and 5 give 2.
    return static_cast<uint32_t>((int64_t{static_cast<int32_t>(maximum_)} + static_cast<int32_t>(minimum_)) / 2);
  }
  return static_cast<uint32_t>((uint64_t{maximum_} + minimum_) / 2);
}

// In this and the colour getters below, an empty optional means that the project gave no colour,
// and the default is looked up at each call.
GfxColour CMeterBox::RuleColour() const { return ruleColour_ ? Colour(*ruleColour_) : g_GfxRedColour; }
GfxColour CMeterBox::StitchColour() const { return stitchColour_ ? Colour(*stitchColour_) : g_GfxBlackColour; }
GfxColour CMeterBox::ScaleColour() const { return scaleColour_ ? Colour(*scaleColour_) : g_GfxBlackColour; }
GfxColour CMeterBox::HighRegionColour() const {
  return highRegionColour_ ? Colour(*highRegionColour_) : g_GfxRedColour;
}
GfxColour CMeterBox::LowRegionColour() const {
  return lowRegionColour_ ? Colour(*lowRegionColour_) : g_GfxYellowColour;
}

// ---- loading ----

void CMeterBox::Init() {
  CElement::Init();
  // Colours of the colour mode are chosen when the meter is drawn: the mode
  // is known only after the project has loaded.
  maximum_ = 100;
  minimum_ = 0;
  ruleColour_.reset();
  stitchColour_.reset();
  scaleColour_.reset();
  highRegionColour_.reset();
  lowRegionColour_.reset();
  showRange_ = 0;
  disNumShow_ = 0;
  scaleNumber_ = 5;
  subScaleNumber_ = 0;
  // Span() depends on typeCode_, which therefore has to hold the dial's code by now; otherwise the
  // high limit starts at 0. The full circle starts at 359, the largest angle ValueToAngle can
  // return for it.
  highLimit_ = Span() == 360 ? 359 : Span();
  lowLimit_ = 0;
  showTarget_ = 0;
  target_ = 0;
  targetColour_ = 0;
  intNum_ = 3;
  dotNum_ = 0;
  valueText_[0] = '\0';
  shownAngle_ = 0;
}

int CMeterBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static constexpr ElementKeys<CMeterBox>::Take take0 = [](CMeterBox& self, const KeyArgs& a) {
    const auto colour = static_cast<uint32_t>(a.Number());
    self.highRegionColour_ = colour;
  };
  static constexpr ElementKeys<CMeterBox>::Take take1 = [](CMeterBox& self, const KeyArgs& a) {
    // With Variation the limits and the target come from the panel in Refresh, so the project's
    // fixed values are ignored.
    if (self.variation_) return;
    uint32_t raw = 0;
    GfxTextToValue(self.readFormat_, a.value, &raw);
    // One handler serves three keys and tells them apart by their first letter; a further key
    // would need a letter of its own.
    int32_t& field = a.key[0] == 'T' ? self.target_ : a.key[0] == 'L' ? self.lowLimit_ : self.highLimit_;
    // Converted with the bounds known at this moment. On a half circle a limit of 50 becomes 90
    // while the maximum is still 100, but 45 if a MaxValue of 200 came first.
    field = self.ValueToAngle(raw);
  };
  static const ElementKeys<CMeterBox> keys{
      {"MinValue",
       [](CMeterBox& self, const KeyArgs& a) { GfxTextToValue(self.readFormat_, a.value, &self.minimum_); }},
      {"MaxValue",
       [](CMeterBox& self, const KeyArgs& a) {
         GfxTextToValue(self.readFormat_, a.value, &self.maximum_);
         const uint8_t ticks = static_cast<uint8_t>(self.maximum_ - self.minimum_);
         // The number of marks is preset from the range, with 1 when both bounds are equal. A
         // ScaleNumber key has to come later to replace it.
         self.scaleNumber_ = ticks == 0 ? 1 : ticks;
       }},
      {"ShowRange", [](CMeterBox& self, const KeyArgs& a) { self.showRange_ = a.Flag(); }},
      {"ShowTarget", [](CMeterBox& self, const KeyArgs& a) { self.showTarget_ = a.Flag(); }},
      {"DisNumShow", [](CMeterBox& self, const KeyArgs& a) { self.disNumShow_ = a.Flag(); }},
      {"TargetColor",
       [](CMeterBox& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.targetColour_ = colour;
       }},
      {"LRegionColor",
       [](CMeterBox& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.lowRegionColour_ = colour;
       }},
      {"HRegionColor", take0},
      {"DeviationColor", take0},
      {"StitchColor",
       [](CMeterBox& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.stitchColour_ = colour;
       }},
      {"ScaleColor",
       [](CMeterBox& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.scaleColour_ = colour;
       }},
      {"RuleColor",
       [](CMeterBox& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.ruleColour_ = colour;
       }},
      {"TargetValue", take1},
      {"LLimitValue", take1},
      {"HLimitValue", take1},
      {"ScaleNumber", [](CMeterBox& self, const KeyArgs& a) { self.scaleNumber_ = static_cast<uint8_t>(a.Number()); }},
      {"SubScaleNumber",
       [](CMeterBox& self, const KeyArgs& a) { self.subScaleNumber_ = static_cast<uint8_t>(a.Number()); }},
      {"IntNum",
       [](CMeterBox& self, const KeyArgs& a) {
         self.intNum_ = static_cast<uint8_t>(a.Number());
         // Prepares the text shown until the first refresh: a binary value gets one zero for each
         // digit, the other formats a single zero.
         if (self.readFormat_ == kGfxKindBinary) {
           gfx_number::StoreText(self.valueText_, sizeof(self.valueText_), std::string(self.intNum_, '0'));
         } else {
           GfxAppendChar(self.valueText_, sizeof(self.valueText_), '0');
         }
       }},
      {"DotNum",
       [](CMeterBox& self, const KeyArgs& a) {
         self.dotNum_ = static_cast<uint8_t>(a.Number());
         // Works on the text that IntNum has begun, so it expects that key earlier in the project.
         if (self.dotNum_ != 0) GfxInsertDecimalPoint(self.valueText_, sizeof(self.valueText_), self.dotNum_);
       }},
      {element_keys::kReadVar,
       [](CMeterBox& self, const KeyArgs& a) {
         // Set before the address is parsed and the item registered, so that both work with all
         // four values.
         self.readItem_.count = kItemCount;
         ParseItemAddress(self.ScreenNumber(), self.id_, self.readItem_, a.value, 0);
         RegisterElementItem(self.ScreenNumber(), self.id_, self.readItem_);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CMeterBox::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  return CElement::ParseStateProperty(cursor, key, value);
}

// ---- refresh ----

void CMeterBox::Refresh() {
  uint8_t buffer[kItemCount * 4] = {};
  // A failed read leaves angle, text and limits as they were last shown.
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  const size_t size = ItemSizeOfMemLen(readItem_.memLen);
  // Without an item size, all four offsets below would fall on the first byte.
  if (size == 0) return;
  uint32_t words[kItemCount];
  for (int i = 0; i < kItemCount; ++i) {
    // The items lie packed by their own size: two-byte items start at 0, 2, 4 and 6.
    const uint32_t raw = FirstItemValue(buffer + i * size, sizeof(buffer) - i * size, readItem_.memLen);
    // Stored before the conversion, so that the word is defined even if the conversion does not
    // write it.
    words[i] = raw;
    GfxConvertBcdValue(raw, &words[i], readItem_.memLen, readFormat_, 0x31);
  }
  // The text is made from the unconverted word together with its format, while the needle uses the
  // converted one.
  const uint32_t raw = FirstItemValue(buffer, sizeof(buffer), readItem_.memLen);
  const int32_t angle = ValueToAngle(words[0]);

  char text[kMeterTextSize] = {};
  if (readFormat_ == kGfxKindFloat) {
    gfx_number::StoreText(text, sizeof(text), FixedText(AsFloat(raw), intNum_, dotNum_));
    GfxFormatDecimalText(text, sizeof(text), intNum_, dotNum_, 0);
  } else {
    char made[kGfxValueTextSize] = {};
    GfxValueToText(raw, made, readItem_.memLen, readFormat_, kGfxValueSigned);
    // A "?" stays as it is; trimming digits or inserting a point would spoil it.
    if (std::strcmp(made, "?") != 0) {
      const int digits = static_cast<int>(std::strlen(made)) - (made[0] == '-' ? 1 : 0);
      const int wanted = intNum_ + dotNum_;
      if (digits > wanted) GfxDropLeadingDigits(made, static_cast<uint8_t>(std::min(digits - wanted, 255)));
      if (dotNum_ != 0) GfxInsertDecimalPoint(made, sizeof(made), dotNum_);
    }
    gfx_number::StoreText(text, sizeof(text), made);
  }
  if (angle != shownAngle_ || std::strcmp(text, valueText_) != 0) {
    shownAngle_ = angle;
    std::memcpy(valueText_, text, sizeof(valueText_));
  }
  if (!variation_) return;
  int32_t low = ValueToAngle(words[1]), high = ValueToAngle(words[2]);
  const int32_t target = ValueToAngle(words[3]);
  // Crossed limits are both put on the last angle, 179 on a half circle. The middle region then
  // has no width and the low one takes up the dial.
  if (high < low) low = high = Span() - 1;
  lowLimit_ = low;
  highLimit_ = high;
  target_ = target;
}

// ---- painting ----

void CMeterBox::Paint(GfxContext* context) { PaintDial(context, 0, 0); }

RECT CMeterBox::PaintFrame(GfxContext* context, int x, int y) const {
  return PaintGaugeFrame(context, *this, PaintState(*this), drawingWidth_, drawingHeight_, x, y);
}

void CMeterBox::PaintValueText(GfxContext* context, int x1, int y1, int x2, int y2) const {
  const int tw = GfxGetTextWidth(valueText_, 0, kValueFont);
  const int th = GfxGetTextHeight(valueText_, kValueFont);
  const int left = GfxCentreStart(x1, x2, tw), top = GfxCentreStart(y1, y2, th);
  // Only the text's own rectangle is cleared, so that the needle and marks painted earlier do not
  // run through the digits.
  GfxFillRect(context, left, top, left + tw - 1, top + th - 1, Colour(PaintState(*this).backColour));
  GfxDrawTextInBox(context, x2 - x1 + 1, y2 - y1 + 1, kValueFont, g_GfxBrightRedColour, kCentred, valueText_, x1,
                   y1);
}

template <typename PointAt>
void CMeterBox::PaintScaleMark(GfxContext* context, int rr, int inner, int d, int th, uint32_t value,
                               PointAt point) const {
  // point turns a radius into a position along the mark's angle, which lets both dial geometries
  // share this code. The tick runs from rr to inner, and the label is centred on radius d.
  const POINT outer = point(rr), in = point(inner), at = point(d);
  GfxDrawLine(context, outer.x, outer.y, in.x, in.y);
  char text[kMeterTextSize];
  FormatValue(value, text, sizeof(text));
  GfxDrawText(context, at.x - GfxGetTextWidth(text, 0, kValueFont) / 2, at.y - th / 2, text);
}

void CMeterBox::PaintBearingMarks(GfxContext* ctx, int cx, int cy, int rr,
                                  const std::vector<ScaleMark>& marks) const {
  const int th = GfxGetTextHeight("8", kValueFont);
  // A tick takes the outer ninth: radius 90 gives a tick from 90 to 80, and with a text height of
  // 16 the labels are centred at 72.
  const int inner = rr * 8 / 9;
  for (const ScaleMark& m : marks) {
    PaintScaleMark(ctx, rr, inner, inner - th / 2, th, m.value,
                   [&](int radius) { return BearingScalePoint(cx, cy, radius, m.angle); });
  }
}

POINT HalfCircleScalePoint(int cx, int cy, int radius, int theta) {
  // Here 0 is the left end, 90 the top and 180 the right end. Angles past the top are folded back
  // so that lookups stay within 0 to 90: 120 reads the tables at 60 and mirrors the point to the
  // right.
  const int k = theta <= 90 ? theta : 180 - theta;
  const int64_t across = Scaled(radius, GfxCosineAt(k)) * (theta <= 90 ? 1 : -1);
  const int64_t up = Scaled(radius, GfxSineAt(k));
  return POINT{static_cast<LONG>(cx - across), static_cast<LONG>(cy - up)};
}

POINT BearingScalePoint(int cx, int cy, int radius, int bearing) {
  int phi = bearing % 360;
  // The remainder keeps the sign of a negative bearing, and the ring's marks start at -150. That
  // becomes 210, is looked up at 30 and lands at the lower left.
  if (phi < 0) phi += 360;
  int k = phi, sx = 1, sy = -1;
  if (phi > 270) {
    k = 360 - phi, sx = -1, sy = -1;
  } else if (phi > 180) {
    k = phi - 180, sx = -1, sy = 1;
  } else if (phi > 90) {
    k = 180 - phi, sx = 1, sy = 1;
  }
  return POINT{static_cast<LONG>(cx + sx * Scaled(radius, GfxSineAt(k))),
               static_cast<LONG>(cy + sy * Scaled(radius, GfxCosineAt(k)))};
}

namespace {

// Keeps radii usable on small meters, where subtracting the margins could leave zero or less.
int AtLeastOne(int r) { return r < 1 ? 1 : r; }

// Font 1 and the tick geometry of a scale of radius rr.
struct ScaleGeometry {
  int th, inner, d;
};
ScaleGeometry GeometryOf(int rr) {
  const int th = GfxGetTextHeight("8", kValueFont);
  const int inner = rr * 8 / 9;
  return {th, inner, inner - th / 2};
}

}  // namespace

void CMeterPart1Box::PaintDial(GfxContext* ctx, int x, int y) {
  const ElementState& state = PaintState(*this);
  const RECT innerBox = PaintFrame(ctx, x, y);
  RECT b = innerBox;
  const int dx = b.right - b.left, dy = b.bottom - b.top;
  int R = 0;
  // Picks the radius that fits both half the width and the whole height: a box of 200 by 150 gives
  // 100, and so does one of 300 by 100.
  if (dy >= dx) {
    R = dx >> 1;
    b.top = b.bottom - R;
  } else if (dx >= 2 * dy) {
    R = dy;
    b.left += (dx - R) / 2;
    b.right -= (dx - R) / 2;
  } else {
    R = dx >> 1;
    b.top = b.bottom - R;
  }
  const int m = R / 30;
  GfxDeflateRect(&b, m, m);
  if (m < R) R -= m;
  if (b.bottom > 5) b.bottom -= 5;
  const int cx = (b.left + b.right) >> 1, cy = b.bottom;

  GfxSetFillColour(ctx, RuleColour());
  // Two filled discs make the rule: the second, 3 pixels smaller and in the back colour, leaves
  // only a thin ring of the first.
  GfxFillCircle(ctx, cx, cy, AtLeastOne(R - 4));
  GfxSetFillColour(ctx, Colour(state.backColour));
  GfxFillCircle(ctx, cx, cy, AtLeastOne(R - 7));
  const int r66 = R * 66 / 100;
  if (showRange_) {
    GfxSetFillColour(ctx, LowRegionColour());
    // Subtracting 90 turns the stored angles into bearings, from -90 at the left end to 90 at the
    // right.
    GfxFillPie(ctx, cx, cy, r66, -88, lowLimit_ - 90);
    GfxSetFillColour(ctx, Colour(state.foreColour));
    GfxFillPie(ctx, cx, cy, r66, lowLimit_ - 90, highLimit_ - 90);
    GfxSetFillColour(ctx, HighRegionColour());
    GfxFillPie(ctx, cx, cy, r66, highLimit_ - 90, 88);
    GfxSetFillColour(ctx, Colour(state.backColour));
    // Cuts the sectors down to a band: with R 100 they reach 66, and this disc covers the inner
    // 55.
    GfxFillCircle(ctx, cx, cy, r66 - r66 / 6);
  }
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, 4);
    GfxDrawNeedle(ctx, cx, cy, AtLeastOne(R - 4), target_ - 90);
  }
  GfxSetLineWidth(ctx, 2);
  GfxSetPenColour(ctx, ScaleColour());
  GfxSetFont(ctx, kValueFont);
  PaintScale(ctx, cx, cy - 1, AtLeastOne(R - 6), scaleNumber_);
  GfxSetPenColour(ctx, StitchColour());
  // Drawn after regions, target and scale, so that the needle lies on top of them.
  GfxDrawThickNeedle(ctx, cx, cy, AtLeastOne(R - 6), shownAngle_ - 90);
  GfxSetLineWidth(ctx, 1);
  DrawStateTextPicture(ctx, innerBox, state);
  // Lowers the top of the text box by about a third of the radius, 34 for R 100, which moves the
  // centred value down.
  b.top = b.top + R - r66;
  PaintValueText(ctx, b.left, b.top, b.right, b.bottom);
}

std::vector<ScaleMark> CMeterPart1Box::ScaleMarks(int n) const {
  std::vector<ScaleMark> marks;
  if (n == 0) return marks;
  // The ends come first and keep their exact values; the rest is filled in pairs from both sides,
  // so that rounding stays symmetrical. Five marks from 0 to 100 give 180, 0 and 90 degrees, then
  // 45 with 25 and 135 with 75. A single mark shows the maximum.
  marks.push_back({180, maximum_});
  if (n == 1) return marks;
  marks.push_back({0, minimum_});
  if (n % 2) marks.push_back({90, MiddleValue()});
  if (n < 4) return marks;
  const int step = 180 / (n - 1);
  for (int i = 1; i < n / 2; ++i) {
    marks.push_back({i * step, ScaleValue(i, n - 1)});
    marks.push_back({180 - i * step, ScaleValueFromMaximum(i, n - 1)});
  }
  return marks;
}

void CMeterPart1Box::PaintScale(GfxContext* ctx, int cx, int cy, int rr, int n) const {
  const ScaleGeometry g = GeometryOf(rr);
  for (const ScaleMark& m : ScaleMarks(n)) {
    PaintScaleMark(ctx, rr, g.inner, g.d, g.th, m.value,
                   [&](int radius) { return HalfCircleScalePoint(cx, cy, radius, m.angle); });
  }
}

// The ring and the full circle: a square copy of the inner box, centre, radius.
namespace {

struct Dial {
  int cx, cy, R;
};

Dial SquareDial(const RECT& inner, int w, int h, int down) {
  RECT c = inner;
  // Trims the longer side equally at both ends: 200 by 100 loses 50 left and right. After the
  // margin of 5 a side of 90 remains, hence a radius of 45.
  if (w > h) {
    c.left += (w - h) / 2;
    c.right -= (w - h) / 2;
  } else {
    c.top += (h - w) / 2;
    c.bottom -= (h - w) / 2;
  }
  GfxDeflateRect(&c, 5, 5);
  const int side = std::min(c.right - c.left + 1, c.bottom - c.top + 1);
  return {(c.left + c.right) / 2, (c.top + c.bottom) / 2 + down, side / 2};
}

// A ring angle (0 at the minimum) as a needle bearing.
int RingBearing(int angle) { return angle < 150 ? angle + 210 : angle - 150; }

}  // namespace

// The ring (open at the bottom, its angles turned by 150 degrees) and the
// full circle differ only where this says so.
void CMeterBox::PaintRoundDial(GfxContext* ctx, int x, int y, bool ring) {
  const ElementState& state = PaintState(*this);
  const GfxColour back = Colour(state.backColour);
  const RECT innerBox = PaintFrame(ctx, x, y);
  const Dial d = SquareDial(innerBox, drawingWidth_, drawingHeight_, ring ? 4 : 0);
  auto bearing = [ring](int angle) { return ring ? RingBearing(angle) : angle; };
  GfxSetLineWidth(ctx, 3);
  GfxSetPenColour(ctx, RuleColour());
  GfxSetFillColour(ctx, back);
  GfxDrawCircle(ctx, d.cx, d.cy, d.R);
  if (ring) {
    const int half = static_cast<int>(Scaled(d.R, 500000));
    // The circle was drawn whole, and this rectangle wipes out its bottom between the ring's two
    // ends. For R 100 it reaches 50 to each side and starts 86 below the centre, the position of
    // bearings 150 and -150.
    GfxFillRect(ctx, d.cx - half, d.cy + static_cast<int>(Scaled(d.R, 866026)), d.cx + half, d.cy + d.R + 1, back);
  } else {
    GfxSetLineWidth(ctx, 1);
  }
  if (showRange_) {
    const int r62 = d.R * 62 / 100;
    auto sector = [&](GfxColour colour, int from, int to) {
      GfxSetFillColour(ctx, colour);
      GfxFillPie(ctx, d.cx, d.cy, r62, from, to);
    };
    if (ring) {
      sector(LowRegionColour(), -150, lowLimit_ - 150);
      sector(Colour(state.foreColour), lowLimit_ - 150, highLimit_ - 150);
      sector(HighRegionColour(), highLimit_ - 150, 150);
    } else {
      sector(HighRegionColour(), highLimit_, 358);
      sector(Colour(state.foreColour), lowLimit_, highLimit_);
      sector(LowRegionColour(), 0, lowLimit_);
    }
    GfxSetPenColour(ctx, back);
    GfxSetFillColour(ctx, back);
    // Leaves a band of the sectors: with R 100 they reach 62, and the inner 49 is covered again.
    GfxDrawCircle(ctx, d.cx, d.cy, r62 * 4 / 5);
  }
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, 4);
    GfxDrawNeedle(ctx, d.cx, d.cy, d.R, bearing(target_));
  }
  GfxSetPenColour(ctx, ScaleColour());
  GfxSetLineWidth(ctx, 2);
  GfxSetFont(ctx, kValueFont);
  // These marks already carry bearings, unlike target_ and shownAngle_, which go through
  // bearing().
  PaintBearingMarks(ctx, d.cx, d.cy, d.R + 1, ScaleMarks(scaleNumber_));
  GfxSetPenColour(ctx, StitchColour());
  GfxDrawThickNeedle(ctx, d.cx, d.cy, d.R, bearing(shownAngle_));
  GfxSetLineWidth(ctx, 1);
  DrawStateTextPicture(ctx, innerBox, state);
  // The ring's value sits at three quarters of the height, the circle's midway.
  const int textHeight = ring ? drawingHeight_ * 3 / 2 : drawingHeight_;
  PaintValueText(ctx, x, y, x + drawingWidth_ - 1, y + textHeight - 1);
}

void CMeterPart2Box::PaintDial(GfxContext* ctx, int x, int y) { PaintRoundDial(ctx, x, y, true); }

std::vector<ScaleMark> CMeterPart2Box::ScaleMarks(int n) const {
  std::vector<ScaleMark> marks;
  if (n == 0) return marks;
  if (n > 1) {
    // The step is kept in sixteenths of a degree, 4800 being 300 times 16, so that truncation does
    // not add up. With 8 marks the seventh lands at 106; whole-degree steps of 42 would put it at
    // 102.
    const int step16 = 4800 / (n - 1);
    for (int k = 0; k <= n - 2; ++k) marks.push_back({((step16 * k) >> 4) - 150, ScaleValue(k, n - 1)});
  }
  // Set apart from the loop so that the last mark has exactly the end bearing and the maximum.
  marks.push_back({150, maximum_});
  return marks;
}

void CMeterPart3Box::PaintDial(GfxContext* ctx, int x, int y) { PaintRoundDial(ctx, x, y, false); }

std::vector<ScaleMark> CMeterPart3Box::ScaleMarks(int n) const {
  std::vector<ScaleMark> marks;
  if (n == 0) return marks;
  // Starts at 1 because minimum and maximum share the top, and the maximum is the one shown: four
  // marks from 0 to 100 give 25, 50, 75 and 100 at 90, 180, 270 and 360. The count comes from a
  // byte, so k cannot pass n: at 255 the next step is already 361.
  for (int k = 1; k * 360 / n <= 360; ++k) marks.push_back({k * 360 / n, ScaleValue(k, n)});
  return marks;
}

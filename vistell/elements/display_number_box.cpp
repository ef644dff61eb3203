/*
 * Converts one panel value to a number text and draws it. Refresh passes the item value through
 * ScaleNumberValue, which checks and scales it in its own data kind, then FormatNumberValue, which
 * fits the digits; Paint draws the stored valueText_. Until a value other than 0 arrives, the text
 * is the one that the IntNum and DotNum keys built during parsing, so the order of the project's
 * keys matters. A failed read or conversion leaves the previous text in place.
 */
#include "vistell/elements/display_number_box.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/number_format.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/value_text.h"

namespace {

// A digit count never needs more than the text can hold.
uint8_t Digits(int count) { return static_cast<uint8_t>(count > 32 ? 32 : count); }

int32_t AsSigned(uint32_t v) { return static_cast<int32_t>(v); }

// Integer kinds: the rounding acts on value x gain, the offset comes after,
// and the result is truncated toward zero.
uint32_t ScaleInteger(double v, const NumberFormat& f) {
  double r = v * f.gain;
  // 7 x 0.5 is 3.5 and rounds to 4; an offset of 0.5 then gives 4.5, cut to 4.
  if (f.roundoff) r = GfxRoundDecimals(r, 0);
  return TruncateToWord(r + f.offset);
}

}  // namespace

bool ScaleNumberValue(uint32_t raw, const NumberFormat& f, uint32_t* out) {
  if (f.memLen != kGfxSizeWord && f.memLen != kGfxSizeDoubleWord) return false;
  // A word item takes its low 16 bits; what lies above them must not reach the conversion.
  const uint32_t item = f.memLen == kGfxSizeWord ? (raw & 0xFFFF) : raw;
  uint32_t v = 0;
  if (!GfxConvertBcdValue(item, &v, f.memLen, f.kind, kGfxValueSigned)) return false;
  // The exact comparison spares unscaled values the way through double. Rounding is part of the
  // scaling, so roundoff has no effect here.
  if (f.gain == 1.0 && f.offset == 0.0) {
    *out = v;
    return true;
  }
  switch (f.kind) {
    case kGfxKindFloat: {
      // Floats round last, after the offset, and to dotNum decimals: 2.0 x 1.5 + 0.004 is 3.004
      // and becomes 3.00 with two.
      double r = GfxFloatBitsToDouble(v) * f.gain + f.offset;
      if (f.roundoff) r = GfxRoundDecimals(r, f.dotNum);
      v = GfxDoubleToFloatBits(r);
      break;
    }
    case kGfxKindDecimal:
      v = ScaleInteger(AsSigned(v), f);
      break;
    case kGfxKindBcd:
    case kGfxKindSignedBcd: {
      // Gain and offset act on the decimal number, not on the BCD digits: 0x0012 is 12, doubled
      // 24, stored again as 0x0024.
      uint32_t binary = 0;
      GfxConvertBcdValue(v, &binary, f.memLen, f.kind, kGfxValueBcdAsBinary);
      const double d = f.kind == kGfxKindBcd ? static_cast<double>(binary) : static_cast<double>(AsSigned(binary));
      GfxConvertBcdValue(ScaleInteger(d, f), &v, f.memLen, f.kind, kGfxValueToPanel);
      break;
    }
    default:
      v = ScaleInteger(static_cast<double>(v), f);
      break;
  }
  *out = v;
  return true;
}

void FormatNumberValue(uint32_t value, const NumberFormat& f, char* text, size_t capacity) {
  if (f.kind == kGfxKindFloat) {
    std::string printed = FixedText(GfxFloatBitsToDouble(value), f.intNum, f.dotNum);
    // Strips the blanks in front before the length limit of the text buffer applies.
    printed.erase(0, printed.find_first_not_of(' '));
    gfx_number::StoreText(text, capacity, printed);
    GfxFormatDecimalText(text, capacity, f.intNum, f.dotNum, f.leadingZero);
    return;
  }
  char made[kGfxValueTextSize] = {};
  const int shown = GfxValueToText(value, made, f.memLen, f.kind, kGfxValueSigned);
  if (shown) {
    // The minus is no digit: -5 with IntNum 3 and DotNum 2 counts one digit of five wanted, gets
    // four zeros and, with the point, reads -000.05.
    const int digits = static_cast<int>(std::strlen(made)) - (made[0] == '-' ? 1 : 0);
    const int wanted = f.intNum + f.dotNum;
    if (digits > wanted) {
      // The low digits win: 1234567 cut to five is 34567.
      GfxDropLeadingDigits(made, Digits(digits - wanted));
    } else if (f.leadingZero) {
      GfxInsertLeadingZeros(made, sizeof(made), Digits(wanted - digits));
    }
    // Hexadecimal text gets no point, though DotNum still widens it.
    if (f.kind != kGfxKindHex && f.dotNum != 0) GfxInsertDecimalPoint(made, sizeof(made), f.dotNum);
  }
  gfx_number::StoreText(text, capacity, made);
}

// Uses leadingZero as it stands when IntNum is parsed, so a LeadingZreo key that comes later does
// not pad this text. An IntNum of 0 still gives one zero.
void InitialNumberTextForIntNum(char* text, size_t capacity, const NumberFormat& f) {
  if (f.leadingZero || f.kind == kGfxKindBinary) {
    gfx_number::StoreText(text, capacity, std::string(f.intNum == 0 ? 1 : f.intNum, '0'));
  } else {
    GfxAppendChar(text, capacity, '0');
  }
}

void InitialNumberTextForDotNum(char* text, size_t capacity, const NumberFormat& f) {
  if (f.dotNum == 0) return;
  if (f.leadingZero) {
    // The fraction zeros go behind the integer ones first, so that 000 and two more become 000.00
    // once the point is in.
    for (int i = 0; i < f.dotNum; ++i) GfxAppendChar(text, capacity, '0');
  }
  GfxInsertDecimalPoint(text, capacity, f.dotNum);
}

CDisplayNumberBox::CDisplayNumberBox() = default;

void CDisplayNumberBox::Init() {
  CElement::Init();
  // A project that leaves keys out gets a plain display: no scaling, no
  // rounding, up to five integer digits.
  gain_ = 1.0;
  offset_ = 0.0;
  roundoff_ = 0;
  maxValue_ = minValue_ = 0;
  intNum_ = 5;
  dotNum_ = 0;
  leadingZero_ = 0;
  lastValue_ = 0;
}

NumberFormat CDisplayNumberBox::GetFormat() const {
  NumberFormat f;
  f.memLen = readItem_.memLen;
  f.kind = readFormat_;
  f.intNum = intNum_;
  f.dotNum = dotNum_;
  f.leadingZero = leadingZero_ != 0;
  f.roundoff = roundoff_ != 0;
  f.gain = gain_;
  f.offset = offset_;
  return f;
}

int CDisplayNumberBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // MaxValue and MinValue are read by writeFormat_, so the key that sets it must come before them.
  // IntNum and DotNum build the start text from the fields set so far.
  static const ElementKeys<CDisplayNumberBox> keys{
      {"LeadingZreo", [](CDisplayNumberBox& self, const KeyArgs& a) { self.leadingZero_ = a.Flag(); }},
      {"IntNum",
       [](CDisplayNumberBox& self, const KeyArgs& a) {
         self.intNum_ = static_cast<uint8_t>(a.Number());
         InitialNumberTextForIntNum(self.valueText_, sizeof(self.valueText_), self.GetFormat());
       }},
      {"DotNum",
       [](CDisplayNumberBox& self, const KeyArgs& a) {
         self.dotNum_ = static_cast<uint8_t>(a.Number());
         InitialNumberTextForDotNum(self.valueText_, sizeof(self.valueText_), self.GetFormat());
       }},
      {"GainValue", [](CDisplayNumberBox& self, const KeyArgs& a) { self.gain_ = gfx_number::ParseDouble(a.value); }},
      {"OffsetValue",
       [](CDisplayNumberBox& self, const KeyArgs& a) { self.offset_ = gfx_number::ParseDouble(a.value); }},
      {"Roundoff", [](CDisplayNumberBox& self, const KeyArgs& a) { self.roundoff_ = a.Flag(); }},
      {"MaxValue",
       [](CDisplayNumberBox& self, const KeyArgs& a) { GfxTextToValue(self.writeFormat_, a.value, &self.maxValue_); }},
      {"MinValue",
       [](CDisplayNumberBox& self, const KeyArgs& a) { GfxTextToValue(self.writeFormat_, a.value, &self.minValue_); }},
      {"FontOffset", [](CDisplayNumberBox& self, const KeyArgs& a) { self.fontOffset_ = a.Number(); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CDisplayNumberBox::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (element_keys::kFontSize == key) return ParseFontSizeKey(state_, value);
  return CElement::ParseStateProperty(cursor, key, value);
}

void CDisplayNumberBox::Refresh() {
  uint8_t buffer[12] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  const NumberFormat format = GetFormat();
  uint32_t value = 0;
  if (!ScaleNumberValue(FirstItemValue(buffer, sizeof(buffer), readItem_.memLen), format, &value)) return;
  // Compares the scaled value, not the raw one, so raw changes that scaling hides cost no
  // formatting.
  if (value == lastValue_) return;
  FormatNumberValue(value, format, valueText_, sizeof(valueText_));
  lastValue_ = value;
  stateIndex_ = static_cast<int32_t>(value);
}

void CDisplayNumberBox::Paint(GfxContext* context) {
  const ElementState& state = PaintState(*this);
  const RECT box = PaintDisplayFrame(context, *this, state, drawingWidth_, drawingHeight_, DisplayFrame::kBand);
  DrawDisplayText(context, box, state, fontOffset_, valueText_);
}

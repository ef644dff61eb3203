#include "vistell/variants/input_number_box_c.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/byte_io.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/number_format.h"
#include "vistell/gfx/value_text.h"

namespace {

// Room for a float printed with 255 decimals (the largest double has 309
// integer digits), or an integer text with 510 digits, a sign and a point.
constexpr size_t kWorkText = 640;
constexpr size_t kLongestComparable = 255;

bool IsBcdKind(uint8_t kind) { return kind == kGfxKindBcd || kind == kGfxKindSignedBcd; }

// printf's "%.Nf" of the value, '.' as the point whatever the locale.
std::string FixedPoint(double value, int decimals) {
  char digits[kWorkText];
  const auto r = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(digits, r.ptr) : std::string("0");
}

// A double truncated toward zero into a signed 32-bit value; a value beyond
// the range stays at its end instead of wrapping to the other sign.
int32_t TruncateToInt32(double r) {
  if (std::isnan(r)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

struct Scaling {
  uint8_t memLen;
  uint8_t kind;
  uint8_t dotNum;
  bool roundoff;
  double gain;
  double offset;

  // x * gain, rounded to a whole number when asked, plus the offset.
  double Integer(double x) const {
    double r = x * gain;
    if (roundoff) r = GfxRoundDecimals(r, 0);
    return r + offset;
  }

  // One item (value or limit) in the panel's form, scaled in the same form.
  uint32_t Apply(uint32_t x) const {
    switch (kind) {
      case kGfxKindFloat: {
        double r = GfxFloatBitsToDouble(x) * gain + offset;
        if (roundoff) r = GfxRoundDecimals(r, dotNum);
        return GfxDoubleToFloatBits(r);
      }
      case kGfxKindDecimal:
        return static_cast<uint32_t>(TruncateToInt32(Integer(static_cast<int32_t>(x))));
      case kGfxKindBcd:
      case kGfxKindSignedBcd: {
        uint32_t binary = 0;
        GfxConvertBcdValue(x, &binary, memLen, kind, kGfxValueBcdAsBinary);
        const double d = kind == kGfxKindBcd ? static_cast<double>(binary)
                                             : static_cast<double>(static_cast<int32_t>(binary));
        uint32_t bcd = 0;
        GfxConvertBcdValue(TruncateToWord(Integer(d)), &bcd, memLen, kind, kGfxValueToPanel);
        return bcd;
      }
      default:
        return TruncateToWord(Integer(static_cast<double>(x)));
    }
  }
};

// The integer part (to the first '.') and fraction of a text without sign.
struct DecimalParts {
  std::string whole;
  std::string fraction;
  bool point = false;
};

DecimalParts SplitDecimal(const char* body) {
  DecimalParts p;
  const char* dot = std::strchr(body, '.');
  if (!dot) {
    p.whole = body;
    return p;
  }
  p.whole.assign(body, dot);
  p.fraction = dot + 1;
  p.point = true;
  return p;
}

// Zeros in front up to the length of the integer part; zeros behind up to
// the length of the fraction; a point on both sides when either has one.
std::string Aligned(const DecimalParts& p, size_t wholeLength, size_t fractionLength, bool point) {
  std::string s(wholeLength - p.whole.size(), '0');
  s += p.whole;
  if (point) s += '.';
  s += p.fraction;
  s.append(fractionLength - p.fraction.size(), '0');
  return s;
}

void InsertLeadingZeros(char* text, size_t capacity, size_t count) {
  while (count > 0) {
    const size_t now = count > 255 ? 255 : count;
    GfxInsertLeadingZeros(text, capacity, static_cast<uint8_t>(now));
    count -= now;
  }
}

// Every digit, decimal or hexadecimal, hidden; signs and points stay.
void MarkDigits(char* text) {
  for (char* c = text; *c; ++c) {
    if ((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'F')) *c = '#';
  }
}

}  // namespace

int CompareDecimalTexts(const char* a, const char* b) {
  if (!a || !b || !*a || !*b) return -2;
  if (std::strlen(a) > kLongestComparable || std::strlen(b) > kLongestComparable) return -3;
  const bool aNegative = a[0] == '-', bNegative = b[0] == '-';
  if (!aNegative && bNegative) return 1;
  if (aNegative && !bNegative) return -1;
  const DecimalParts pa = SplitDecimal(a + (aNegative ? 1 : 0));
  const DecimalParts pb = SplitDecimal(b + (bNegative ? 1 : 0));
  const size_t whole = std::max(pa.whole.size(), pb.whole.size());
  const size_t fraction = std::max(pa.fraction.size(), pb.fraction.size());
  const bool point = pa.point || pb.point;
  const std::string sa = Aligned(pa, whole, fraction, point);
  const std::string sb = Aligned(pb, whole, fraction, point);
  for (size_t i = 0; i < sa.size(); ++i) {
    if (sa[i] == sb[i]) continue;
    const int greater = sa[i] > sb[i] ? 1 : -1;
    return aNegative ? -greater : greater;
  }
  return 0;
}

void CInputNumberBoxC::Refresh() {
  uint8_t buffer[12] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  const uint8_t memLen = readItem_.memLen, kind = readFormat_;
  uint32_t v = 0, lo = 0, hi = 0;
  bool converted = false;
  if (memLen == kGfxSizeWord || memLen == kGfxSizeDoubleWord) {
    const size_t size = memLen == kGfxSizeWord ? 2 : 4;
    platform::ByteReader in(buffer, sizeof buffer);
    v = TakeItemValue(in, size);
    lo = TakeItemValue(in, size);
    hi = TakeItemValue(in, size);
    // The value is only checked (a BCD value stays BCD); the limits are
    // repaired rather than refused.
    converted = GfxConvertBcdValue(v, &v, memLen, kind, kGfxValueSigned) != 0;
    GfxConvertBcdValue(lo, &lo, memLen, kind, kGfxValueSigned | kGfxValueRepairBcd);
    GfxConvertBcdValue(hi, &hi, memLen, kind, kGfxValueSigned | kGfxValueRepairBcd);
  }
  if (converted && (gain_ != 1.0 || offset_ != 0.0)) {
    const Scaling scaling{memLen, kind, dotNum_, roundoff_ != 0, gain_, offset_};
    v = scaling.Apply(v);
    lo = scaling.Apply(lo);
    hi = scaling.Apply(hi);
  }
  if (!IsVariation()) {
    hi = maxValue_;
    lo = minValue_;
  } else if (IsBcdKind(kind)) {
    // The keypad and the range check take the panel's limits as numbers.
    GfxConvertBcdValue(hi, &maxValue_, memLen, kind, kGfxValueBcdAsBinary);
    GfxConvertBcdValue(lo, &minValue_, memLen, kind, kGfxValueBcdAsBinary);
    hi = maxValue_;
    lo = minValue_;
  } else {
    maxValue_ = hi;
    minValue_ = lo;
  }
  if (v != static_cast<uint32_t>(stateIndex_) || IsVariation()) RebuildText(v, lo, hi);
  MirrorKeypad();
}

void CInputNumberBoxC::RebuildText(uint32_t v, uint32_t lo, uint32_t hi) {
  const uint8_t kind = readFormat_;
  std::string hiText, loText;
  switch (kind) {
    case kGfxKindBcd:
    case kGfxKindUnsigned:
      hiText = gfx_number::FormatUnsigned(hi, 10);
      loText = gfx_number::FormatUnsigned(lo, 10);
      break;
    case kGfxKindDecimal:
    case kGfxKindSignedBcd:
      hiText = gfx_number::FormatSigned(static_cast<int32_t>(hi));
      loText = gfx_number::FormatSigned(static_cast<int32_t>(lo));
      break;
    case kGfxKindFloat:
      hiText = FixedPoint(GfxFloatBitsToDouble(hi), dotNum_);
      loText = FixedPoint(GfxFloatBitsToDouble(lo), dotNum_);
      break;
    default:
      break;
  }
  char text[kWorkText] = {};
  bool over = false;
  if (kind == kGfxKindFloat) {
    // A float just below a rounding edge (2.675 held as 2.67499995...) is
    // nudged over it, so the text rounds as the decimal number would.
    const double scale = std::pow(10.0, dotNum_ + 1);
    const double x = (GfxFloatBitsToDouble(v) * scale + 0.1) / scale;
    const std::string printed = FixedPoint(x, dotNum_);
    over = CompareDecimalTexts(printed.c_str(), hiText.c_str()) == 1 ||
           CompareDecimalTexts(printed.c_str(), loText.c_str()) == -1;
    gfx_number::StoreText(text, sizeof(text), printed);
    GfxFormatDecimalText(text, sizeof(text), intNum_, dotNum_, leadingZero_ != 0);
  } else if (GfxValueToText(v, text, readItem_.memLen, kind, kind == kGfxKindDecimal ? kGfxValueSigned : 0)) {
    if (kind == kGfxKindHex || kind == kGfxKindBinary) {
      over = hi < v || v < lo;
    } else {
      over = CompareDecimalTexts(text, hiText.c_str()) == 1 || CompareDecimalTexts(text, loText.c_str()) == -1;
    }
    const size_t n = std::strlen(text) - (text[0] == '-' ? 1 : 0);
    const size_t wanted = size_t{intNum_} + dotNum_;
    if (wanted < n) {
      GfxDropLeadingDigits(text, static_cast<uint8_t>(n - wanted));
    } else if (leadingZero_) {
      InsertLeadingZeros(text, sizeof(text), wanted - n);
    }
    if (kind != kGfxKindHex && dotNum_ > 0) GfxInsertDecimalPoint(text, sizeof(text), dotNum_);
  }
  if (over && showOverRange_) MarkDigits(text);
  gfx_number::StoreText(valueText_, sizeof(valueText_), text);
  stateIndex_ = static_cast<int32_t>(v);
}

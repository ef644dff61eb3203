/*
 * Turns raw panel words into the unsigned offsets that drawing code compares and scales. Project
 * keys set the bounds, limits and colours first; each Refresh then reads the item, converts its
 * words, applies new bounds if the panel supplies them, and only then derives the value.
 * Everything passes through OffsetForm, which depends on the data kind and the current bounds, so
 * the kind must be known before value texts and bounds must settle before offsets. Share,
 * Proportion and AtFullRange work on the stored offsets.
 */
#include "vistell/elements/range_value_box.h"

#include <bit>
#include <cmath>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/value_text.h"

namespace {

// Word order in the item: value, low limit, high limit, target; the longer form adds the maximum,
// then the minimum.
constexpr uint16_t kItemWords = 4;
constexpr uint16_t kItemWordsWithBounds = 6;
// Size codes, not byte counts: Refresh steps 2 bytes for code 2 and 4 bytes for code 3.
constexpr uint8_t kWordMemLen = 2;
constexpr uint8_t kDoubleWordMemLen = 3;
// BCD and signed BCD to binary, bad digits read as 9, signed words extended.
constexpr uint8_t kRangeConvertFlags = 0x31;

bool SignedKind(uint8_t kind) { return kind == kGfxKindDecimal || kind == kGfxKindSignedBcd; }
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

// Unsigned subtraction keeps signed bounds right: -100 to 100 gives 200. Equal bounds give 1, so
// Share never divides by zero.
int32_t RangeOf(uint32_t maximum, uint32_t minimum) {
  const int32_t range = static_cast<int32_t>(maximum - minimum);
  return range == 0 ? 1 : range;
}

}  // namespace

void CRangeValueBox::Init() {
  CElement::Init();
  value_ = 0;
  showTarget_ = 0;
  target_ = 0;
  minMaxVariation_ = 0;
  // A section without bounds shows 0 to 100, as a meter does.
  maximum_ = 100;
  minimum_ = 0;
  range_ = 100;
  // Forgets earlier project constants, which the next SetBounds would otherwise convert again.
  lowRaw_ = highRaw_ = targetRaw_ = Constant{};
}

uint32_t CRangeValueBox::OffsetForm(uint32_t raw) const {
  if (readFormat_ == kGfxKindFloat) {
    const float v = AsFloat(raw);
    // Below the minimum, and values that are no numbers, show nothing.
    if (!(v > AsFloat(minimum_))) return 0;
    const uint32_t offset = GfxOffsetFromMinimum(readFormat_, raw, minimum_, maximum_);
    // A negative float has its sign bit set and would compare as larger than every positive
    // offset, so it becomes 0.
    return std::isnan(AsFloat(offset)) || AsFloat(offset) < 0 ? 0 : offset;
  }
  // Signed kinds need a signed comparison: -10 is held as 0xFFFFFFF6, which unsigned would pass
  // for a value far above a minimum of 20.
  const bool below = SignedKind(readFormat_) ? static_cast<int32_t>(raw) < static_cast<int32_t>(minimum_)
                                             : raw < minimum_;
  if (below) return 0;
  return GfxOffsetFromMinimum(readFormat_, raw, minimum_, maximum_);
}

double CRangeValueBox::Share(uint32_t quantity) const {
  if (readFormat_ == kGfxKindFloat) {
    // Subtracting as doubles keeps the range finite for any two finite floats. Bounds 1.0 to 3.0
    // and an offset of 1.0 give 0.5.
    const double range = static_cast<double>(AsFloat(maximum_)) - AsFloat(minimum_);
    const double q = AsFloat(quantity);
    if (!(range > 0) || !(q > 0) || std::isinf(range)) return 0;
    return q >= range ? 1.0 : q / range;
  }
  // The unsigned cast keeps ranges above 2147483647 positive, such as 0 to 4000000000.
  return static_cast<double>(quantity) / static_cast<double>(static_cast<uint32_t>(range_));
}

// Only results outside int are replaced; a quantity twice the range still gives twice the extent.
int CRangeValueBox::Proportion(uint32_t quantity, int extent) const {
  const double share = Share(quantity);
  const double pixels = static_cast<double>(extent) * share;
  // Offsets never pass the range, but a limit converted against other
  // bounds or a reversed range may: keep the result a plain int.
  if (!(pixels > -2147483648.0) || !(pixels < 2147483647.0)) return pixels > 0 ? extent : 0;
  return static_cast<int>(pixels);
}

// Floats go through Share because range_ is then a difference of bit patterns: for 1.0 to 3.0 it
// is 0x00C00000, while the full offset 2.0 is 0x40000000.
bool CRangeValueBox::AtFullRange(uint32_t quantity) const {
  if (readFormat_ == kGfxKindFloat) return Share(quantity) >= 1.0;
  return quantity >= static_cast<uint32_t>(range_);
}

// Constants come last because OffsetForm reads the new bounds. A limit of 30 has offset 30 above a
// minimum of 0, and 10 once the minimum is 20. The value is not rescaled here; Refresh does that.
void CRangeValueBox::SetBounds(uint32_t maximum, uint32_t minimum) {
  maximum_ = maximum;
  minimum_ = minimum;
  range_ = RangeOf(maximum_, minimum_);
  ConvertConstants();
}

void CRangeValueBox::ConvertConstants() {
  // Panel-supplied limits arrive at every refresh; only the deviation bar
  // keeps the project's while the panel supplies them.
  if (variation_ && !IsDeviationBar()) return;
  if (lowRaw_.given) lowLimit_ = OffsetForm(lowRaw_.raw);
  if (highRaw_.given) highLimit_ = OffsetForm(highRaw_.raw);
  if (targetRaw_.given) target_ = OffsetForm(targetRaw_.raw);
}

// Limits themselves belong to neither region. The high limit is tested first, so with low 80 and
// high 20 a value of 50 takes the high colour.
GfxColour CRangeValueBox::TankValueColour(const ElementState& state) const {
  if (showRange_) {
    if (value_ > highLimit_) return HighRegionColour();
    if (value_ < lowLimit_) return LowRegionColour();
  }
  return static_cast<GfxColour>(state.foreColour);
}

int CRangeValueBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CRangeValueBox;
  // Read with the data kind given so far: before "ReadMemFmt" the text yields
  // nothing and the field keeps its value.
  static constexpr auto parsed = [](const Box& self, const char* text, uint32_t held) {
    GfxTextToValue(self.readFormat_, text, &held);
    return held;
  };
  static constexpr auto constant = [](Box& self, Constant& c, const char* text) {
    const bool kindKnown = self.readFormat_ >= kGfxKindBcd && self.readFormat_ <= kGfxKindSignedBcd;
    // A constant skipped here is not remembered, so "Variation" and the data kind take effect only
    // on limit keys that follow them.
    if ((self.variation_ && !self.IsDeviationBar()) || !kindKnown) return;
    c.given = true;
    c.raw = parsed(self, text, c.raw);
    self.ConvertConstants();
  };
  static constexpr ElementKeys<Box>::When deviationBar = [](const Box& self) { return self.IsDeviationBar(); };
  static const ElementKeys<Box> keys{
      {"MinValue",
       [](Box& self, const KeyArgs& a) { self.SetBounds(self.maximum_, parsed(self, a.value, self.minimum_)); }},
      {"MaxValue",
       [](Box& self, const KeyArgs& a) { self.SetBounds(parsed(self, a.value, self.maximum_), self.minimum_); }},
      {"ShowRange", [](Box& self, const KeyArgs& a) { self.showRange_ = a.Flag(); }},
      {"ShowTarget", [](Box& self, const KeyArgs& a) { self.showTarget_ = a.Flag(); }},
      {"TargetColor", ElementKeys<Box>::Store<&Box::targetColour_>},
      {"LRegionColor", ElementKeys<Box>::Store<&Box::lowRegionColour_>},
      {"HRegionColor", ElementKeys<Box>::Store<&Box::highRegionColour_>},
      {"DeviationColor", ElementKeys<Box>::Store<&Box::highRegionColour_>},
      {"TargetValue", [](Box& self, const KeyArgs& a) { constant(self, self.targetRaw_, a.value); }},
      {"LLimitValue", [](Box& self, const KeyArgs& a) { constant(self, self.lowRaw_, a.value); }},
      {"StandardValue", [](Box& self, const KeyArgs& a) { constant(self, self.lowRaw_, a.value); }, deviationBar},
      {"HLimitValue", [](Box& self, const KeyArgs& a) { constant(self, self.highRaw_, a.value); }},
      {"DeviationValue", [](Box& self, const KeyArgs& a) { constant(self, self.highRaw_, a.value); }, deviationBar},
      {"MinMaxVariation",
       [](Box& self, const KeyArgs& a) {
         self.minMaxVariation_ = a.Flag();
         if (!self.minMaxVariation_) return;
         // The item is unregistered with its old count before the count grows. "ReadVar" sets the
         // count back to four, so this key has to come after it.
         UnregisterPanelItem(self.ScreenNumber(), self.id_, self.readItem_);
         self.readItem_.count = kItemWordsWithBounds;
         RegisterPanelItem(self.ScreenNumber(), self.id_, self.readItem_);
       },
       [](const Box& self) { return !self.IsDeviationBar(); }},
      {"BarStyle", ElementKeys<Box>::Store<&Box::barStyle_>},
      {element_keys::kReadVar,
       [](Box& self, const KeyArgs& a) {
         self.readItem_.count = kItemWords;
         ParseItemAddress(self.ScreenNumber(), self.id_, self.readItem_, a.value, 1);
       }},
      {element_keys::kStyle, ElementKeys<Box>::Store<&Box::frameStyle_>,
       [](const Box& self) { return self.KeepsRawStyle(); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CRangeValueBox::Refresh() {
  uint8_t block[kItemWordsWithBounds * 4] = {};
  // A failed read leaves the last value, limits and bounds in place.
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, block, sizeof(block))) return;
  const uint8_t memLen = readItem_.memLen;
  const bool words = memLen == kWordMemLen || memLen == kDoubleWordMemLen;
  uint32_t converted[kItemWordsWithBounds] = {};
  // Any other size code leaves all words 0, which is still a value: with bounds -100 to 100 its
  // offset is 100.
  if (words) {
    const size_t size = memLen == kWordMemLen ? 2 : 4;
    for (size_t i = 0; i < kItemWordsWithBounds; ++i) {
      const uint32_t raw = FirstItemValue(block + i * size, sizeof(block) - i * size, memLen);
      converted[i] = raw;
      GfxConvertBcdValue(raw, &converted[i], memLen, readFormat_, kRangeConvertFlags);
    }
  }
  // Bounds precede the offsets below, so one refresh uses one set: value 50 with new bounds 0 to
  // 200 fills 50 of 200 pixels. Unchanged bounds skip reconverting the constants, and undecoded
  // words must not set both bounds to 0.
  if (words && minMaxVariation_ && !IsDeviationBar() &&
      (converted[4] != maximum_ || converted[5] != minimum_)) {
    SetBounds(converted[4], converted[5]);
  }
  value_ = OffsetForm(converted[0]);
  if (variation_) {
    lowLimit_ = OffsetForm(converted[1]);
    highLimit_ = OffsetForm(converted[2]);
    target_ = OffsetForm(converted[3]);
  }
}

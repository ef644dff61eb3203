#include "tools/panelsim/panel_sim_animate.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace panelsim {

namespace {

constexpr uint16_t kTypeButton = 1;
constexpr uint16_t kTypeMeter = 4;
constexpr uint16_t kTypeDisplay = 5;
constexpr uint8_t kByteString = 255;

bool IsDisplay(const PanelElement& e, uint16_t subType) {
  return e.Type() == kTypeDisplay && e.SubType() == subType;
}

uint32_t ToBcd(uint32_t n) {
  uint32_t out = 0;
  for (int shift = 0; n != 0 && shift < 32; shift += 4, n /= 10) out |= (n % 10) << shift;
  return out;
}

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// A number of the element's kind: BCD digits for kinds 1 and 7, float bits
// for kind 6, the plain number otherwise; cut to 16 bits for word items.
uint32_t OfKind(int32_t kind, uint8_t memLen, int64_t n) {
  uint32_t v = static_cast<uint32_t>(n);
  if (kind == 1 || kind == 7) v = ToBcd(static_cast<uint32_t>(n < 0 ? -n : n) % 10000);
  if (kind == 6) v = FloatBits(static_cast<float>(n) * 1.25f);
  return memLen == 2 ? (v & 0xFFFF) : v;
}

// A scale value parsed as the meter parses it; floats as their bits.
int64_t Bound(const PanelElement& e, const char* key, int64_t fallback) {
  auto it = e.keys.find(key);
  if (it == e.keys.end()) return fallback;
  return std::strtoll(it->second.c_str(), nullptr, 10);
}

void AnimateMeter(const PanelElement& e, const PanelItem& item, uint32_t step, std::vector<uint32_t>& values) {
  const int32_t kind = e.Number("ReadMemFmt", 3);
  const int64_t low = Bound(e, "MinValue", 0), high = Bound(e, "MaxValue", 100);
  const int64_t range = high - low;
  // Up the scale in twenty steps and down again.
  const int64_t phase = step % 40, at = phase <= 20 ? phase : 40 - phase;
  values[0] = OfKind(kind, item.memLen, low + range * at / 20);
  if (values.size() >= 4 && e.Number("Variation", 0) != 0) {
    values[1] = OfKind(kind, item.memLen, low + range / 4);
    values[2] = OfKind(kind, item.memLen, low + range * 3 / 4);
    values[3] = OfKind(kind, item.memLen, low + range / 2);
  }
}

uint32_t StateValue(const PanelElement& e, const PanelItem& item, uint32_t step) {
  const uint32_t states = static_cast<uint32_t>(std::max(e.Number("nState", 2), 1));
  const uint32_t k = step % states;
  switch (item.memLen) {
    case 1:
      return k & 1u;
    case 4:
      return 1u << (k % 16);
    case 6:
      return k == 0 ? 0 : 1u << ((k - 1) % 16);
    default:
      return k;
  }
}

void AnimateText(uint32_t step, std::vector<uint32_t>& values) {
  char text[32];
  std::snprintf(text, sizeof text, "panelsim %u", static_cast<unsigned>(step));
  const std::string s = text;
  for (size_t i = 0; i < values.size(); ++i) values[i] = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

}  // namespace

PanelItem PolledItemOf(const PanelElement& e) {
  if (e.Type() == kTypeButton && e.SubType() == 6) return e.write.Set() ? e.write : PanelItem{};
  if (e.Type() == kTypeButton && e.SubType() >= 7 && e.SubType() <= 9) return PanelItem{};
  PanelItem item = e.read;
  if (IsDisplay(e, 2)) {
    const int32_t length = std::clamp(e.Number("StringLen", 0), 0, 256);
    if (length == 0) return PanelItem{};
    item.memLen = kByteString;
    item.count = static_cast<uint16_t>(length);
  } else if (e.Type() == kTypeMeter && e.SubType() >= 1 && e.SubType() <= 3) {
    item.count = 4;
  }
  return item.Set() && item.count > 0 ? item : PanelItem{};
}

void AnimateValues(const PanelElement& e, const PanelItem& item, uint32_t step, std::vector<uint32_t>& values) {
  if (values.size() < std::max<size_t>(item.count, 1)) values.resize(std::max<size_t>(item.count, 1), 0);
  if (e.Type() == kTypeMeter) return AnimateMeter(e, item, step, values);
  if (IsDisplay(e, 1)) {
    values[0] = OfKind(e.Number("ReadMemFmt", 3), item.memLen, step % 1000);
    return;
  }
  if (IsDisplay(e, 2)) return AnimateText(step, values);
  if (IsDisplay(e, 6)) {
    values[0] = StateValue(e, item, step);
    return;
  }
  // A sliding text starts again at every change of state: it changes
  // seldom, so the text gets through.
  if (IsDisplay(e, 7)) {
    values[0] = StateValue(e, item, step / 20);
    return;
  }
  // One-byte items blink between 0 and 1; wider ones count to 99.
  const uint32_t wrap = (item.memLen == kByteString || item.memLen == 1 || item.memLen == 5) ? 2 : 100;
  for (uint32_t& v : values) v = (v + 1) % wrap;
}

}  // namespace panelsim

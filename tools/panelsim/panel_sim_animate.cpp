#include "tools/panelsim/panel_sim_animate.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace panelsim {

namespace {

constexpr uint16_t kTypeButton = 1;
constexpr uint16_t kTypeLamp = 2;
constexpr uint16_t kTypeInput = 6;
constexpr uint16_t kTypeMeter = 4;
constexpr uint16_t kTypeDisplay = 5;
constexpr uint16_t kTypeBar = 3;
constexpr uint16_t kTypeMoving = 7;
constexpr uint16_t kTypeList = 19;
constexpr uint16_t kTypePie = 13;
constexpr uint16_t kTypeProcess = 14;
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

// Bars, tanks, level pipes and pies: the range-value item's value, limits and
// target, with the bounds as words 4 and 5 when read from the panel.
bool IsRangeElement(const PanelElement& e) {
  return (e.Type() == kTypeBar && (e.SubType() == 1 || e.SubType() == 2)) ||
         (e.Type() == kTypePie && e.SubType() >= 1 && e.SubType() <= 4) ||
         (e.Type() == kTypeProcess && (e.SubType() == 1 || e.SubType() == 2));
}
bool IsFlowPipe(const PanelElement& e) { return e.Type() == kTypeProcess && (e.SubType() == 6 || e.SubType() == 7); }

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
  if (values.size() >= 6) {
    values[4] = OfKind(kind, item.memLen, high);
    values[5] = OfKind(kind, item.memLen, low);
  }
}

// The value-driven shapes: a position that swings by up to 40 pixels, a size
// that breathes, a colour that steps; never inverted.
void AnimateShape(const PanelElement& e, uint32_t step, std::vector<uint32_t>& values) {
  const int32_t vary = e.Number("Vary", 0);
  const int32_t x = e.Number("X", 0), y = e.Number("Y", 0), w = e.Number("Width", 20), h = e.Number("Height", 20);
  const int32_t swing = static_cast<int32_t>(step % 40) <= 20 ? static_cast<int32_t>(step % 40) * 2
                                                              : static_cast<int32_t>(40 - step % 40) * 2;
  const bool ellipse = e.SubType() == 5, line = e.SubType() == 3;
  size_t k = 0;
  auto put = [&](int32_t v) {
    if (k < values.size()) values[k++] = static_cast<uint32_t>(v) & 0xFFFF;
  };
  if (vary & 1) {
    put(x + swing + (ellipse ? w / 2 : 0));
    put(y + (ellipse ? h / 2 : 0));
    if (line) {
      put(x + w - 1);
      put(y + h - 1 - swing);
    }
  }
  if (!line && (vary & 2)) {
    put((ellipse ? w / 2 : w) - swing / 4);
    put((ellipse ? h / 2 : h) + swing / 4);
  }
  if (vary & (line ? 2 : 4)) put(static_cast<int32_t>((step / 10 * 0x07E0 + 0x001F) & 0xFFFF));
  while (k < values.size()) values[k++] = 0;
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
  if (e.Type() == kTypeLamp && e.SubType() == 2) {
    // The word lamp reads one word whatever the project says.
    item.memLen = 2;
    item.count = 1;
  } else if (e.Type() == kTypeInput && e.SubType() == 1) {
    // The number input: its value and its low and high limits.
    item.count = 3;
  } else if (IsDisplay(e, 2) || (e.Type() == kTypeInput && (e.SubType() == 2 || e.SubType() == 3))) {
    const int32_t length = std::clamp(e.Number("StringLen", 0), 0, 256);
    if (length == 0) return PanelItem{};
    item.memLen = kByteString;
    item.count = static_cast<uint16_t>(length);
  } else if (e.Type() == kTypeMeter && e.SubType() >= 1 && e.SubType() <= 3) {
    item.count = 4;
  } else if (IsRangeElement(e)) {
    const bool bounds = e.Number("MinMaxVariation", 0) != 0 && !(e.Type() == kTypeBar && e.SubType() == 2);
    item.count = bounds ? 6 : 4;
  } else if (IsFlowPipe(e)) {
    // The flow state is an item without an address that the panel answers
    // for the pipe itself; it is kept here under a name of the pipe's own.
    item = PanelItem{};
    item.address[0] = 0xF1;
    item.address[1] = static_cast<uint8_t>(e.id);
    item.address[2] = static_cast<uint8_t>(e.id >> 8);
    item.memLen = 3;
    item.count = 1;
  } else if (e.Type() == kTypeMoving && e.SubType() == 2) {
    item.count = 3;
  } else if (e.Type() == kTypeMoving && e.SubType() >= 3 && e.SubType() <= 5) {
    item.count = 6;
  }
  return item.Set() && item.count > 0 ? item : PanelItem{};
}

void AnimateValues(const PanelElement& e, const PanelItem& item, uint32_t step, std::vector<uint32_t>& values) {
  if (values.size() < std::max<size_t>(item.count, 1)) values.resize(std::max<size_t>(item.count, 1), 0);
  if (e.Type() == kTypeMeter || IsRangeElement(e)) return AnimateMeter(e, item, step, values);
  // Flow pipes run one way, stand, run the other way, stand.
  if (IsFlowPipe(e)) {
    static constexpr uint32_t kFlow[] = {1, 0, 2, 0};
    values[0] = kFlow[(step / 25) % 4];
    return;
  }
  if (e.Type() == kTypeMoving && e.SubType() == 1 && (e.Number("Style", 0) & 0x7FFF) != 0) {
    values[0] = (step / 30) % 4 != 3 ? 1 : 0;
    return;
  }
  if (e.Type() == kTypeMoving && e.SubType() == 2) {
    values[0] = StateValue(e, item, step / 10);
    values[1] = static_cast<uint32_t>(e.Number("X", 0) + static_cast<int32_t>(step % 40) * 2) & 0xFFFF;
    values[2] = static_cast<uint32_t>(e.Number("Y", 0)) & 0xFFFF;
    return;
  }
  if (e.Type() == kTypeMoving && e.SubType() >= 3 && e.SubType() <= 5) return AnimateShape(e, step, values);
  // Lists: the selection walks down the entries; a drop-down opens its list
  // for a while and closes it again.
  if (e.Type() == kTypeList && (e.SubType() == 1 || e.SubType() == 2)) {
    values[0] = (step / 10) % static_cast<uint32_t>(std::max(e.Number("nState", 1), 1));
    values[1] = 0;
    if (e.SubType() == 1 && values.size() > 2) values[2] = (step / 30) % 2;
    return;
  }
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

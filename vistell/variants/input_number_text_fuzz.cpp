// The texts of the newer number input from any panel words: the first bytes
// pick the data kind, item size, digit counts, flags and scaling, the next
// twelve are the value and the two limits as the panel sends them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "vistell/core/driver_facade.h"
#include "vistell/core/testing/panel_driver_double.h"
#include "vistell/variants/input_number_box_c.h"

namespace {

class WordsPanel : public PanelDriverDouble {
 public:
  // The poll's value of every item: the fuzz words.
  int ReadItem(uint16_t, uint16_t, ItemDescriptor* d) override {
    if (d && d->value) std::memcpy(d->value, words, std::min(sizeof(words), d->valueCapacity));
    return 1;
  }
  uint8_t words[12] = {};
};

constexpr const char* kGains[] = {"1", "2", "0.5", "-3", "1e10", "1e-7"};
constexpr const char* kOffsets[] = {"0", "1", "-2.5", "1e12"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static WordsPanel panel;
  std::memset(panel.words, 0, sizeof(panel.words));
  std::memcpy(panel.words, data + 8, std::min<size_t>(size - 8, sizeof(panel.words)));
  const uint8_t flags = data[4];
  CInputNumberBoxC box;
  box.Init();
  box.SetId(1);
  ProjectCursor cursor;
  auto key = [&](const char* k, const std::string& v) { box.ParseProperty(cursor, k, v.c_str()); };
  key("ReadMemLen", (data[1] & 1) ? "3" : "2");
  key("ReadMemFmt", std::to_string(data[0] % 8));
  key("WriteMemFmt", std::to_string(data[0] % 8));
  key("ReadVar", "0100A0");
  key("IntNum", std::to_string(data[2]));
  key("DotNum", std::to_string(data[3]));
  key("LeadingZreo", (flags & 1) ? "1" : "0");
  key("Variation", (flags & 2) ? "1" : "0");
  key("ShowOverRange", (flags & 4) ? "1" : "0");
  key("Roundoff", (flags & 8) ? "1" : "0");
  key("GainValue", kGains[data[5] % std::size(kGains)]);
  key("OffsetValue", kOffsets[data[6] % std::size(kOffsets)]);
  key("MaxValue", std::to_string(static_cast<int8_t>(data[7]) * 100));
  key("MinValue", std::to_string(static_cast<int8_t>(data[7])));
  box.Refresh();
  box.Refresh();
  if (std::strlen(box.GetValueText()) > 32) __builtin_trap();
  return 0;
}

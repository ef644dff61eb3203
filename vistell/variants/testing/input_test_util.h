// What the input tests share: a panel that serves item values and holds the
// entry its keypad is typing.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vistell/elements/testing/process_test_util.h"

class TypingPanel : public ItemPanel {
 public:
  int ReadInputText(uint8_t** out, uint32_t*) override {
    if (typed.empty()) return 0;
    *out = AllocRpcBuffer(typed.size());
    std::memcpy(*out, typed.data(), typed.size());
    return static_cast<int>(typed.size());
  }
  std::string typed;
};

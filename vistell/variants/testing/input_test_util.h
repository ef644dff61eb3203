// What the input tests share: a panel that serves item values and holds the
// entry its keypad is typing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vistell/elements/testing/process_test_util.h"

class TypingPanel : public ItemPanel {
 public:
  std::string typed;
  // The panel leaves the typed-text requests unanswered.
  bool silent = false;

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command != panel_request::kInputText) return ItemPanel::Scripted(r);
    if (silent) return PanelAnswer::Silent();
    return PanelAnswer::Bytes({typed.begin(), typed.end()});
  }
};

// The mirrors of the panel's level-password windows of the A and B series:
// the keypad on which an operator logs in with a level password, and the
// table in which the eight level passwords are edited. Neither takes PC keys.
// The passwords are a secret: the keypad shows only one mask character per
// typed character, and the table keeps its rectangle out of every copy of
// the frame (web picture, recording, print) while it is open.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vistell/core/hmi_driver.h"

#include "vistell/syswin/keypad_window.h"

class CPwdKeypadWin : public CKeypadWin {
 public:
  CPwdKeypadWin(const RECT& rect, CHmiView* parent);
  ~CPwdKeypadWin() override;
  void Refresh() override;
  void PaintClient(GfxContext* context) override;
  // One "*" (B series) or "#" (others) per character typed on the panel.
  std::string MaskedEntry() const;
};

constexpr int kPasswordLevels = 8;

class CPwdTableWin : public CKeypadWin {
 public:
  CPwdTableWin(const RECT& rect, CHmiView* parent);
  ~CPwdTableWin() override;
  void Refresh() override;
  void PaintClient(GfxContext* context) override;

  int GetSelectedLevel() const { return selected_; }
  const std::string& GetEditText() const { return edit_; }
  // The text line i shows (a mask above the panel's level, the edit text on
  // the selected line), and whether it is the highlighted line.
  std::string LineText(int level, bool* highlighted) const;
  // The table's rectangle in client coordinates.
  RECT TableRect();

 private:
  std::array<std::array<char, 9>, kPasswordLevels> table_{};
  int32_t selected_ = 0;
  std::string edit_;
  // The table and the typed text, read together.
  struct TableRead {
    std::array<char, kPasswordTableSize> bytes{};
    int table = 0;
    int text = 0;
    uint32_t level = 0;
    std::string typed;
    // The panel answered both.
    bool fromPanel = false;
  };
  // What the table and the edit line show dates from this read's asking.
  PanelRead<TableRead> tableRead_{Reads()};
};

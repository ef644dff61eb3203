// The level list a CE panel shows beside its login window and its password
// table: one radio per user level, the panel's current level selected. Its
// parent makes, moves and re-levels it from the panel's login items; every
// touch on it goes to the panel, which answers with the next item list.
#pragma once

#include <array>
#include <cstdint>

#include "vistell/syswin/login_child_win_ce.h"

class CRadioCtrl;

class CLevelPwdWinCE : public CLoginChildWinCE {
 public:
  CLevelPwdWinCE(const RECT& rect, CHmiView* parent);
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;

  // Builds the radios "Level 0" to "Level 7" ("Level 8" for a count above 8),
  // selecting the level's; -1, no change, above 8.
  int SetLevels(int level, int count, uint32_t itemId);
  int GetLevel() const { return level_; }
  CRadioCtrl* GetRadio(size_t i) const { return i < radios_.size() ? radios_[i] : nullptr; }

 private:
  void DropRadios();

  int level_ = 0;
  std::array<CRadioCtrl*, 9> radios_{};
};

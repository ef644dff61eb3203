// The level list a CE panel shows beside its login window and its password
// table: one radio per user level, the panel's current level selected. Its
// parent makes, moves and re-levels it from the panel's login items; every
// touch on it goes to the panel, which answers with the next item list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vistell/syswin/hmi_window.h"

class CRadioCtrl;

// The 23-byte payload of request 85: where a dragged login window now lies.
std::vector<uint8_t> EncodeLoginWindowPosition(const RECT& dragRect, uint32_t itemId);

class CLevelPwdWinCE : public CHmiWindow {
 public:
  CLevelPwdWinCE(const RECT& rect, CHmiView* parent);
  ~CLevelPwdWinCE() override;
  void Refresh() override {}
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void PaintClient(GfxContext* context) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;

  // Builds the radios "Level 0" to "Level 7" (and "Level 8" for a count
  // above 8) and selects the level's one; -1 and no change for a level
  // above 8.
  int SetLevels(int level, int count, uint32_t itemId);
  int GetLevel() const { return level_; }
  uint32_t GetItemId() const { return itemId_; }
  CRadioCtrl* GetRadio(size_t i) const { return i < radios_.size() ? radios_[i] : nullptr; }

 private:
  void DropRadios();

  int level_ = 0;
  std::array<CRadioCtrl*, 9> radios_{};
  uint32_t itemId_ = 0;
};

// The mirror of the panel's hexadecimal and binary keypad, in the A and B look
// and the CE look. No PC keys: the panel's own keypad has none.
#pragma once

#include "vistell/syswin/keypad_window.h"

class CHexKeypadWin : public CRangeKeypadWin {
 public:
  CHexKeypadWin(const RECT& rect, CHmiView* parent);
  ~CHexKeypadWin() override;

  void Refresh() override;
  void SetTitleHeight(int height) override;
  void PaintClient(GfxContext* context) override;

  // A first change to format 5 makes it the binary keypad: its title and
  // grey "2" to "F" keys (which still send their touches) for good.
  void SetFormat(uint32_t minimum, uint32_t maximum, uint8_t format, uint8_t decimals);
  void SetKeyStyle(int font, uint32_t captionColour, uint32_t faceColour);


 protected:

};

class CHexKeypadWinCE : public CHexKeypadWin {
 public:
  CHexKeypadWinCE(const RECT& rect, CHmiView* parent);
  void PaintClient(GfxContext* context) override;
};

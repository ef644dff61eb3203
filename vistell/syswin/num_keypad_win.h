// The mirror of the panel's numeric keypad, in the A and B look and in the
// CE look. The digits it shows are the text the panel reports; only the
// range line is formatted here.
#pragma once

#include "vistell/syswin/keypad_window.h"

class CNumKeypadWin : public CRangeKeypadWin {
 public:
  CNumKeypadWin(const RECT& rect, CHmiView* parent);
  ~CNumKeypadWin() override;

  void Refresh() override;
  void KeyDown(uint32_t key, uint32_t lparam) override;
  void SetTitleHeight(int height) override;
  void PaintClient(GfxContext* context) override;

  void SetFormat(uint32_t minimum, uint32_t maximum, uint8_t format, uint8_t decimals);
  void SetKeyStyle(int font, uint32_t captionColour, uint32_t faceColour);


 protected:
  void LayOutKeys();
  // The shared quantities of the client paint.
  struct Cells {
    int col, row, font;
  };
  Cells ClientCells();

};

class CNumKeypadWinCE : public CNumKeypadWin {
 public:
  CNumKeypadWinCE(const RECT& rect, CHmiView* parent);
  void PaintClient(GfxContext* context) override;
};

// The mirror of the panel's text keyboard, in the A and B look and in the CE
// look: 52 keys whose captions follow the page the panel reports.
#pragma once

#include "vistell/syswin/keypad_window.h"

class CAscKeypadWin : public CKeypadWin {
 public:
  CAscKeypadWin(const RECT& rect, CHmiView* parent);
  ~CAscKeypadWin() override;

  void Refresh() override;
  void KeyDown(uint32_t key, uint32_t lparam) override;
  void SetTitleHeight(int height) override;
  void PaintClient(GfxContext* context) override;
  virtual void SetMaxLength(int length) { maxLength_ = length; }

  // Only the low byte counts; pages beyond the two caption pages are ignored.
  void SetPage(uint32_t page);
  void SetKeyStyle(int font, uint32_t captionColour, uint32_t faceColour);
  void SetAltKey(const int32_t* ids, size_t count, uint32_t captionColour, uint32_t faceColour);

  uint32_t GetPage() const { return page_; }
  // The key index a PC key presses; -1 for none.
  static int KeyOfPcKey(uint32_t key);

 protected:
  void LayOutKeys();

  uint32_t page_ = 0;
  int maxLength_ = 4;
};

class CAscKeypadWinCE : public CAscKeypadWin {
 public:
  CAscKeypadWinCE(const RECT& rect, CHmiView* parent);
  void PaintClient(GfxContext* context) override;
};

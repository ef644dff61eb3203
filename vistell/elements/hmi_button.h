// The button and its two kin, the function key and the aux key. None of them
// writes panel data: a touch goes to the panel as touch events 24 and 26 at
// the pen point, the panel acts, and the next poll brings the result. On the
// PC they show the state the panel reports, the pressed look while held, a
// padlock when the operator's level is too low, and the keypad or password
// window the panel opens while its input focus names them.
#pragma once

#include <cstdint>

#include "vistell/core/element.h"
#include "vistell/elements/touch_paint.h"

class CHmiView;

class CHMIButton : public CElement {
 public:
  // Its picture follows the item it reads (the focus it follows is the
  // panel's state, which frames follow whole).
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  CHMIButton() = default;
  // An open keypad window stays with the desktop, which deletes it.
  ~CHMIButton() override = default;

  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  void Paint(GfxContext* context) override;
  virtual void OpenWindow();

  static void PaintInvalidState(GfxContext* context, int x, int y, int w, int h);

  uint16_t SubType() const { return static_cast<uint16_t>(typeCode_ >> 16); }
  bool IsPressed() const { return pressed_ != 0; }
  bool IsInvalidState() const { return invalidState_ != 0; }
  CHmiView* GetWindow() const { return window_; }
  int16_t GetGoToScreen() const { return goToScreen_; }
  uint32_t GetMaxValue() const { return maxValue_; }
  uint32_t GetMinValue() const { return minValue_; }
  uint8_t GetDotNum() const { return dotNum_; }

 protected:
  // The press and release every button kind shares.
  int ButtonPenDown(int x, int y);
  // Opens the window while the panel's focus names the key and follows its
  // position, closing it when the focus leaves; whether the focus is here.
  bool FollowFocus(bool focusHere, bool keepPosition);
  void OpenKeypadWindow();

  int16_t goToScreen_ = 1;
  uint8_t intNum_ = 4;
  uint8_t dotNum_ = 0;
  uint32_t dispAsterisk_ = 0;
  uint32_t maxValue_ = 100;
  uint32_t minValue_ = 0;
  CHmiView* window_ = nullptr;
  uint32_t pressed_ = 0;
  uint32_t invalidState_ = 0;
  uint16_t stateValue_ = 0;
};

class CFunctionKey : public CHMIButton {
 public:
  // It follows the focus with its window: drawn again after new data.
  DataChanges DataChangeKind() const override { return DataChanges::kAnyData; }
  void Refresh() override;
  int PenDown(int x, int y) override;
  void OpenWindow() override;
};

class CHMiAuxkey : public CHMIButton {
 public:
  // It follows the focus with its window: drawn again after new data.
  DataChanges DataChangeKind() const override { return DataChanges::kAnyData; }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int, int) override { return 1; }
  int PenUp(int, int) override { return 1; }
  int PenMove(int, int) override { return 1; }
  void Paint(GfxContext*) override {}
  void OpenWindow() override;
  uint32_t GetKeyId() const { return keyId_; }

 private:
  uint32_t keyId_ = 0;
};

// The child controls the system windows are built from: push buttons, check
// boxes, radio buttons, one-line edit fields, static texts and the CE-look
// buttons. A control only shows what its owner sets from the panel; the
// kinds that stand for a touchable spot forward pen down and pen up to the
// panel as touch events, and the panel changes its own state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vistell/core/driver_facade.h"
#include "vistell/core/hmi_view.h"
#include "vistell/syswin/hmi_window.h"
#include "vistell/syswin/theme_manager.h"

constexpr size_t kControlCaptionCapacity = 32;

class CButtonCtrl : public CHmiView {
 public:
  CButtonCtrl(const RECT& rect, CHmiView* parent);
  ~CButtonCtrl() override;
  void Move(int x, int y, int width, int height) override;
  int GetClientRect(RECT& out) override;
  void Paint(GfxContext* context) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;

  CButtonCtrl* SetCaption(const char* text, uint32_t colour);
  CButtonCtrl* SetFont(int font);
  int GetFont() const { return font_; }
  CButtonCtrl* SetCaptionPictures(const int32_t* ids, size_t count);
  const std::vector<int32_t>& GetCaptionPictures() const { return pictures_; }
  const char* GetCaption() const { return caption_; }
  int IsPressed() const { return pressed_; }

 private:
  int font_ = 3;
  char caption_[kControlCaptionCapacity] = "A";
  std::vector<int32_t> pictures_;
  int pressed_ = 0;
};

// The shared part of the controls whose rectangle is kept in panel
// coordinates (converted from the parent's client coordinates).
class CPanelControl : public CHmiWindow {
 public:
  CPanelControl(const RECT& rect, CHmiView* parent, const char* typeName);
  ~CPanelControl() override;
  void Move(int x, int y, int width, int height) override;
  int GetClientRect(RECT& out) override;
  int GetFont() const { return font_; }
  const char* GetCaption() const { return caption_; }
  bool IsDisabled() const { return (style_ & kViewStyleDisabled) != 0; }

 protected:
  void CopyCaption(const char* text, uint32_t colour);
  int font_ = 3;
  char caption_[kControlCaptionCapacity] = "A";
};

class CCheckBoxCtrl : public CPanelControl {
 public:
  CCheckBoxCtrl(const RECT& rect, CHmiView* parent);
  void Paint(GfxContext* context) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  CCheckBoxCtrl* SetCaption(const char* text, uint32_t colour);
  CCheckBoxCtrl* SetChecked(int flag);
  int GetChecked() const { return checked_; }
  CCheckBoxCtrl* SetVisible(int flag);

 private:
  int checked_ = 0;
  int shown_ = 1;
};

class CRadioCtrl : public CPanelControl {
 public:
  CRadioCtrl(const RECT& rect, CHmiView* parent);
  void Paint(GfxContext* context) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  CRadioCtrl* SetCaption(const char* text, uint32_t colour);
  CRadioCtrl* SetCheck(int flag);
  int GetCheck() const { return selected_; }

 private:
  int selected_ = 0;
};

// Kept in the parent's client coordinates, like CButtonCtrl.
class CStaticCtrl : public CHmiWindow {
 public:
  CStaticCtrl(const RECT& rect, CHmiView* parent);
  ~CStaticCtrl() override;
  void Move(int x, int y, int width, int height) override;
  int GetClientRect(RECT& out) override;
  void Paint(GfxContext* context) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  CStaticCtrl* SetCaption(const char* text, uint32_t colour);
  int GetFont() const { return font_; }
  const char* GetCaption() const { return caption_; }

 private:
  int font_ = 3;
  char caption_[kControlCaptionCapacity] = "A";
};

class CEditCtrl : public CPanelControl {
 public:
  CEditCtrl(const RECT& rect, CHmiView* parent);
  void Paint(GfxContext* context) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  // The text as shown: the title, or one '*' a character with style 0x20.
  std::string ShownText() const;
};

class CButtonCtrlCE : public CPanelControl {
 public:
  CButtonCtrlCE(const RECT& rect, CHmiView* parent);
  void Paint(GfxContext* context) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  int IsPressed() const { return pressed_; }

 protected:
  int pressed_ = 0;
};

class CButtonCtrlCE_ENT : public CButtonCtrlCE {
 public:
  CButtonCtrlCE_ENT(const RECT& rect, CHmiView* parent);
  void Paint(GfxContext* context) override;
};

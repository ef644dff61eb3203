// The chrome painters of the panel series: title bars, title texts, close,
// restore and collapse buttons and frames of the system windows, and where
// their buttons lie. One instance per loaded project (g_ThemeManager).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct GfxContext;
class CHmiWindow;
class CButtonCtrl;

class CThemeManager {
 public:
  CThemeManager() = default;
  virtual ~CThemeManager() = default;
  CThemeManager(const CThemeManager&) = delete;
  CThemeManager& operator=(const CThemeManager&) = delete;

  virtual void DrawTitleBar(GfxContext*, CHmiWindow*, const RECT&) {}
  virtual void DrawTitleText(GfxContext*, CHmiWindow*, void*) {}
  virtual void DrawCloseButton(GfxContext*, CHmiWindow*, int, int, int, int) {}
  virtual void DrawRestoreButton(GfxContext*, CHmiWindow*, int, int, int, int) {}
  virtual void DrawCollapseButton(GfxContext*, CHmiWindow*, int, int, int, int) {}
  virtual void DrawFrame(GfxContext*, CHmiWindow*, const RECT&) {}
  virtual int GetCollapseButtonRect(CHmiWindow*, RECT&) { return 0; }
  virtual int GetCloseButtonRect(CHmiWindow*, RECT&) { return 0; }
  virtual int GetFrameWidth() { return 4; }
  // A push button's face and caption over its rectangle.
  virtual void DrawButton(GfxContext*, CButtonCtrl*, const RECT&) {}
  virtual void DrawButtonCaption(GfxContext*, CButtonCtrl*, const RECT&) {}
  // The series the painter belongs to, for tests and traces.
  virtual const char* Name() const { return "CThemeManager"; }
};

class CThemeManagerA : public CThemeManager {
 public:
  void DrawTitleBar(GfxContext* context, CHmiWindow* window, const RECT& rect) override;
  void DrawTitleText(GfxContext* context, CHmiWindow* window, void* unused) override;
  void DrawCloseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawRestoreButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawCollapseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawFrame(GfxContext* context, CHmiWindow* window, const RECT& rect) override;
  int GetCollapseButtonRect(CHmiWindow* window, RECT& out) override;
  int GetCloseButtonRect(CHmiWindow* window, RECT& out) override;
  void DrawButton(GfxContext* context, CButtonCtrl* button, const RECT& rect) override;
  const char* Name() const override { return "CThemeManagerA"; }
};

class CThemeManagerB : public CThemeManagerA {
 public:
  void DrawTitleBar(GfxContext* context, CHmiWindow* window, const RECT& rect) override;
  void DrawCloseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawRestoreButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawCollapseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  int GetCollapseButtonRect(CHmiWindow* window, RECT& out) override;
  int GetCloseButtonRect(CHmiWindow* window, RECT& out) override;
  void DrawButton(GfxContext* context, CButtonCtrl* button, const RECT& rect) override;
  void DrawButtonCaption(GfxContext* context, CButtonCtrl* button, const RECT& rect) override;
  const char* Name() const override { return "CThemeManagerB"; }
};

class CThemeManagerBPlus : public CThemeManagerB {
 public:
  void DrawTitleText(GfxContext* context, CHmiWindow* window, void* unused) override;
  void DrawButtonCaption(GfxContext* context, CButtonCtrl* button, const RECT& rect) override;
  const char* Name() const override { return "CThemeManagerBPlus"; }
};

class CThemeManagerCE : public CThemeManagerBPlus {
 public:
  void DrawTitleBar(GfxContext* context, CHmiWindow* window, const RECT& rect) override;
  void DrawCloseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawRestoreButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawCollapseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) override;
  void DrawFrame(GfxContext* context, CHmiWindow* window, const RECT& rect) override;
  int GetCollapseButtonRect(CHmiWindow* window, RECT& out) override;
  int GetCloseButtonRect(CHmiWindow* window, RECT& out) override;
  int GetFrameWidth() override { return 2; }
  void DrawButton(GfxContext* context, CButtonCtrl* button, const RECT& rect) override;
  const char* Name() const override { return "CThemeManagerCE"; }
};

// Draws a fixed text of the system as its system-message picture in the box;
// false when the text has none. Installed by the system-message pictures;
// while none is installed the B+ and CE painters draw titles as text.
using ThemeMessageDrawer = bool (*)(GfxContext* context, const char* text, const RECT& box, uint8_t alignment,
                                    uint32_t colour);
void SetThemeMessageDrawer(ThemeMessageDrawer drawer);

// Makes g_ThemeManager for the model and returns it. A code that the series
// rules count as A, B or CE but whose top bits choose no painter gets the
// painter of its series (a null painter would leave windows unpaintable).
CThemeManager* CreateThemeManager(uint32_t model);
void DestroyThemeManager();
CThemeManager* GetThemeManager();
// (r, g, b), 0 to 255 each, as a 16-bit panel colour (the CE looks).
uint16_t RgbTo565(int r, int g, int b);

/*
 * Routes calls to whichever desktop the session is handling, looked up afresh on each call;
 * without one, adding or removing a window does nothing. Panel focus and the message flag come
 * from the shared PanelStatus. The message box mirror is driven by repeated calls: the flag
 * decides whether it may exist, a completed read supplies its texts, and g_SysMsgBox carries the
 * open box from one call to the next.
 */
#include "vistell/core/desktop_services.h"

#include <atomic>
#include <cstring>

#include "vistell/core/desktop.h"
#include "vistell/core/desktop_window.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/series.h"
#include "vistell/core/session.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/system_font.h"

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -5 gives -3, not -2.
// Centring a box larger than the panel yields such negative values.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

CHmiView* AddDesktopChild(CHmiView* window) {
  if (CDesktop* desktop = g_Session.DesktopInHandling()) desktop->AddWindow(window);
  return window;
}

void RemoveDesktopChild(CHmiView* window) {
  if (CDesktop* desktop = g_Session.DesktopInHandling()) desktop->RemoveWindow(window);
}

namespace {
std::atomic<ElementScreenWindowMaker> g_ElementScreenWindowMaker{nullptr};
}  // namespace

void SetElementScreenWindowMaker(ElementScreenWindowMaker make) { g_ElementScreenWindowMaker = make; }

CHmiView* MakeElementScreenWindow(const RECT& panelRect, CHmiView* parent, CScreen* screen) {
  // Loaded once, so the null test and the call use the same pointer even if the maker is replaced
  // in between.
  const ElementScreenWindowMaker make = g_ElementScreenWindowMaker.load();
  return make ? make(panelRect, parent, screen) : nullptr;
}

ShowScreenResult ShowScreen(uint32_t screen) {
  CDesktop* desktop = g_Session.DesktopInHandling();
  // The default result is kNoScreen with a null view.
  if (!desktop) return {};
  return desktop->ShowScreen(static_cast<uint16_t>(screen));
}

RECT& GetViewRect(RECT& out, const CHmiView* view) {
  if (view)
    out = view->GetRect();
  else if (const CDesktop* desktop = g_Session.DesktopInHandling())
    out = desktop->GetRect();
  else
    out = RECT{};
  return out;
}

// Null outputs are skipped, and the third value is always 0.
int GetInputFocus(uint16_t* screen, uint32_t* element, uint32_t* third) {
  if (screen) *screen = PanelStatus.focus2Screen.load();
  if (element) *element = PanelStatus.focus2Element.load();
  if (third) *third = 0;
  return 1;
}

int GetInputFocusAlt(uint16_t* screen, uint32_t* element, uint32_t* third) {
  if (screen) *screen = PanelStatus.focus1Screen.load();
  if (element) *element = PanelStatus.focus1Element.load();
  if (third) *third = 0;
  return 1;
}

BoxSize MessageBoxSize() {
  if (IsSeriesCE()) return g_PanelWidth == 1024 ? BoxSize{512, 256} : BoxSize{600, 200};
  // A 320 x 240 panel gives 315 x 120.
  if (g_PanelWidth == 320) return {g_PanelWidth - 5, g_PanelHeight / 2};
  return {600, 200};
}

int UpdateSystemMessageBox(const char* text, const char* title, uint32_t boxType, const SystemMessageRead* read) {
  if (PanelStatus.message[2].load() == 0) {
    if (g_SysMsgBox) {
      // Detached before deletion, so the desktop keeps no pointer to a freed child.
      RemoveDesktopChild(g_SysMsgBox);
      delete g_SysMsgBox;
      g_SysMsgBox = nullptr;
    }
    return 1;
  }
  // Without an answer yet, an open box keeps its contents and no new one opens.
  if (read == nullptr) return 1;
  // The panel's buffers may hold a message id behind an empty text, so the
  // box reads them by their sizes; the fallback texts by their own.
  size_t textLength = std::strlen(text) + 1;
  size_t titleLength = std::strlen(title) + 1;
  if (read->result > 0) {
    text = read->text;
    title = read->title;
    textLength = sizeof(read->text);
    titleLength = sizeof(read->title);
    boxType = read->boxType;
  }
  if (g_SysMsgBox) {
    g_SysMsgBox->SetMessageRecords(title, titleLength, text, textLength, boxType);
    return 1;
  }
  const int font = g_PanelWidth == 320 ? 0 : 2;
  const WindowSize least = SystemWindowSize("CHmiSysMsgBox");
  // Only the text is measured, not the title; an empty text falls back on the registered minimum
  // width.
  int width = GfxGetTextWidth(text, static_cast<int>(std::strlen(text)), font) + 25 + 10 + GfxGetTextWidth("8", 1, font);
  if (width < least.width) width = least.width;
  const int height = least.height;
  const int left = FloorHalf(g_PanelWidth) - FloorHalf(width);
  const int top = (IsSeriesA() || IsSeriesCE()) ? FloorHalf(g_PanelHeight - height)
                                                : FloorHalf(g_PanelHeight - height + SystemWindowTitleHeight());
  // Right and bottom are inclusive: width 600 on a 1024 panel spans 212 to 811.
  const RECT rect{left, top, left + width - 1, top + height - 1};
  CDesktopWindow* box = CreateSystemWindow("CHmiSysMsgBox", rect, nullptr);
  // g_SysMsgBox stays null here, so a later call tries again.
  if (!box) return 1;
  box->SetMessageRecords(title, titleLength, text, textLength, boxType);
  AddDesktopChild(box);
  g_SysMsgBox = box;
  return 1;
}

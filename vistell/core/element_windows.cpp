/*
 * Opens, moves and closes windows through the function pointers held in g_hooks, so this code
 * needs no knowledge of the window classes. The hooks have to be set first; a missing one gives
 * size 0, a null window or no action. A rectangle from PanelWindowRect can go to
 * OpenElementWindow, and the window it returns ends in CloseElementWindow. Position, key page and
 * drag state are read from shared globals.
 */
#include "vistell/core/element_windows.h"

#include <algorithm>
#include <cstring>

#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/reply_buffer.h"

namespace {

// Set once at start-up before any project opens; read on the Processing thread.
ElementWindowHooks g_hooks;

}  // namespace

void SetElementWindowHooks(const ElementWindowHooks& hooks) { g_hooks = hooks; }

POINT SystemWindowPosition() { return {PanelStatus.windowX.load(), PanelStatus.windowY.load()}; }
uint32_t PanelKeypadPage() { return PanelStatus.keypadPage.load(); }
bool SystemWindowDragging() { return g_SysWinDragging.load() != 0; }

// Both pointers must be valid: they are zeroed first, so a caller reads 0 rather than garbage
// without a size hook.
void ElementWindowSize(ElementWindowKind kind, int* cx, int* cy) {
  *cx = *cy = 0;
  if (g_hooks.size) g_hooks.size(kind, cx, cy);
}

int ElementWindowTitleHeight() { return g_hooks.titleHeight ? g_hooks.titleHeight() : 0; }

CHmiView* OpenElementWindow(ElementWindowKind kind, const RECT& rect, const KeypadSetup* setup) {
  CHmiView* window = g_hooks.make ? g_hooks.make(kind, rect) : nullptr;
  if (!window) return nullptr;
  // The setup goes in before the desktop gets the window, so it is never listed there undressed.
  if (setup && g_hooks.setup) g_hooks.setup(window, *setup);
  AddDesktopChild(window);
  g_SysWinOpen = 1;
  return window;
}

void FollowPanelWindowPosition(CHmiView* window) {
  if (!window || SystemWindowDragging()) return;
  const RECT& r = window->GetRect();
  const POINT p = SystemWindowPosition();
  // The right and bottom edges count as inside: left 10 and right 109 give a width of 100.
  window->Move(p.x, p.y, r.right - r.left + 1, r.bottom - r.top + 1);
}

void CloseElementWindow(CHmiView*& window) {
  if (!window) return;
  // Taken off the desktop before the delete, so the desktop is not left with a dead window.
  RemoveDesktopChild(window);
  delete window;
  window = nullptr;
  g_SysWinOpen = 0;
}

void SetElementKeypadPage(CHmiView* window, uint32_t page) {
  if (window && g_hooks.setPage) g_hooks.setPage(window, page);
}

void ReadPanelTypedText(PanelRead<PanelReadAnswer>& read, char* out, size_t capacity, bool shown) {
  if (!out || capacity == 0) return;
  // The answer is taken and the text asked again in one refresh, so it is
  // still read once a refresh.
  if (read.Asking()) {
    const std::optional<PanelReadAnswer> answer = read.Take();
    if (!answer) return;
    // One byte is kept for the closing zero: with capacity 8, a 10-byte answer is cut to 7.
    const size_t length = std::min(answer->bytes.size(), capacity - 1);
    if (length > 0) std::memcpy(out, answer->bytes.data(), length);
    out[length] = 0;
    read.Answered(answer->fromPanel);
  }
  read.Ask([](PanelReadAnswer& a) {
    a.bytes = ReplyBytes([](uint8_t** b) { return ReadInputText(b, nullptr); });
    a.fromPanel = PanelAnsweredLast();
  });
  if (!shown) read.Forget();
}

void StopPanelTypedText(PanelRead<PanelReadAnswer>& read) {
  read.Drop();
  read.Forget();
}

ElementWindowKind RangeKeypadKind(uint8_t writeFormat) {
  return writeFormat == 4 || writeFormat == 5 ? ElementWindowKind::kHex : ElementWindowKind::kNumeric;
}

KeypadSetup RangeKeypadSetup(uint32_t minimum, uint32_t maximum, uint8_t format, uint8_t decimals, bool mask) {
  KeypadSetup setup;
  setup.minimum = minimum;
  setup.maximum = maximum;
  setup.format = format;
  setup.decimals = decimals;
  setup.passwordMask = mask ? 1 : 0;
  return setup;
}

RECT PanelWindowRect(ElementWindowKind kind, int extraHeight) {
  int cx = 0, cy = 0;
  ElementWindowSize(kind, &cx, &cy);
  const POINT p = SystemWindowPosition();
  return {p.x, p.y, p.x + cx, p.y + cy + extraHeight};
}

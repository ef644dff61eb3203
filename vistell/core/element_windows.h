// The keypad and password windows that buttons, keys and inputs open while
// the panel's input focus names them. The window classes live above core:
// the window library sets these hooks at start-up, so an element asks for
// a window by its type name and dresses it without knowing its class. With
// no hooks set no window opens (and sizes read 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/core/panel_read.h"

class CHmiView;

// The kinds of window an element opens.
enum class ElementWindowKind { kNumeric, kHex, kAscii, kPasswordKeypad, kPasswordTable };

// One special key's caption pictures (per language) and colours.
struct KeypadKeyLook {
  std::vector<int32_t> texts;
  uint32_t caption = 0;
  uint32_t face = 0;
  // Set only when the first caption id is not negative.
  bool Given() const { return !texts.empty() && texts[0] >= 0; }
};

// Everything an element may tell its keypad.
struct KeypadSetup {
  // Numeric and hexadecimal keypads: the range shown and the data format
  // (5 turns the hexadecimal keypad into the binary one).
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint8_t format = 0;
  uint8_t decimals = 0;
  int passwordMask = 0;
  // ASCII keypad: the most characters shown as typed; -1 leaves it.
  int maxLength = -1;
  // The project's own look, applied only when projectLook is set.
  bool projectLook = false;
  uint32_t rangeColour = 0;
  int titleHeight = 0;
  uint32_t titleTextColour = 0;
  uint32_t titleColour = 0;
  std::vector<int32_t> titleTexts;  // used when the first id is not negative
  uint32_t backColour = 0;
  int keyFont = 0;
  uint32_t keyCaption = 0;
  KeypadKeyLook clr, del, enter, alt;
};

struct ElementWindowHooks {
  // The window's size by the panel's rules; for the ASCII keypad without
  // the title height, which the caller adds.
  void (*size)(ElementWindowKind kind, int* cx, int* cy) = nullptr;
  // The title-bar height of system windows.
  int (*titleHeight)() = nullptr;
  // A new window of that kind (the CE looks on CE models), not yet shown.
  CHmiView* (*make)(ElementWindowKind kind, const RECT& rect) = nullptr;
  // Applies the setup to a keypad; other windows ignore it.
  void (*setup)(CHmiView* window, const KeypadSetup& setup) = nullptr;
  // Shows caption page 0 or 1 of an ASCII keypad.
  void (*setPage)(CHmiView* window, uint32_t page) = nullptr;
};

void SetElementWindowHooks(const ElementWindowHooks& hooks);

// The panel's system-window position of the last poll.
POINT SystemWindowPosition();
// The key page of the panel's ASCII keypad in the last poll (0 or 1).
uint32_t PanelKeypadPage();
// True while the title bar of a system window is held: elements then leave
// their windows where the operator drags them.
bool SystemWindowDragging();

// Makes the window, dresses a keypad with the setup, adds it to the desktop's
// windows and sets g_SysWinOpen. Null, nothing added, on failure.
CHmiView* OpenElementWindow(ElementWindowKind kind, const RECT& rect, const KeypadSetup* setup);
// Moves an open window to the panel's window position, keeping its size.
void FollowPanelWindowPosition(CHmiView* window);
// Takes the window off the desktop, deletes it, clears the pointer and
// g_SysWinOpen; nothing for a null pointer.
void CloseElementWindow(CHmiView*& window);
// The window's size by the panel's rules (0 without hooks).
void ElementWindowSize(ElementWindowKind kind, int* cx, int* cy);
int ElementWindowTitleHeight();
void SetElementKeypadPage(CHmiView* window, uint32_t page);

// The text being typed on the panel's keypad: a call asks it (one request,
// answered away from the view lock), a later call writes the answer to out,
// and out stays as it is meanwhile. `shown`: the caller shows the text, so
// the read dates the picture; a keypad window's own read dates nothing.
void ReadPanelTypedText(PanelRead<PanelReadAnswer>& read, char* out, size_t capacity, bool shown);
// The panel's input focus left the element: the text it shows is no longer
// the typed text, and an answer on its way is not wanted.
void StopPanelTypedText(PanelRead<PanelReadAnswer>& read);

// The keypad of a value with that write format: hexadecimal for 4 and 5
// (5 makes it the binary one), numeric for the others.
ElementWindowKind RangeKeypadKind(uint8_t writeFormat);
KeypadSetup RangeKeypadSetup(uint32_t minimum, uint32_t maximum, uint8_t format, uint8_t decimals, bool mask);
// A window of the kind's size (plus extraHeight) at the system-window place.
RECT PanelWindowRect(ElementWindowKind kind, int extraHeight);

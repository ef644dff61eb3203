/*
 * Translates Qt key values into numeric key codes in two layers: PanelKeyOfQtKey covers the keys
 * that type, and VirtualKeyOf asks it first, then adds the function, navigation, modifier and lock
 * keys. Both return 0 for a key they do not map, so callers can test the result.
 */
#include "vistell/shell/panel_key_map.h"

#include <Qt>

#include "vistell/core/panel_keys.h"

uint32_t PanelKeyOfQtKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: return panel_key::kBackspace;
    // Qt reports the main block's key as Key_Return and the number pad's as Key_Enter.
    case Qt::Key_Return:
    case Qt::Key_Enter: return panel_key::kEnter;
    case Qt::Key_Delete: return panel_key::kDelete;
    default: break;
  }
  // Qt names the printable keys by their character (letters upper case).
  if (qtKey >= 0x20 && qtKey <= 0x7E) return panel_key::ForCharacter(static_cast<char>(qtKey));
  return 0;
}

uint32_t VirtualKeyOf(int key) {
  // Typing keys, main block or number pad, shifted or not, are the keypads' codes of their place.
  if (const uint32_t typed = PanelKeyOfQtKey(key); typed != 0) return typed;
  // Qt numbers F1 to F24 consecutively, so the offset carries over: F5 gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + static_cast<uint32_t>(key - Qt::Key_F1);
  switch (key) {
    // Qt reports Shift+Tab as Key_Backtab, a value of its own, though it is the same physical key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: return 0;
  }
}

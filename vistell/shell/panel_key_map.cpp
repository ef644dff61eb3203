#include "vistell/shell/panel_key_map.h"

#include <Qt>

#include "vistell/core/panel_keys.h"

uint32_t PanelKeyOfQtKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: return panel_key::kBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return panel_key::kEnter;
    case Qt::Key_Delete: return panel_key::kDelete;
    default: break;
  }
  // Qt names the printable keys by their character (letters upper case).
  if (qtKey >= 0x20 && qtKey <= 0x7E) return panel_key::ForCharacter(static_cast<char>(qtKey));
  return 0;
}

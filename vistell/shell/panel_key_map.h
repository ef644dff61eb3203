// The toolkit's keys as the panel's windows know them: the keys the keypads
// react to (digits, letters, punctuation, blank, Backspace, Enter, Delete)
// become the key codes of vistell/core/panel_keys.h, whatever the shift
// state and whether they come from the main block or the number pad.
#pragma once

#include <cstdint>

// The panel key of a Qt key code; 0 when it is none of those keys.
uint32_t PanelKeyOfQtKey(int qtKey);

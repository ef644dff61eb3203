// The toolkit's keys as the panel's windows know them: the keys the keypads
// react to (digits, letters, punctuation, blank, Backspace, Enter, Delete)
// become the key codes of vistell/core/panel_keys.h, whatever the shift
// state and whether they come from the main block or the number pad.
// The other keys the panel uses go as their Windows virtual-key codes.
#pragma once

#include <cstdint>

// The panel key of a Qt key code; 0 when it is none of those keys.
uint32_t PanelKeyOfQtKey(int qtKey);

// The Windows virtual-key code the panel expects for a Qt key; 0 for keys
// the panel has no use for.
uint32_t VirtualKeyOf(int key);

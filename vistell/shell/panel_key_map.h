// Keys the keypads react to become the codes of vistell/core/panel_keys.h whatever
// the shift state or block; other panel keys go as Windows virtual-key codes.
#pragma once

#include <cstdint>

// The panel key of a Qt key code; 0 when it is none of those keys.
uint32_t PanelKeyOfQtKey(int qtKey);

// 0 for keys the panel has no use for.
uint32_t VirtualKeyOf(int key);

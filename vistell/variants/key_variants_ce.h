// The buttons, function keys and keypad keys of the CE series: the touch and
// focus handling of the base classes under a glossy or round face, a
// padlock while the operator's level is too low, and a blink.
#pragma once

#include "vistell/elements/hmi_button.h"
#include "vistell/elements/keypad_button.h"

class CHMIButtonCE : public CHMIButton {
 public:
  void Paint(GfxContext* context) override;
};

class CFunctionKeyCE : public CFunctionKey {
 public:
  void Paint(GfxContext* context) override;
};

// No padlock, no blink and no round face: a keypad key is always square.
class CKeypadButtonCE : public CKeypadButton {
 public:
  void Paint(GfxContext* context) override;
};

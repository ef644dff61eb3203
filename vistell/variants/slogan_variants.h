// The moving text of the B series: the base slogan's scrolling in the B
// frame, a black raised box for a value beyond the states, and only the
// frame for a state without text.
#pragma once

#include "vistell/elements/display_slogan.h"

class CDisplaySloganC : public CDisplaySlogan {
 public:
  void Paint(GfxContext* context) override;
  void PaintInvalidState(GfxContext* context);
};

// The frame element: it takes the shared keys and draws nothing on the PC.
class CFramePart1Box : public CElement {};

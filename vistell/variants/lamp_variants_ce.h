// The lamps of the CE series: the state selection of the base lamps shown
// on the CE key face, glossy and square or round, with a blink.
#pragma once

#include "vistell/elements/lamp_part_box.h"

class CLampPart1BoxCE : public CLampPart1Box {
 public:
  void Paint(GfxContext* context) override;
};

class CLampPart2BoxCE : public CLampPart2Box {
 public:
  void Paint(GfxContext* context) override;
};

// The pie graphs of the B and CE series: the value as a sector of an ellipse
// that fills the element, drawn from the left end (half pies) or straight up
// (full pies), with the range colours and a target needle.
#pragma once

#include "vistell/elements/pie_part_box.h"

class CPiePart1BoxB : public CPiePart1Box {
 public:
  void Paint(GfxContext* context) override;
};

class CPiePart2BoxB : public CPiePart2Box {
 public:
  void Paint(GfxContext* context) override;
};

class CPiePart3BoxB : public CPiePart3Box {
 public:
  void Paint(GfxContext* context) override;
};

class CPiePart4BoxB : public CPiePart4Box {
 public:
  void Paint(GfxContext* context) override;
};

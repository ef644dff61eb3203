// The number and text inputs of the CE series: the entry, the keypads and
// the refresh of their base classes, drawn as a gradient field with a
// one-pixel outline; style 5 adds a raised frame, a sunken text field and a
// button at the right, style 10 a sunken frame.
#pragma once

#include "vistell/elements/input_box.h"
#include "vistell/variants/input_number_box_c.h"

class CInputNumberBoxCE : public CInputNumberBoxC {
 public:
  void Paint(GfxContext* context) override;
};

class CInputStringBoxCE : public CInputStringBox {
 public:
  void Paint(GfxContext* context) override;
};

// Bar graphs: the value as a bar growing from one edge of the bar area
// (CBarPart1Box), or as a bar between a standard value and the value,
// coloured by how far the value strays from the standard (CBarPart2Box).
#pragma once

#include "vistell/elements/range_value_box.h"

class CBarPart1Box : public CRangeValueBox {
 public:
  void Paint(GfxContext* context) override;
  // The colour of the bar: FgColor, or a region colour when ShowRange is on
  // and the limits are in order.
  GfxColour BarColour(const ElementState& state) const;
};

class CBarPart2Box : public CRangeValueBox {
 public:
  void Paint(GfxContext* context) override;
  // The colour of the bar between the standard value and the value.
  GfxColour DeviationBarColour(const ElementState& state) const;

 protected:
  bool IsDeviationBar() const override { return true; }
};

// The bar graph and deviation bar of the B and CE series. The B deviation bar
// (CBarPart2BoxC) takes its limits and, when asked, its bounds from the panel
// as the other range elements do, where the base one keeps the project's; the
// CE bars draw the same lengths as glossy gradient halves in a gradient box.
#pragma once

#include "platform/win_types.h"
#include "vistell/elements/bar_part_box.h"

class CBarPart2BoxC : public CBarPart2Box {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;

 protected:
  bool IsDeviationBar() const override { return false; }
};

class CBarPart2BoxCE : public CBarPart2BoxC {
 public:
  void Paint(GfxContext* context) override;
};

class CBarPart1BoxCE : public CBarPart1Box {
 public:
  void Paint(GfxContext* context) override;
};

// The CE gauge box: a gradient of the background, and with a style a border
// and a bevel; returns the area the bar goes in.
RECT PaintCeGaugeBackground(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h);
// A bar region as two gradient halves across the bar's length.
void FillCeBarRegion(GfxContext* ctx, const RECT& region, GfxColour colour, bool growsAlongX);
// The closing lines of a CE gauge without a style.
void FinishCeGauge(GfxContext* ctx, const CElement& element, const RECT& area);

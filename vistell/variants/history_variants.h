// The history displays of the B and CE series (trend graph, data table,
// event table): the base classes' contents with the scroll bars in the
// series' look (a shaded bar with outlined buttons and triangles on B panels,
// a gradient bar with bevelled buttons and arrows on CE panels).
#pragma once

#include "vistell/elements/history_trend_box.h"
#include "vistell/elements/history_tables.h"
#include "vistell/gfx/gfx_types.h"

// Both looks draw the bars of a scroll state in the content area at x, y of
// W x H. border: the element's border colour, for the B outline.
void PaintScrollBarsB(GfxContext* ctx, const GfxScrollBar& bar, int x, int y, int w, int h, GfxColour border);
void PaintScrollBarsCE(GfxContext* ctx, const GfxScrollBar& bar, int x, int y, int w, int h);

class CHistoryPart1BoxB : public CHistoryPart1Box {
 public:
  void PaintScrollBar(GfxContext* context, int x, int y) override;
};

class CHistoryPart1BoxCE : public CHistoryPart1Box {
 public:
  void PaintScrollBar(GfxContext* context, int x, int y) override;
};

class CHistoryPart2BoxB : public CHistoryPart2Box {
 public:
  void PaintScrollBar(GfxContext* context, int x, int y) override;
};

class CHistoryPart2BoxCE : public CHistoryPart2BoxB {
 public:
  void PaintScrollBar(GfxContext* context, int x, int y) override;
};

class CHistoryPart3BoxB : public CHistoryPart3Box {
 public:
  void PaintScrollBar(GfxContext* context, int x, int y) override;
};

class CHistoryPart3BoxCE : public CHistoryPart3Box {
 public:
  void PaintScrollBar(GfxContext* context, int x, int y) override;
};

// What the alarm and history tables share: their two scroll bars, laid out
// when the table's layout key is read, painted with arrow boxes and thumbs,
// and driven by the pen on the PC alone (nothing reaches the panel).
//
// A pressed arrow is remembered and drawn sunken by the frame that paints
// the table until the pen goes up: the pen runs on the Processing thread,
// and only the Drawing thread draws.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/gfx/scroll_bar.h"

struct GfxContext;
class CElement;

struct TableScroll {
  GfxScrollBar bar;
  uint32_t penDown = 0;
  // The arrow box under the pen since the last press, in element
  // coordinates (the element's unturned box); empty when left > right.
  RECT pressed{0, 0, -1, -1};
};

// How a press acts: the alarm and event tables step on an arrow and arm a
// drag on the track; the history data table starts a drag at once.
enum class TablePress { kStepOrArm, kDragAtOnce };

// The layout of both bars for a w x h table: scroll position 0, thumbs
// after the first arrow, as long as the track, visible columns (w - B) / 20.
void ResetTableScroll(GfxScrollBar& bar, int w, int h);

int TablePenDown(TableScroll& scroll, const CElement& element, int x, int y, TablePress press);
int TablePenMove(TableScroll& scroll, const CElement& element, int x, int y);
int TablePenUp(TableScroll& scroll);

// Both bars of a w x h table at x, y, then its outline in the border colour.
void PaintTableScrollBar(GfxContext* ctx, int x, int y, int w, int h, const TableScroll& scroll,
                         uint32_t borderColour);

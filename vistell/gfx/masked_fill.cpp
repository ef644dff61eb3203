#include "vistell/gfx/masked_fill.h"

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/text_box.h"

void GfxCopyContextAt(GfxContext* target, const POINT& origin, GfxContext* source, int x, int y) {
  if (target == nullptr || source == nullptr) return;
  GfxCopyContextRegion(target, source, origin.x, origin.y, source->width, source->height, x, y);
}

void GfxSetPenAndFillColour(GfxContext* ctx, GfxColour colour) {
  GfxSetPenColour(ctx, colour);
  GfxSetFillColour(ctx, colour);
}

bool GfxRectCheckerArea(const POINT& origin, int x, int y, int w, int h, RECT* out) {
  if (w == 0 || h == 0 || out == nullptr) return false;
  *out = RECT{origin.x + x, origin.y + y, origin.x + x + w - 1, origin.y + y + h - 1};
  return true;
}

/*
 * Paints blocks, gradients and glossy faces, either straight on the screen or through the surface
 * attached to the context. The styled and glossy fills get their lighter shades from
 * GfxLightenRgb565 and are then built from the plain fills and gradients. Later layers cover
 * earlier ones, so the order of calls in a glossy face matters. GfxFillBlockRect cuts its
 * rectangle to the context, while GfxFillGradient hands its own on as given.
 */
#include "vistell/gfx/fills.h"

#include <algorithm>
#include <cmath>

#include "vistell/gfx/globals.h"
#include "vistell/gfx/gfx_surface.h"

namespace {

constexpr GfxColour kGlossyFrameGrey = 0xA534;

// The result is the percentage for GfxLightenRgb565. A style without a case, such as 2, gets 100,
// the lightest shade.
int ShadePercentForStyle(int style) {
  switch (style) {
    case 1: return 45;
    case 3: return 60;
    case 4: return 65;
    case 5: return 50;
    case 8: return 40;
    default: return 100;
  }
}

int GlossySplit(int top, int bottom, double fraction) {
  // Rows 2 to 20 at 0.5 split at 2 + 9 = 11. A fraction from 0 to 1 keeps the split between top
  // and bottom.
  return top + static_cast<int>(std::trunc(static_cast<double>(bottom - top) * fraction));
}

}  // namespace

void GfxFillBlock(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour) {
  // GfxFillBlockRect takes reversed corners for an empty block, so they are put in order first.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  GfxFillBlockRect(ctx, RECT{x1, y1, x2, y2}, colour);
}

void GfxFillBlockRect(GfxContext* ctx, const RECT& rect, GfxColour colour) {
  if (!ctx) return;
  const int left = std::max<int>(rect.left, 0);
  const int top = std::max<int>(rect.top, 0);
  // Edges are inclusive, hence the - 1: columns 30 to 40 in a context 32 wide become 30 to 31.
  const int right = std::min<int>(rect.right, ctx->width - 1);
  const int bottom = std::min<int>(rect.bottom, ctx->height - 1);
  if (left >= right || top >= bottom) return;
  if (GfxIsScreenContext(ctx)) {
    GfxScreenFillRect(left, top, right, bottom, colour);
  } else if (GfxSurface* s = GfxAttachContext(ctx)) {
    if (s->fill) s->fill(s, left, top, right, bottom, colour);
  }
}

void GfxFillGradient(GfxContext* ctx, const RECT& rect, GfxColour colour1, GfxColour colour2, int vertical) {
  if (!ctx) return;
  if (GfxIsScreenContext(ctx)) {
    GfxScreenFillGradient(rect.left, rect.top, rect.right, rect.bottom, colour1, colour2, vertical);
    return;
  }
  GfxSurface* s = GfxAttachContext(ctx);
  if (!s) return;
  // A surface without a gradient of its own gets a plain fill in the first
  // colour rather than a call through a missing operation.
  if (s->gradient) {
    s->gradient(s, rect.left, rect.top, rect.right, rect.bottom, colour1, colour2, vertical);
  } else if (s->fill) {
    s->fill(s, rect.left, rect.top, rect.right, rect.bottom, colour1);
  }
}

void GfxFillGradientByStyle(GfxContext* ctx, const RECT& rect, GfxColour colour, int direction, int style) {
  const GfxColour shade = GfxLightenRgb565(colour, ShadePercentForStyle(style));
  // Odd directions swap the two colours; 0 and 1 pass flag 1, 2 and 3 pass flag 0. Any other
  // direction draws nothing.
  switch (direction) {
    case 0: GfxFillGradient(ctx, rect, colour, shade, 1); break;
    case 1: GfxFillGradient(ctx, rect, shade, colour, 1); break;
    case 2: GfxFillGradient(ctx, rect, colour, shade, 0); break;
    case 3: GfxFillGradient(ctx, rect, shade, colour, 0); break;
    default: break;
  }
}

void GfxFillGlossyRect(GfxContext* ctx, const RECT& rect, GfxColour colour, double fraction) {
  if (!ctx) return;
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (GfxIsScreenContext(ctx)) {
    GfxScreenFillGlossyRect(l, t, r, b, fraction, colour, kGlossyFrameGrey);
    return;
  }
  GfxFillBlock(ctx, l, t, r, b, kGlossyFrameGrey);
  GfxFillBlock(ctx, l + 1, t + 1, r - 1, b - 1, g_GfxWhiteColour);
  const GfxColour light = GfxLightenRgb565(colour, 60);
  const GfxColour pale = GfxLightenRgb565(colour, 20);
  const int split = GlossySplit(t, b, fraction);
  GfxFillGradient(ctx, RECT{l + 2, t + 2, r - 2, split}, light, pale, 1);
  // Starts on the split row, over the gradient's last row, and ends at b - 1, over the white
  // frame's bottom line. For rows 2 to 20 at 0.5 the gradient takes 4 to 11 and this block 11 to
  // 19.
  GfxFillBlock(ctx, l + 2, split, r - 2, b - 1, colour);
}

void GfxScreenFillGlossyRect(int x1, int y1, int x2, int y2, double fraction, GfxColour colour,
                             GfxColour frameColour) {
  GfxScreenFillRect(x1, y1, x2, y2, frameColour);
  GfxScreenFillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, g_GfxWhiteColour);
  const GfxColour light = GfxLightenRgb565(colour, 60);
  const GfxColour pale = GfxLightenRgb565(colour, 20);
  const int split = GlossySplit(y1, y2, fraction);
  GfxScreenFillGradient(x1 + 2, y1 + 2, x2 - 2, split, light, pale, 1);
  GfxScreenFillRect(x1 + 2, split, x2 - 2, y2 - 1, colour);
}

GfxColour GfxLightenRgb565(GfxColour colour, int percent) {
  const int c = colour & 0xFFFF;
  // A percent from 0 to 100 keeps the result within 0..252. At 60, a channel of 248 gives (9920 +
  // 15120) / 100 = 250 and a channel of 0 gives 151. Even 252 packs to the full levels 31, 63 and
  // 31, so 100 percent is white.
  auto mix = [percent](int channel) { return ((channel * (100 - percent) + 252 * percent) / 100) & 0xFF; };
  const int r = mix(((c >> 11) & 0x1F) * 8);
  const int g = mix(((c >> 5) & 0x3F) * 4);
  const int b = mix((c & 0x1F) * 8);
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

#include "vistell/gfx/masked_fill.h"

#include <algorithm>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/text_box.h"

namespace {

// The masks and patterns below are as big as their shape, and a shape may
// be far bigger than the part of the target that can still change: each is
// made holding only the part of it that lands there, which keeps the pixels
// of that part and costs no more than it.

// A's 0,0..w-1,h-1 (the part of it A holds) drawn at x, y with black as the
// key of both the picture and (for the call) the target.
void DrawBlackKeyed(GfxContext* target, int x, int y, GfxContext* a, int w, int h) {
  GfxSetTransparentColour(a, g_GfxBlackColour);
  const RECT held = GfxHeldRect(a);
  const int left = held.left, top = held.top;
  const int right = std::min<int>(w - 1, held.right), bottom = std::min<int>(h - 1, held.bottom);
  const std::int64_t bytes = GfxGetPictureBytes(left, top, right, bottom);
  if (bytes <= 0) return;
  auto* picture = static_cast<GfxPicture*>(GfxAlloc(static_cast<size_t>(bytes)));
  if (picture == nullptr) return;
  GfxGetPicture(a, left, top, right, bottom, picture);
  const GfxColour key = target->transparentKey;
  GfxSetTransparentColour(target, g_GfxBlackColour);
  GfxDrawPicture(target, x + left, y + top, picture);
  GfxSetTransparentColour(target, key);
  GfxFree(picture);
}

// The fill in s (at 0,0) drawn at x, y through a white ellipse of w x h on
// black; the ellipse's outline is blackened, so it stays transparent too.
void DrawThroughEllipseMask(GfxContext* target, int x, int y, int w, int h, const RECT& part, GfxContext* s) {
  GfxScopedContext area(w, h, part), mask(w, h, part);
  GfxContext* A = area.get();
  GfxContext* M = mask.get();
  if (A == nullptr || M == nullptr) return;
  const RECT all{0, 0, w - 1, h - 1};
  GfxFillBlockRect(A, all, g_GfxBlackColour);
  GfxFillBlockRect(M, all, g_GfxBlackColour);
  GfxSetPenAndFillColour(M, g_GfxWhiteColour);
  GfxDrawEllipse(M, w >> 1, h >> 1, w >> 1, h >> 1);
  GfxCopyContextArea(A, 0, 0, w, h, s, 0, 0, 0);
  GfxCopyContextArea(A, 0, 0, w, h, M, 0, 0, 1);
  GfxSetFillColour(A, -1);
  GfxSetPenColour(A, g_GfxBlackColour);
  GfxDrawEllipse(A, w >> 1, h >> 1, w >> 1, h >> 1);
  DrawBlackKeyed(target, x, y, A, w, h);
}

void FillEllipseGradient(GfxContext* ctx, const RECT& r, GfxColour colour, bool half) {
  if (ctx == nullptr) return;
  const int W = r.right - r.left + 1, H = r.bottom - r.top + 1;
  if (W <= 0 || H <= 0) return;
  // The half ellipse's mask is twice as high; the copy from G stops at G's
  // height, so the lower half stays black and is not drawn.
  const int maskHeight = half ? 2 * H : H;
  RECT part{};
  if (!GfxPartLandingOn(ctx, r.left, r.top, W, maskHeight, &part)) return;
  GfxScopedContext gradient(W, H, part);
  GfxContext* G = gradient.get();
  if (G == nullptr) return;
  GfxFillGradient(G, RECT{0, 0, W - 1, H - 1}, g_GfxWhiteColour, colour, 1);
  DrawThroughEllipseMask(ctx, r.left, r.top, W, maskHeight, part, G);
}

enum class CheckerShape { kPolygon, kEllipse };

void FillChecker(GfxContext* ctx, const POINT& origin, int w, int h, int x, int y, CheckerShape shape,
                 const int32_t* xs, const int32_t* ys, int n, GfxColour colour1, GfxColour colour2) {
  if (ctx == nullptr || w <= 0 || h <= 0) return;
  RECT part{};
  // The pattern's pixel px, py lands at px + x, py + y (see GfxCopyContextAt).
  if (!GfxPartLandingOn(ctx, x, y, w, h, &part)) return;
  GfxScopedContext pattern(w, h, part), mask(w, h, part);
  GfxContext* P = pattern.get();
  GfxContext* M = mask.get();
  if (P == nullptr || M == nullptr) return;
  GfxFillCheckerRuns(P, 0, 0, w, h, colour1, colour2, 1);
  const bool whiteInside = colour1 == g_GfxWhiteColour || colour2 == g_GfxWhiteColour;
  const GfxColour inside = whiteInside ? g_GfxWhiteColour : g_GfxBlackColour;
  const GfxColour ground = whiteInside ? g_GfxBlackColour : g_GfxWhiteColour;
  GfxSetPenAndFillColour(M, inside);
  GfxClearContext(M, ground);
  if (shape == CheckerShape::kPolygon) {
    GfxDrawPolygon(M, xs, ys, n);
  } else {
    GfxDrawEllipse(M, w >> 1, h >> 1, w >> 1, h >> 1);
  }
  GfxBlitContext(P, 0, 0, M, 0, 0, w - 1, h - 1, whiteInside ? 1 : 2);
  GfxSetTransparentColour(P, ground);
  GfxCopyContextAt(ctx, origin, P, x, y);
}

}  // namespace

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

void GfxFillEllipseGradient(GfxContext* ctx, const RECT& r, GfxColour colour) {
  FillEllipseGradient(ctx, r, colour, false);
}

void GfxFillHalfEllipseGradient(GfxContext* ctx, const RECT& r, GfxColour colour) {
  FillEllipseGradient(ctx, r, colour, true);
}

void GfxFillRoundRectGradient(GfxContext* ctx, const RECT& r, int cornerDiameter, int /*unused*/,
                              GfxColour colour1, GfxColour colour2) {
  if (ctx == nullptr) return;
  const int W = r.right - r.left + 1, H = r.bottom - r.top + 1;
  if (W <= 0 || H <= 0) return;
  RECT part{};
  if (!GfxPartLandingOn(ctx, r.left, r.top, W, H, &part)) return;
  GfxScopedContext gradient(W, H, part), area(W, H, part), mask(W, H, part);
  GfxContext* G = gradient.get();
  GfxContext* A = area.get();
  GfxContext* M = mask.get();
  if (G == nullptr || A == nullptr || M == nullptr) return;
  GfxFillGradient(G, RECT{0, 0, W - 1, H - 1}, colour1, colour2, 1);
  GfxFillBlock(M, 0, 0, W - 1, H - 1, g_GfxBlackColour);
  GfxSetFillColour(M, g_GfxWhiteColour);
  GfxSetPenColour(M, g_GfxBlackColour);
  GfxDrawRoundRect(M, 0, 0, W - 1, H - 1, cornerDiameter);
  GfxCopyContextArea(A, 0, 0, W, H, G, 0, 0, 0);
  GfxCopyContextArea(A, 0, 0, W, H, M, 0, 0, 1);
  GfxSetFillColour(A, -1);
  GfxSetPenColour(A, g_GfxBlackColour);
  // One more than the mask's corner, as the panel draws the rim.
  GfxDrawRoundRect(A, 0, 0, W, H, cornerDiameter);
  DrawBlackKeyed(ctx, r.left, r.top, A, W, H);
}

void GfxFillPolygonChecker(GfxContext* ctx, const POINT& origin, int w, int h, int x, int y,
                           const int32_t* xs, const int32_t* ys, int n, GfxColour colour1,
                           GfxColour colour2) {
  if (xs == nullptr || ys == nullptr || n <= 0) return;
  FillChecker(ctx, origin, w, h, x, y, CheckerShape::kPolygon, xs, ys, n, colour1, colour2);
}

void GfxFillEllipseChecker(GfxContext* ctx, const POINT& origin, int cx, int cy, int w, int h,
                           GfxColour colour1, GfxColour colour2) {
  FillChecker(ctx, origin, w, h, cx - w / 2, cy - h / 2, CheckerShape::kEllipse, nullptr, nullptr, 0,
              colour1, colour2);
}

void GfxFillRectChecker(GfxContext* ctx, const POINT& origin, int x, int y, int w, int h,
                        GfxColour colour1, GfxColour colour2) {
  RECT area{};
  if (ctx == nullptr || !GfxRectCheckerArea(origin, x, y, w, h, &area)) return;
  GfxFillCheckerRuns(ctx, area.left, area.top, area.right, area.bottom, colour1, colour2, 1);
}

/*
 * Creates and frees drawing contexts, keeps their pen and clip state, and draws pixels, runs and
 * filled rectangles through them. A primitive first limits its coordinates, then takes one of two
 * roads: a context with a screen owner goes to the shared painter, any other attaches its own
 * buffer to the one module surface and draws through that surface's function pointers. The painter
 * must exist before a context can be made, because it supplies the colour mode and the buffer
 * size. Off-screen drawing also needs GfxInit to have run; until then the attach step gives null
 * and nothing is drawn. Rectangles are inclusive on all four edges throughout, so an empty one has
 * its right edge below its left, as in 0..-1.
 */
#include "vistell/gfx/gfx_context.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/gfx_surface.h"

namespace {

// The panel leaves a new context's dash length unset; four pixels give
// visible dashes until a caller sets its own.
constexpr std::uint8_t kDefaultDashLength = 4;

// Turns a number of colours into bits per pixel, so 16 colours give 4 bits. Any count other than
// 4, 16 or 256 is taken as a 16-bit mode.
int BitsForColourCount(int count) {
  switch (count) {
    case 4: return 2;
    case 16: return 4;
    case 256: return 8;
    default: return 16;
  }
}

}  // namespace

// ---- module ---------------------------------------------------------------------

CEmuPainter* GfxCreatePainter() {
  // The painter is made once and shared through the global. When the allocation fails the global
  // stays null, so a later call tries again.
  if (!g_GfxPainter) g_GfxPainter = new (std::nothrow) CEmuPainter();
  return g_GfxPainter;
}

// Clearing the pointer after the delete lets the screen primitives see that there is no painter
// and do nothing, and lets GfxCreatePainter make a new one.
void GfxDestroyPainter() {
  delete g_GfxPainter;
  g_GfxPainter = nullptr;
}

CEmuPainter* GfxGetPainter() { return g_GfxPainter; }

// Builds everything in local variables and stores it in the globals only once each allocation has
// succeeded, so a failed call leaves the module uninitialised and can be repeated.
int GfxInit(int colourCount) {
  // A second call keeps the existing surface even when it asks for another colour count; changing
  // the mode takes a GfxShutdown first.
  if (g_GfxSurface) return 1;
  const std::int64_t bytes = GfxSurfaceBytesFor(colourCount, kGfxScreenLimit, kGfxScreenLimit);
  if (bytes <= 0) return 0;  // no frame-buffer format: a surface without operations
  auto* surface = new (std::nothrow) GfxSurface();
  if (!surface) return 0;
  GfxInitSurface(colourCount, surface);
  // Each scratch picture has room for a square of the full screen limit in this colour mode, plus
  // the picture header in front of the pixels.
  const std::size_t scratchBytes = static_cast<std::size_t>(bytes) + kGfxPictureHeaderBytes;
  // The null start matters for the failure path below, which frees every slot including those not
  // yet allocated.
  GfxPicture* scratch[kGfxScratchCount] = {};
  for (auto& s : scratch) {
    s = static_cast<GfxPicture*>(GfxAlloc(scratchBytes));
    if (!s) {
      for (auto& f : scratch) GfxFree(f);
      delete surface;
      return 0;
    }
  }
  g_GfxSurface = surface;
  for (int i = 0; i < kGfxScratchCount; ++i) g_GfxScratch[i] = scratch[i];
  g_GfxScratchBytes = static_cast<std::uint32_t>(scratchBytes);
  return 1;
}

// The surface pointer doubles as the initialised flag, so a second call returns at once. Contexts
// are not freed here; they belong to their owners.
void GfxShutdown() {
  if (!g_GfxSurface) return;
  delete g_GfxSurface;
  g_GfxSurface = nullptr;
  for (auto& s : g_GfxScratch) {
    GfxFree(s);
    s = nullptr;
  }
  g_GfxScratchBytes = 0;
}

// Memory comes back zero-filled. A request for 0 bytes is raised to 1, because calloc may answer
// null for a zero size and callers read null as failure.
void* GfxAlloc(std::size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void GfxFree(void* block) { std::free(block); }

// ---- contexts ---------------------------------------------------------------------

namespace {

// A width x height context whose buffer holds its held block; a screen context
// (`owner` set) has none: all it draws goes through the painter.
GfxContext* NewContext(int width, int height, const RECT& held, void* owner = nullptr) {
  // The size is stored in 16-bit fields, so anything outside 0..65535 is refused before the
  // narrowing casts further down.
  if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  CEmuPainter* painter = GfxGetPainter();
  if (!painter) return nullptr;  // the buffer's format is the painter's colour mode
  auto* ctx = new (std::nothrow) GfxContext();
  if (!ctx) return nullptr;
  // The held rectangle is inclusive, hence the + 1: columns 4..15 make a block 12 pixels wide.
  const int heldWidth = held.right - held.left + 1, heldHeight = held.bottom - held.top + 1;
  ctx->screenOwner = owner;
  if (owner == nullptr) {
    // The buffer is sized for the held block alone, not for width x height, which is where a part
    // context saves its memory.
    ctx->pixels =
        static_cast<std::uint8_t*>(GfxAlloc(static_cast<std::size_t>(painter->GetBufferSize(heldWidth, heldHeight))));
    if (!ctx->pixels) {
      delete ctx;
      return nullptr;
    }
  }
  ctx->width = static_cast<std::uint16_t>(width);
  ctx->height = static_cast<std::uint16_t>(height);
  // The held fields are filled in only for a true part. Left at 0 they tell GfxHeldRect that the
  // buffer covers the whole context.
  if (heldWidth != width || heldHeight != height) {
    ctx->heldLeft = held.left;
    ctx->heldTop = held.top;
    ctx->heldWidth = static_cast<std::uint16_t>(heldWidth);
    ctx->heldHeight = static_cast<std::uint16_t>(heldHeight);
  }
  // The clip starts as the held block, so the clipped primitives stay inside the buffer even if
  // GfxSetClip is never called.
  ctx->clipLeft = static_cast<std::int16_t>(held.left);
  ctx->clipTop = static_cast<std::int16_t>(held.top);
  ctx->clipRight = static_cast<std::int16_t>(held.right);
  ctx->clipBottom = static_cast<std::int16_t>(held.bottom);
  ctx->penColour = g_GfxBlackColour;
  ctx->backColour = g_GfxWhiteColour;
  ctx->dashLength = kDefaultDashLength;
  // The depth is taken from the painter, not from the GfxInit argument, so it agrees with the
  // buffer size the painter gave above.
  ctx->bitsPerPixel = static_cast<std::uint8_t>(BitsForColourCount(painter->GetColourMode()));
  return ctx;
}

}  // namespace

GfxContext* GfxCreateContext(int width, int height) {
  return NewContext(width, height, RECT{0, 0, width - 1, height - 1});
}

// The owner pointer is what marks a context as a screen context. Without one NewContext would make
// an ordinary off-screen context, so null is refused here.
GfxContext* GfxCreateScreenContext(int width, int height, void* owner) {
  if (owner == nullptr) return nullptr;
  return NewContext(width, height, RECT{0, 0, width - 1, height - 1}, owner);
}

GfxContext* GfxCreatePartContext(int width, int height, const RECT& part) {
  // An even left edge keeps every pixel in its half of the byte in 16 colours.
  const RECT held{std::max<LONG>(part.left, 0) & ~LONG{1}, std::max<LONG>(part.top, 0),
                  std::min<LONG>(part.right, width - 1), std::min<LONG>(part.bottom, height - 1)};
  // A part lying wholly outside the context leaves a reversed rectangle after the clamping. It
  // must be caught here, since NewContext works out its block size without checking the order. In
  // a context 16 wide, a part of columns 5..20 is held as 4..15, while 20..30 becomes 20..15 and
  // gives null.
  if (held.left > held.right || held.top > held.bottom) return nullptr;
  return NewContext(width, height, held);
}

// A null context yields the empty rectangle 0..-1, so loops and left > right tests in callers need
// no null check of their own.
RECT GfxHeldRect(const GfxContext* ctx) {
  if (!ctx) return RECT{0, 0, -1, -1};
  if (ctx->heldWidth == 0) return RECT{0, 0, ctx->width - 1, ctx->height - 1};
  return RECT{ctx->heldLeft, ctx->heldTop, ctx->heldLeft + ctx->heldWidth - 1, ctx->heldTop + ctx->heldHeight - 1};
}

RECT GfxDrawableRect(const GfxContext* ctx) {
  RECT r = GfxHeldRect(ctx);
  if (!ctx) return r;
  r.left = std::max<LONG>(r.left, ctx->clipLeft);
  r.top = std::max<LONG>(r.top, ctx->clipTop);
  r.right = std::min<LONG>(r.right, ctx->clipRight);
  r.bottom = std::min<LONG>(r.bottom, ctx->clipBottom);
  return r;
}

// Moves the target's drawable rectangle into the coordinates of the block laid on it, by
// subtracting x and y, and cuts it to the block's own size. With drawable columns 0..59 and a
// 30-wide block at x = 40, the right edge is the smaller of 19 and 29, so columns 0..19 can land.
// On false `part` is left untouched, which LandingPart relies on.
bool GfxPartLandingOn(const GfxContext* target, int x, int y, int w, int h, RECT* part) {
  if (!target || !part) return false;
  const RECT drawable = GfxDrawableRect(target);
  // The subtraction is done in 64 bits because x and y may be far off the target, where a 32-bit
  // difference could overflow.
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{drawable.left} - x, 0);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{drawable.top} - y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{drawable.right} - x, w - 1);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{drawable.bottom} - y, h - 1);
  if (left > right || top > bottom) return false;
  *part = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return true;
}

int GfxDestroyContext(GfxContext* ctx) {
  if (!ctx) return 0;
  // A screen context has null pixels, which free accepts. Its owner is only referred to and is not
  // released.
  GfxFree(ctx->pixels);
  delete ctx;
  return 1;
}

GfxScratchContext::GfxScratchContext(int width, int height) : GfxScopedContext(width, height) {
  // The base constructor may have produced no context, for an empty size or a failed allocation;
  // the scratch then simply stays null.
  if (!get()) return;
  GfxSetTransparentColour(get(), g_GfxTransparentKey);
  GfxClearContext(get(), g_GfxTransparentKey);
}

namespace {
// When nothing can land, the rectangle stays 0..-1. GfxCreatePartContext turns that into a null
// context, so the scratch constructor needs no separate test.
RECT LandingPart(const GfxContext* target, int x, int y, int w, int h) {
  RECT part{0, 0, -1, -1};
  GfxPartLandingOn(target, x, y, w, h, &part);
  return part;
}
}  // namespace

GfxScratchContext::GfxScratchContext(int width, int height, const GfxContext* target, int x, int y)
    : GfxScopedContext(width, height, LandingPart(target, x, y, width, height)) {
  if (!get()) return;
  GfxSetTransparentColour(get(), g_GfxTransparentKey);
  // The clear names the whole context, but GfxFillRect visits only the held rows, so its cost
  // follows the part and not the full size.
  GfxClearContext(get(), g_GfxTransparentKey);
}

int GfxClearContext(GfxContext* ctx, GfxColour colour) {
  if (!ctx) return 0;
  // Goes through GfxFillRect and so ignores the clip: the whole held part is cleared whatever clip
  // is set.
  GfxFillRect(ctx, 0, 0, ctx->width - 1, ctx->height - 1, colour);
  return 1;
}

void GfxSetClip(GfxContext* ctx, int left, int top, int right, int bottom) {
  if (!ctx) return;
  // Nothing outside the held part can change: the clip stays within it.
  const RECT held = GfxHeldRect(ctx);
  // Each edge is pulled in separately. For a part holding columns 4..15, a requested clip of 0..9
  // becomes 4..9.
  if (left < held.left) left = held.left;
  if (top < held.top) top = held.top;
  if (right > held.right) right = held.right;
  if (bottom > held.bottom) bottom = held.bottom;
  ctx->clipLeft = static_cast<std::int16_t>(left);
  ctx->clipTop = static_cast<std::int16_t>(top);
  ctx->clipRight = static_cast<std::int16_t>(right);
  ctx->clipBottom = static_cast<std::int16_t>(bottom);
}

void GfxGetClip(const GfxContext* ctx, int* left, int* top, int* right, int* bottom) {
  // With a null context the outputs are not written, so callers should give them a value
  // beforehand. Any output pointer may be null when that edge is not wanted.
  if (!ctx) return;
  if (left) *left = ctx->clipLeft;
  if (top) *top = ctx->clipTop;
  if (right) *right = ctx->clipRight;
  if (bottom) *bottom = ctx->clipBottom;
}

GfxColour GfxSetPenColour(GfxContext* ctx, GfxColour colour) {
  if (!ctx) return 0;
  // The old colour is handed back so a caller can restore it after its own drawing.
  const GfxColour previous = ctx->penColour;
  ctx->penColour = colour;
  return previous;
}

void GfxSetBackColour(GfxContext* ctx, GfxColour colour) {
  if (ctx) ctx->backColour = colour;
}
void GfxSetFillColour(GfxContext* ctx, GfxColour colour) {
  if (ctx) ctx->fillColour = colour;
}
void GfxSetTransparentColour(GfxContext* ctx, GfxColour colour) {
  if (ctx) ctx->transparentKey = colour;
}
void GfxSetLineWidth(GfxContext* ctx, int width) {
  // Widths below 1 are raised to 1, so zero or negative input still leaves a pen that draws.
  if (ctx) ctx->penWidth = static_cast<std::uint8_t>(width < 1 ? 1 : width);
}
void GfxSetDashed(GfxContext* ctx, int flag) {
  // The value is kept as flag bits; the screen run primitives test only bit 0.
  if (ctx) ctx->dashed = static_cast<std::uint8_t>(flag);
}
void GfxSetDashLength(GfxContext* ctx, int length) {
  if (ctx) ctx->dashLength = static_cast<std::uint8_t>(length);
}
void GfxSetFont(GfxContext* ctx, int font) {
  if (ctx) ctx->font = static_cast<std::int16_t>(font);
}
int GfxGetRasterOp(const GfxContext* ctx) { return ctx ? ctx->rasterOp : 0; }
int GfxSetRasterOp(GfxContext* ctx, int op) {
  if (!ctx) return 0;
  const int previous = ctx->rasterOp;
  ctx->rasterOp = static_cast<std::uint8_t>(op);
  return previous;
}
void GfxSetContextFlag(GfxContext* ctx, int value) {
  if (ctx) ctx->contextFlag = static_cast<std::uint16_t>(value);
}

// There is one surface for all off-screen contexts, and attaching points it at this context's
// buffer. The returned pointer therefore serves this context only until the next attach, which is
// why each primitive attaches again before it draws. Screen contexts have no buffer, so callers
// test GfxIsScreenContext first.
GfxSurface* GfxAttachContext(GfxContext* ctx) {
  if (!ctx || !g_GfxSurface) return nullptr;
  const RECT held = GfxHeldRect(ctx);
  // The surface receives the full size as well as the held block and its offset, because the
  // primitives go on passing coordinates of the whole context.
  GfxAttachSurfacePart(g_GfxSurface, ctx->width, ctx->height, ctx->pixels, held.left, held.top,
                       held.right - held.left + 1, held.bottom - held.top + 1);
  return g_GfxSurface;
}

// ---- primitives -----------------------------------------------------------------------

void GfxDrawPixel(GfxContext* ctx, int x, int y) {
  if (!ctx || x < ctx->clipLeft || x > ctx->clipRight || y < ctx->clipTop || y > ctx->clipBottom) return;
  if (GfxIsScreenContext(ctx)) {
    GfxScreenSetPixel(x, y, ctx->penColour);
  } else if (GfxSurface* s = GfxAttachContext(ctx)) {
    s->setPixel(s, x, y, ctx->penColour);
  }
}

void GfxPutPixel(GfxContext* ctx, int x, int y) {
  // Tests the context's bounds and not its clip, which is the difference from GfxDrawPixel.
  if (!ctx || x < 0 || y < 0 || x >= ctx->width || y >= ctx->height) return;
  if (GfxIsScreenContext(ctx)) {
    GfxScreenSetPixel(x, y, ctx->penColour);
  } else if (GfxSurface* s = GfxAttachContext(ctx)) {
    s->setPixel(s, x, y, ctx->penColour);
  }
}

void GfxDrawHRun(GfxContext* ctx, int x1, int x2, int y) {
  if (!ctx || y < ctx->clipTop || y > ctx->clipBottom) return;
  // The ends are put in order before the clip tests, which assume x1 <= x2. With a clip of 10..50,
  // a run from 60 to 5 becomes 5..60 and is then cut to 10..50.
  if (x2 < x1) std::swap(x1, x2);
  if (x2 < ctx->clipLeft || x1 > ctx->clipRight) return;
  x1 = std::max<int>(x1, ctx->clipLeft);
  x2 = std::min<int>(x2, ctx->clipRight);
  if (GfxIsScreenContext(ctx)) {
    GfxScreenDrawHLine(x1, x2, y, ctx->penColour, ctx->dashed);
  } else if (GfxSurface* s = GfxAttachContext(ctx)) {
    s->hRun(s, x1, x2, y, ctx->penColour);
  }
}

void GfxDrawVRun(GfxContext* ctx, int x, int y1, int y2) {
  if (!ctx || x < ctx->clipLeft || x > ctx->clipRight) return;
  // As in GfxDrawHRun, the ends may come in either order and are sorted before they are compared
  // with the clip.
  if (y2 < y1) std::swap(y1, y2);
  if (y2 < ctx->clipTop || y1 > ctx->clipBottom) return;
  y1 = std::max<int>(y1, ctx->clipTop);
  y2 = std::min<int>(y2, ctx->clipBottom);
  if (GfxIsScreenContext(ctx)) {
    GfxScreenDrawVLine(x, y1, y2, ctx->penColour, ctx->dashed);
  } else if (GfxSurface* s = GfxAttachContext(ctx)) {
    s->vRun(s, x, y1, y2, ctx->penColour);
  }
}

void GfxFillRect(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour) {
  // Unlike the runs, a rectangle with reversed corners is not swapped; it counts as empty and
  // draws nothing.
  if (!ctx || x2 < x1 || y2 < y1) return;
  // The fill borrows the caller's context and changes its clip, pen, dash and raster operation, so
  // the old values are kept here. The copy shares the pixel pointer and must not be destroyed as a
  // context.
  const GfxContext saved = *ctx;
  // The fill ignores the clip; only the held part of the context takes it.
  const RECT held = GfxHeldRect(ctx);
  ctx->clipLeft = static_cast<std::int16_t>(held.left);
  ctx->clipTop = static_cast<std::int16_t>(held.top);
  ctx->clipRight = static_cast<std::int16_t>(held.right);
  ctx->clipBottom = static_cast<std::int16_t>(held.bottom);
  ctx->penColour = colour;
  // GfxDrawHRun passes the dash flag on for a screen context, so it has to be off for the rows to
  // come out solid.
  ctx->dashed = 0;
  ctx->rasterOp = 0;
  // Rows outside the held part draw nothing; they are not visited.
  for (int y = std::max<int>(y1, held.top); y <= std::min<int>(y2, held.bottom); ++y) GfxDrawHRun(ctx, x1, x2, y);
  // Only the fields changed above are put back. A new early return between the changes and this
  // point would leave the caller's state altered.
  ctx->clipLeft = saved.clipLeft;
  ctx->clipTop = saved.clipTop;
  ctx->clipRight = saved.clipRight;
  ctx->clipBottom = saved.clipBottom;
  ctx->penColour = saved.penColour;
  ctx->dashed = saved.dashed;
  ctx->rasterOp = saved.rasterOp;
}

// ---- screen primitives ------------------------------------------------------------------

void GfxScreenSetPixel(int x, int y, GfxColour colour) {
  if (CEmuPainter* p = GfxGetPainter()) p->SetPixel(x, y, colour);
}

void GfxScreenDrawVLineSolid(int x, int y1, int y2, GfxColour colour) {
  GfxScreenDrawVLine(x, y1, y2, colour, 0);
}

void GfxScreenDrawVLine(int x, int y1, int y2, GfxColour colour, int flags) {
  CEmuPainter* p = GfxGetPainter();
  if (!p) return;
  if (y2 < y1) std::swap(y1, y2);
  // Lines wholly off the screen are dropped before the clamp, which would otherwise move their
  // ends onto the border.
  if (x < 0 || x >= kGfxScreenLimit || y2 < 0 || y1 >= kGfxScreenLimit) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, kGfxScreenLimit - 1);
  if (flags & 1) {
    // A dashed line is every second pixel counted from the clamped start, so a line from -3 to 6
    // sets 0, 2, 4 and 6. The context's dash length plays no part here.
    for (int y = y1; y <= y2; y += 2) p->SetPixel(x, y, colour);
  } else {
    p->DrawVLine(x, y1, y2, colour);
  }
}

void GfxScreenDrawHLine(int x1, int x2, int y, GfxColour colour, int flags) {
  CEmuPainter* p = GfxGetPainter();
  if (!p) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y < 0 || y >= kGfxScreenLimit || x2 < 0 || x1 >= kGfxScreenLimit) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kGfxScreenLimit - 1);
  if (flags & 1) {
    for (int x = x1; x <= x2; x += 2) p->SetPixel(x, y, colour);
  } else {
    p->DrawHLine(x1, x2, y, colour, 0);
  }
}

void GfxScreenFillRect(int x1, int y1, int x2, int y2, GfxColour colour) {
  if (CEmuPainter* p = GfxGetPainter()) p->FillRect(x1, y1, x2, y2, colour);
}

void GfxScreenFillGradient(int x1, int y1, int x2, int y2, GfxColour colour1, GfxColour colour2, int vertical) {
  CEmuPainter* p = GfxGetPainter();
  if (!p) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kGfxScreenLimit - 1);
  y2 = std::min(y2, kGfxScreenLimit - 1);
  // The painter is given only the clamped edges, so the colour change is spread over the visible
  // rectangle.
  p->FillGradient(x1, y1, x2, y2, colour1, colour2, vertical);
}

POINT GfxSetScreenOrigin(int x, int y) {
  if (CEmuPainter* p = GfxGetPainter()) return p->SetOrigin(x, y);
  return POINT{0, 0};
}

// ---- helpers -----------------------------------------------------------------------------

int GfxClipOutcode(int x, int y, int xmin, int ymin, int xmax, int ymax) {
  // At most one vertical and one horizontal bit can be set. In a box of 0..9 both ways, the point
  // (-1, 12) gives 1 + 8 = 9.
  int code = 0;
  if (y > ymax) code |= 1;
  else if (y < ymin) code |= 2;
  if (x > xmax) code |= 4;
  else if (x < xmin) code |= 8;
  return code;
}

int GfxClipLine(int* px1, int* py1, int* px2, int* py2, int xmin, int ymin, int xmax, int ymax) {
  if (!px1 || !py1 || !px2 || !py2) return 0;
  // 64-bit working copies keep the products of two coordinate differences below from overflowing,
  // and leave the caller's values alone until the line is accepted.
  std::int64_t x1 = *px1, y1 = *py1, x2 = *px2, y2 = *py2;
  int c1 = GfxClipOutcode(*px1, *py1, xmin, ymin, xmax, ymax);
  int c2 = GfxClipOutcode(*px2, *py2, xmin, ymin, xmax, ymax);
  while (c1 | c2) {
    // A shared bit means both ends lie beyond the same edge, so no part can be inside. This test
    // also protects the divisions: once passed, the two ends differ along the axis being cut and
    // the divisor is not zero.
    if (c1 & c2) return 0;
    const int out = c1 ? c1 : c2;
    std::int64_t x, y;
    if (out & 1) {
      // Moves the outside end along the line to the edge, with the division dropping the fraction.
      // For (0,0) to (10,20) and ymax 9, x is 0 + 10 * 9 / 20 = 4, so the end becomes (4,9).
      x = x1 + (x2 - x1) * (ymax - y1) / (y2 - y1);
      y = ymax;
    } else if (out & 2) {
      x = x1 + (x2 - x1) * (ymin - y1) / (y2 - y1);
      y = ymin;
    } else if (out & 4) {
      y = y1 + (y2 - y1) * (xmax - x1) / (x2 - x1);
      x = xmax;
    } else {
      y = y1 + (y2 - y1) * (xmin - x1) / (x2 - x1);
      x = xmin;
    }
    // The codes cannot be equal here, since equal non-zero codes were rejected above, so this
    // comparison tells reliably which end was cut. Its code is worked out again because the new
    // point may still lie beyond another edge.
    if (out == c1) {
      x1 = x, y1 = y;
      c1 = GfxClipOutcode(static_cast<int>(x1), static_cast<int>(y1), xmin, ymin, xmax, ymax);
    } else {
      x2 = x, y2 = y;
      c2 = GfxClipOutcode(static_cast<int>(x2), static_cast<int>(y2), xmin, ymin, xmax, ymax);
    }
  }
  *px1 = static_cast<int>(x1), *py1 = static_cast<int>(y1);
  *px2 = static_cast<int>(x2), *py2 = static_cast<int>(y2);
  return 1;
}

// For 0..9 a length of 4 starts at 3, with three free on each side; a length of 5 starts at 2, so
// the odd spare pixel falls on the right. A run longer than the range starts before a: length 13
// gives -3 >> 1 = -2.
int GfxCentreStart(int a, int b, int length) { return (a + b - length + 1) >> 1; }

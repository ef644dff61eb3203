// Drawing contexts and the module state of the panel's drawing library. An
// off-screen context owns a pixel buffer in the panel's colour mode; the
// screen context, made by the desktop for each frame, draws into the
// painter's back buffer instead. Every operation takes the context first and
// does nothing for a null context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

class CEmuPainter;
struct GfxSurface;

struct GfxContext {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::int16_t clipLeft = 0;  // inclusive clip rectangle
  std::int16_t clipTop = 0;
  std::int16_t clipRight = 0;
  std::int16_t clipBottom = 0;
  std::int16_t originX = 0;  // added to polygon points; no operation changes it
  std::int16_t originY = 0;
  GfxColour penColour = 0;
  GfxColour backColour = 0;       // kept for callers; the primitives do not read it
  GfxColour fillColour = -1;      // -1: no fill
  GfxColour transparentKey = -1;  // key written into pictures taken from the context; -1: none
  std::uint8_t penWidth = 1;
  std::uint8_t dashed = 0;
  std::uint8_t dashLength = 0;
  std::uint8_t rasterOp = 0;  // 0 copy, 1 AND, 2 OR, 3 NOT, 4 XOR (pictures and blits)
  std::uint8_t bitsPerPixel = 16;
  std::int16_t font = 0;  // system font number 0..43 of GfxDrawText
  std::uint16_t contextFlag = 1;
  void* screenOwner = nullptr;  // the owning view of the screen context; null off-screen
  std::uint8_t* pixels = nullptr;
  // A context may hold only part of its width x height: the buffer is the
  // heldWidth x heldHeight block at heldLeft, heldTop. Drawing takes the
  // context's own coordinates and keeps what lands in the held part; a
  // held width of 0 means the buffer holds the whole context.
  std::int32_t heldLeft = 0;
  std::int32_t heldTop = 0;
  std::uint16_t heldWidth = 0;
  std::uint16_t heldHeight = 0;
};

// ---- module lifecycle and memory ----
CEmuPainter* GfxCreatePainter();
void GfxDestroyPainter();
CEmuPainter* GfxGetPainter();
// Creates the surface of the colour mode and the four scratch pictures.
// 1 on success or when already initialised; 0 when a colour count has no
// frame-buffer format or an allocation fails (nothing is left allocated).
int GfxInit(int colourCount);
void GfxShutdown();
void* GfxAlloc(std::size_t bytes);
void GfxFree(void* block);

// ---- contexts and state ----
GfxContext* GfxCreateContext(int width, int height);
// The context a view draws a frame through, into the painter's back buffer: no
// buffer of its own. Null without an owner.
GfxContext* GfxCreateScreenContext(int width, int height, void* owner);
// A width x height context whose buffer holds only the part of it inside
// `part` (its left edge taken back to an even column), clipped to that part:
// drawing costs what lies there, and there every pixel is the one a whole
// context would get. Null when the part holds no pixel of the context.
GfxContext* GfxCreatePartContext(int width, int height, const RECT& part);
// The part of the context its buffer holds (the whole context for most).
RECT GfxHeldRect(const GfxContext* ctx);
// Where `ctx` can still change: its clip within the part it holds.
RECT GfxDrawableRect(const GfxContext* ctx);
// The part of a w x h context laid at x, y of `target` whose pixels can land
// where the target can still change; false when none can.
bool GfxPartLandingOn(const GfxContext* target, int x, int y, int w, int h, RECT* part);
int GfxDestroyContext(GfxContext* ctx);
int GfxClearContext(GfxContext* ctx, GfxColour colour);
void GfxSetClip(GfxContext* ctx, int left, int top, int right, int bottom);
void GfxGetClip(const GfxContext* ctx, int* left, int* top, int* right, int* bottom);
GfxColour GfxSetPenColour(GfxContext* ctx, GfxColour colour);
void GfxSetBackColour(GfxContext* ctx, GfxColour colour);
void GfxSetFillColour(GfxContext* ctx, GfxColour colour);
void GfxSetTransparentColour(GfxContext* ctx, GfxColour colour);
void GfxSetLineWidth(GfxContext* ctx, int width);
void GfxSetDashed(GfxContext* ctx, int flag);
void GfxSetDashLength(GfxContext* ctx, int length);
void GfxSetFont(GfxContext* ctx, int font);
int GfxGetRasterOp(const GfxContext* ctx);
int GfxSetRasterOp(GfxContext* ctx, int op);
void GfxSetContextFlag(GfxContext* ctx, int value);

// True for the screen context, whose drawing goes to the painter.
inline bool GfxIsScreenContext(const GfxContext* ctx) { return ctx && ctx->screenOwner != nullptr; }
// The off-screen road: the module surface attached to the context's buffer,
// or null when there is no surface (before GfxInit) or no context.
GfxSurface* GfxAttachContext(GfxContext* ctx);

// ---- pixel and run primitives (clip inclusive, context pixels) ----
void GfxDrawPixel(GfxContext* ctx, int x, int y);
void GfxPutPixel(GfxContext* ctx, int x, int y);
void GfxDrawHRun(GfxContext* ctx, int x1, int x2, int y);
void GfxDrawVRun(GfxContext* ctx, int x, int y1, int y2);
void GfxFillRect(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour);

// ---- screen primitives (the painter's back buffer) ----
void GfxScreenSetPixel(int x, int y, GfxColour colour);
void GfxScreenDrawVLineSolid(int x, int y1, int y2, GfxColour colour);
void GfxScreenDrawVLine(int x, int y1, int y2, GfxColour colour, int flags);
void GfxScreenDrawHLine(int x1, int x2, int y, GfxColour colour, int flags);
void GfxScreenFillRect(int x1, int y1, int x2, int y2, GfxColour colour);
void GfxScreenFillGradient(int x1, int y1, int x2, int y2, GfxColour colour1, GfxColour colour2, int vertical);
POINT GfxSetScreenOrigin(int x, int y);

// ---- helpers ----
// Cohen-Sutherland region code: 1 below (y > ymax), 2 above, 4 right, 8 left.
int GfxClipOutcode(int x, int y, int xmin, int ymin, int xmax, int ymax);
// Clips a segment; 1 and the clipped ends when some part is inside, 0 and
// the ends unchanged otherwise.
int GfxClipLine(int* x1, int* y1, int* x2, int* y2, int xmin, int ymin, int xmax, int ymax);
// Start of a run of `length` centred in a..b.
int GfxCentreStart(int a, int b, int length);

// ---- ownership ----
struct GfxContextDeleter {
  void operator()(GfxContext* ctx) const { GfxDestroyContext(ctx); }
};
// The owner of an off-screen context: every context made outside this file
// is held by one, so it goes on every path.
using GfxContextHandle = std::unique_ptr<GfxContext, GfxContextDeleter>;
// GfxCreateContext under an owner (null where it gives null).
inline GfxContextHandle GfxMakeContext(int width, int height) {
  return GfxContextHandle(GfxCreateContext(width, height));
}

// A temporary context, destroyed when the scope ends; null (no context) for
// an empty size or when the allocation fails.
class GfxScopedContext : public GfxContextHandle {
 public:
  GfxScopedContext(int width, int height)
      : GfxContextHandle(width > 0 && height > 0 ? GfxCreateContext(width, height) : nullptr) {}
  // A screen context of `owner` (see GfxCreateScreenContext).
  GfxScopedContext(int width, int height, void* owner)
      : GfxContextHandle(width > 0 && height > 0 ? GfxCreateScreenContext(width, height, owner) : nullptr) {}
  // Holding only `part` (see GfxCreatePartContext).
  GfxScopedContext(int width, int height, const RECT& part)
      : GfxContextHandle(width > 0 && height > 0 ? GfxCreatePartContext(width, height, part) : nullptr) {}
};

// A drawing context of its own for one paint, cleared to the transparent
// key with the key transparent; null (every drawing call then does nothing)
// for a zero size or when memory runs out.
class GfxScratchContext : public GfxScopedContext {
 public:
  GfxScratchContext(int width, int height);
  // Holding only the part that can land where `target` can still change
  // when the scratch is laid at x, y of it; null when no part can.
  GfxScratchContext(int width, int height, const GfxContext* target, int x, int y);
};

// Keeps the pen colour, pen width, fill colour and dash of a context and
// puts them back when the scope ends, so a drawing that sets them for its
// own use leaves the caller's as they were.
class GfxSavedPen {
 public:
  explicit GfxSavedPen(GfxContext* ctx)
      : ctx_(ctx), pen_(ctx->penColour), fill_(ctx->fillColour), width_(ctx->penWidth), dashed_(ctx->dashed) {}
  ~GfxSavedPen() {
    ctx_->penColour = pen_;
    ctx_->fillColour = fill_;
    ctx_->penWidth = width_;
    ctx_->dashed = dashed_;
  }
  GfxSavedPen(const GfxSavedPen&) = delete;
  GfxSavedPen& operator=(const GfxSavedPen&) = delete;

 private:
  GfxContext* ctx_;
  GfxColour pen_, fill_;
  std::uint8_t width_, dashed_;
};

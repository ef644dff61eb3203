/*
 * Draws, cuts, captures, inverts and rotates pictures, which are a short header followed by packed
 * rows. Drawing starts in GfxDrawPicture, which converts a picture of another depth, and goes on
 * to GfxBlitPicture, which clips it; from there it reaches either the context's surface or,
 * through GfxScreenDrawPicture, the painter. Header byte 4 holds the bits per pixel, byte 5 the
 * keyed flag and bytes 10 and 11 the key. Most of the work needs the module's surface and scratch
 * pictures, so initialisation must come first; without them the functions draw nothing.
 */
#include "vistell/gfx/gfx_picture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/gfx_surface.h"

namespace {

// The slots are kept apart because calls nest: 1 holds a converted picture and 2 a copied area,
// both of which may then be cut into 0 for the screen, and that may be cut again into 3. A
// function that used its caller's slot would overwrite the picture it is reading.
GfxPicture* Scratch(int i) { return g_GfxScratch[i]; }

// The scratch pictures hold at most 1024 x 1024 pixels: a rectangle bound for
// one is cut to that, so no caller can make it overflow.
void LimitToScratch(int x1, int y1, int* x2, int* y2) {
  *x2 = std::min(*x2, x1 + kGfxScreenLimit - 1);
  *y2 = std::min(*y2, y1 + kGfxScreenLimit - 1);
}

// Surface descriptions of the current colour mode over two buffers.
bool ModeSurface(GfxSurface* s, int w, int h, std::uint8_t* pixels) {
  // On false the description is left unset and must not be used. On true it only points at the
  // caller's pixels, which must outlive it.
  if (!g_GfxSurface) return false;
  GfxInitSurface(g_GfxSurface->colourCount, s);
  GfxAttachSurface(s, w, h, pixels);
  return true;
}

// A description of the current colour mode over a context's own buffer,
// with the part of the context the buffer holds.
bool ContextSurface(GfxSurface* s, const GfxContext* ctx) {
  if (!g_GfxSurface) return false;
  GfxInitSurface(g_GfxSurface->colourCount, s);
  // The buffer may hold just a part of the context. Attaching it with that part's position lets
  // callers go on using whole-context coordinates.
  const RECT held = GfxHeldRect(ctx);
  GfxAttachSurfacePart(s, ctx->width, ctx->height, ctx->pixels, held.left, held.top, held.right - held.left + 1,
                       held.bottom - held.top + 1);
  return true;
}

// The largest size in bytes for which scratch 1 takes a converted picture; anything larger gets
// its own allocation. At 65536 colours it is 1024 * 1024 * 2 = 0x200000.
int ConvertedSizeLimit(int colourCount) {
  switch (colourCount) {
    case 4: return 0x40000;
    case 16: case 256: return 0x80000;
    case 65536: return 0x200000;
    default: return 0;
  }
}

int ColourCountOfBits(int bits) {
  switch (bits) {
    case 4: return 16;
    case 8: return 256;
    case 16: return 65536;
    default: return 0;
  }
}

// Picture pixel access by format, for rotation.
int PixelBytesNumerator(int format) { return format == 16 ? 2 : format == 8 ? 1 : 0; }
// The row offset is worked out in 64 bits. At 4 bits the even pixel is the high half of its byte:
// x 5 is the low half of byte 2.
std::uint32_t GetPix(const std::uint8_t* rows, int format, std::int64_t rowBytes, int x, int y) {
  const std::uint8_t* r = rows + rowBytes * y;
  if (format == 16) return platform::LoadU16LE(r + 2 * x);
  if (format == 8) return r[x];
  return (x & 1) ? (r[x / 2] & 0x0F) : (r[x / 2] >> 4);
}
void PutPix(std::uint8_t* rows, int format, std::int64_t rowBytes, int x, int y, std::uint32_t v) {
  std::uint8_t* r = rows + rowBytes * y;
  if (format == 16) {
    platform::StoreU16LE(r + 2 * x, static_cast<std::uint16_t>(v));
  } else if (format == 8) {
    r[x] = static_cast<std::uint8_t>(v);
  } else {
    std::uint8_t& b = r[x / 2];
    // Two pixels share the byte, so the neighbour's half is read and kept.
    b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<std::uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
  }
}

}  // namespace

// Both corners are inclusive and the header is counted: 0, 0 to 4, 2 at 16 bits is 30 bytes of
// rows plus the header. The depth is that of the painter's mode, not of any context. An inverted
// rectangle gives 0.
std::int64_t GfxGetPictureBytes(int x1, int y1, int x2, int y2) {
  CEmuPainter* p = GfxGetPainter();
  if (!p || x2 < x1 || y2 < y1) return 0;
  return p->GetBufferSize(x2 - x1 + 1, y2 - y1 + 1) + kGfxPictureHeaderBytes;
}

// Returns 0 only for a null argument. Later exits give 1 even when nothing could be drawn, so the
// result does not prove that pixels changed.
int GfxDrawPicture(GfxContext* ctx, int x, int y, const GfxPicture* picture) {
  if (!ctx || !picture) return 0;
  const int format = GfxGetPictureFormat(picture);
  const int w = GfxGetPictureWidth(picture), h = GfxGetPictureHeight(picture);
  if (format == ctx->bitsPerPixel) {
    GfxBlitPicture(ctx, 0, 0, w - 1, h - 1, x, y, picture, w, h);
    return 1;
  }
  // Only the 1-, 2-, 4- and 8-bit formats convert; a 16- or 24-bit picture in a
  // context of another depth, or an unknown format, is not drawn.
  if (format != 1 && format != 2 && format != 4 && format != 8) return 1;
  const int colourCount = ColourCountOfBits(ctx->bitsPerPixel);
  if (!colourCount) return 1;
  // The ends are inclusive, so passing w and h measures one column and one row more than the
  // conversion writes.
  const std::int64_t needed = GfxGetPictureBytes(0, 0, w, h);
  GfxPicture* converted = nullptr;
  bool temporary = false;
  if (needed > ConvertedSizeLimit(colourCount) || !Scratch(1)) {
    converted = static_cast<GfxPicture*>(GfxAlloc(static_cast<std::size_t>(needed) + kGfxPictureHeaderBytes));
    if (!converted) return 1;
    temporary = true;
  } else {
    converted = Scratch(1);
  }
  // The header is filled in only after the rows have been converted; if that fails, nothing is
  // drawn but a temporary picture is still freed.
  if (GfxConvertPictureToMode(colourCount, GfxPictureRows(converted), GfxPictureRows(picture), format, w, h)) {
    GfxSetPictureSize(converted, w, h);
    converted[4] = ctx->bitsPerPixel;
    converted[5] = 0;  // a converted picture is drawn opaque
    GfxBlitPicture(ctx, 0, 0, w - 1, h - 1, x, y, converted, w, h);
  }
  if (temporary) GfxFree(converted);
  return 1;
}

// The source rectangle is inclusive, x and y are where its first pixel goes, and pw and ph give
// the size of the whole picture, from which the row length follows.
void GfxBlitPicture(GfxContext* ctx, int sx1, int sy1, int sx2, int sy2, int x, int y, const GfxPicture* picture,
                    int pw, int ph) {
  if (!ctx || !picture || pw <= 0 || ph <= 0) return;
  if (sx2 >= pw) sx2 = pw - 1;
  if (sy2 >= ph) sy2 = ph - 1;
  if (x > ctx->clipRight || x + pw - 1 < ctx->clipLeft || y > ctx->clipBottom || y + ph - 1 < ctx->clipTop) return;
  // The starting point is kept because x and y move below, while the overhang at the far edges is
  // measured from where the picture began.
  const int x0 = x, y0 = y;
  // An 8-pixel picture at x 7 with the clip starting at 10 loses its first three columns: the
  // source starts at 3 and x becomes 10.
  if (x < ctx->clipLeft) sx1 += ctx->clipLeft - x, x = ctx->clipLeft;
  if (y < ctx->clipTop) sy1 += ctx->clipTop - y, y = ctx->clipTop;
  // Whole picture at x0 100, 8 wide, clip ending at 104: it would reach 107, so the last source
  // column drops by 3, from 7 to 4.
  if (x0 + pw - 1 > ctx->clipRight) sx2 -= x0 + pw - 1 - ctx->clipRight;
  if (y0 + ph - 1 > ctx->clipBottom) sy2 -= y0 + ph - 1 - ctx->clipBottom;
  if (sx2 < sx1 || sy2 < sy1) return;
  if (GfxIsScreenContext(ctx)) {
    if (!Scratch(0)) return;
    LimitToScratch(sx1, sy1, &sx2, &sy2);
    // The painter draws whole pictures, so the visible part is first cut out. The box passed next
    // has exactly the cut's size, so no centring shifts it.
    GfxCutPicture(sx1, sy1, sx2, sy2, picture, Scratch(0));
    GfxScreenDrawPicture(x, y, x + sx2 - sx1, y + sy2 - sy1, Scratch(0));
    return;
  }
  // Null while the module has no surface, which is why off-screen drawing before initialisation
  // leaves the buffer untouched.
  GfxSurface* dst = GfxAttachContext(ctx);
  GfxSurface src;
  if (!dst || !ModeSurface(&src, pw, ph, const_cast<std::uint8_t*>(GfxPictureRows(picture)))) return;
  const int w = sx2 - sx1 + 1, h = sy2 - sy1 + 1;
  if (GfxPictureIsKeyed(picture))
    GfxSurfaceKeyBlit(dst, x, y, w, h, &src, sx1, sy1, ctx->rasterOp, GfxGetPictureKey(picture));
  else
    GfxSurfaceBlit(dst, x, y, w, h, &src, sx1, sy1, ctx->rasterOp);
}

// Both pictures are read in the current colour mode, so the source must already have that depth.
// Corners may come in any order and are cut to the source; if nothing remains, the target is not
// written at all and keeps its former header and rows.
void GfxCutPicture(int x1, int y1, int x2, int y2, const GfxPicture* source, GfxPicture* target) {
  if (!source || !target || !g_GfxSurface) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const int pw = GfxGetPictureWidth(source), ph = GfxGetPictureHeight(source);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, pw - 1);
  y2 = std::min(y2, ph - 1);
  if (x2 < x1 || y2 < y1) return;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  GfxSetPictureSize(target, w, h);
  // Depth, keyed flag and key go along, so the cut piece is drawn with the same pixels left out as
  // the whole.
  target[4] = source[4];
  target[5] = source[5];
  target[10] = source[10];
  target[11] = source[11];
  GfxSurface src, dst;
  ModeSurface(&src, pw, ph, const_cast<std::uint8_t*>(GfxPictureRows(source)));
  ModeSurface(&dst, w, h, GfxPictureRows(target));
  GfxSurfaceBlit(&dst, 0, 0, w, h, &src, x1, y1, 0);
}

// Places the picture in the middle of an inclusive box; it is never stretched, and one too large
// is cut.
void GfxScreenDrawPicture(int x1, int y1, int x2, int y2, const GfxPicture* picture) {
  CEmuPainter* painter = GfxGetPainter();
  if (!painter || !picture) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x1 >= kGfxScreenLimit || y1 >= kGfxScreenLimit) return;
  auto clamp = [](int v) { return std::clamp(v, 0, kGfxScreenLimit - 1); };
  // Clamping shortens the box, and the picture is then fitted to what is left: a box from 1000 to
  // 1100 becomes 1000 to 1023, 24 wide.
  x1 = clamp(x1), y1 = clamp(y1), x2 = clamp(x2), y2 = clamp(y2);
  const int boxW = x2 - x1 + 1, boxH = y2 - y1 + 1;
  int pw = GfxGetPictureWidth(picture), ph = GfxGetPictureHeight(picture);
  // A picture larger than the box in either direction is cut to the box from
  // its top-left, so the keyed copy (which fits the whole bitmap into the
  // box) shows the same pixels as the opaque one instead of squeezing them.
  if (pw > boxW || ph > boxH) {
    if (!Scratch(3)) return;
    GfxCutPicture(0, 0, boxW - 1, boxH - 1, picture, Scratch(3));
    picture = Scratch(3);
    // The picture is now the cut one, so its size must be read again before centring.
    pw = GfxGetPictureWidth(picture);
    ph = GfxGetPictureHeight(picture);
  }
  // An 8-wide picture in a 20-wide box starts (20 - 8) / 2 = 6 pixels in.
  const int left = x1 + (pw < boxW ? (boxW - pw) / 2 : 0);
  const int top = y1 + (ph < boxH ? (boxH - ph) / 2 : 0);
  if (GfxPictureIsKeyed(picture))
    painter->DrawImageKeyed(left, top, pw, ph, picture, GfxGetPictureKey(picture));
  else
    painter->DrawImage(left, top, pw, ph, picture);
}

// Copies a part of a context, or of the screen for a screen context, into a picture the caller has
// made large enough for the header and rows. An area with no pixel inside the context leaves the
// target as it was.
void GfxGetPicture(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxPicture* target) {
  if (!target || !ctx || !g_GfxSurface) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  x2 = std::min(x2, ctx->width - 1);
  y2 = std::min(y2, ctx->height - 1);
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0) return;
  if (GfxIsScreenContext(ctx)) {
    if (CEmuPainter* p = GfxGetPainter())
      p->CaptureRect(x1, y1, std::min(x2, kGfxScreenLimit - 1), std::min(y2, kGfxScreenLimit - 1),
                     GfxPictureRows(target));
  } else {
    GfxSurface* src = GfxAttachContext(ctx);
    GfxSurface dst;
    ModeSurface(&dst, w, h, GfxPictureRows(target));
    GfxSurfaceBlit(&dst, 0, 0, w, h, src, x1, y1, 0);
  }
  GfxSetPictureSize(target, w, h);
  target[4] = ctx->bitsPerPixel;
  // A key of -1 means the context has none and the picture is opaque. Otherwise a 16-bit key fills
  // bytes 10 and 11, low byte first, and a narrower one goes into byte 11.
  if (ctx->transparentKey == -1) {
    target[5] = 0;
    target[10] = 0;
    target[11] = 0;
  } else {
    target[5] = 1;
    if (ctx->bitsPerPixel == 16) {
      platform::StoreU16LE(target + 10, static_cast<std::uint16_t>(ctx->transparentKey));
    } else {
      target[11] = static_cast<std::uint8_t>(ctx->transparentKey);
    }
  }
}

void GfxCopyContextToScreen(GfxContext* ctx, int x1, int y1, int x2, int y2, int x, int y) {
  if (!ctx || !Scratch(0)) return;
  // The limit counts from the start GfxGetPicture will really use: with x1 at -10 the capture
  // begins at 0, so x2 may reach 1023.
  LimitToScratch(std::max(x1, 0), std::max(y1, 0), &x2, &y2);
  GfxGetPicture(ctx, x1, y1, x2, y2, Scratch(0));
  GfxScreenDrawPicture(x, y, x + x2 - x1, y + y2 - y1, Scratch(0));
}

// Goes through scratch 2, so the source is fully read before the target is written, which keeps
// overlapping copies within one context correct.
void GfxCopyContextArea(GfxContext* target, int x, int y, int width, int height, GfxContext* source, int sx, int sy,
                        int rop) {
  if (!target || !source || !Scratch(2)) return;
  if (sx + width > source->width) width = source->width - sx - 1;
  if (sy + height > source->height) height = source->height - sy - 1;
  width = std::min(width, kGfxScreenLimit);
  height = std::min(height, kGfxScreenLimit);
  if (width <= 0 || height <= 0) return;
  // Into a context, only the pixels the source holds and the target can
  // still change are copied: the same pixels there, at the cost of that part.
  if (!GfxIsScreenContext(target) && sx >= 0 && sy >= 0) {
    const RECT held = GfxHeldRect(source), drawable = GfxDrawableRect(target);
    // The target's limits are moved into source coordinates by subtracting x and adding sx. With
    // sx 10 going to x 100 and a drawable area starting at 105, the first useful source column is
    // 15.
    const int left = std::max({sx, static_cast<int>(held.left), static_cast<int>(drawable.left) - x + sx});
    const int top = std::max({sy, static_cast<int>(held.top), static_cast<int>(drawable.top) - y + sy});
    const int right = std::min({sx + width - 1, static_cast<int>(held.right), static_cast<int>(drawable.right) - x + sx});
    const int bottom =
        std::min({sy + height - 1, static_cast<int>(held.bottom), static_cast<int>(drawable.bottom) - y + sy});
    if (left > right || top > bottom) return;
    // The target moves by as much as the source start does, here 100 to 105 for 10 to 15. This
    // must happen before sx and sy are overwritten, since they are the old values in the
    // difference.
    x += left - sx, y += top - sy;
    sx = left, sy = top;
    width = right - left + 1, height = bottom - top + 1;
  }
  // The target's own raster op is put back at the end, so an early return added between here and
  // there would leave the wrong one set.
  const int previous = GfxSetRasterOp(target, rop);
  GfxGetPicture(source, sx, sy, sx + width - 1, sy + height - 1, Scratch(2));
  if (GfxIsScreenContext(target)) {
    GfxScreenDrawPicture(x, y, x + width, y + height, Scratch(2));
  } else {
    // The picture's own size: the rectangle may have been cut to the source.
    const int pw = GfxGetPictureWidth(Scratch(2)), ph = GfxGetPictureHeight(Scratch(2));
    GfxBlitPicture(target, 0, 0, width, height, x, y, Scratch(2), pw, ph);
  }
  GfxSetRasterOp(target, previous);
}

// Copies directly from buffer to buffer without a scratch picture, so its size is not held to the
// scratch limit. It cuts to both contexts but does not look at the target's clip. The result is 0
// for a null context or a module without a surface, and 1 otherwise, even if nothing overlapped.
int GfxBlitContext(GfxContext* target, int x, int y, GfxContext* source, int sx1, int sy1, int sx2, int sy2, int rop) {
  if (!target || !source || !g_GfxSurface) return 0;
  if (x >= target->width || y >= target->height) return 1;
  // Pixels left of the target are skipped in the source too: x -3 moves the source start 3 to the
  // right and x to 0.
  if (x < 0) sx1 -= x, x = 0;
  if (y < 0) sy1 -= y, y = 0;
  if (sx2 < sx1 || sy2 < sy1 || sx1 < 0 || sy1 < 0 || sx1 >= source->width || sy1 >= source->height) return 1;
  sx2 = std::min(sx2, source->width - 1);
  sy2 = std::min(sy2, source->height - 1);
  // No more columns than fit after x: at x 90 in a target 100 wide, at most ten.
  sx2 = std::min(sx2, sx1 + (target->width - x) - 1);
  sy2 = std::min(sy2, sy1 + (target->height - y) - 1);
  GfxSurface src, dst;
  ContextSurface(&src, source);
  ContextSurface(&dst, target);
  GfxSurfaceBlit(&dst, x, y, sx2 - sx1 + 1, sy2 - sy1 + 1, &src, sx1, sy1, rop);
  return 1;
}

// Captures the area, changes the copy and draws it back, so the result follows the context's clip.
// The copy is allocated to measure, since the area may be larger than a scratch picture.
void GfxXorRegion(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour) {
  if (!ctx) return;
  const std::int64_t bytes = GfxGetPictureBytes(x1, y1, x2, y2);
  if (bytes <= 0) return;
  auto* picture = static_cast<GfxPicture*>(GfxAlloc(static_cast<std::size_t>(bytes)));
  if (!picture) return;
  GfxGetPicture(ctx, x1, y1, x2, y2, picture);
  GfxXorPicture(picture, colour);
  GfxDrawPicture(ctx, x1, y1, picture);
  GfxFree(picture);
}

// Works on the rows in place and reads them in the painter's colour mode. A result equal to the
// transparent key is replaced by another colour, so applying the same colour twice need not bring
// those pixels back.
void GfxXorPicture(GfxPicture* picture, GfxColour colour) {
  CEmuPainter* p = GfxGetPainter();
  if (!picture || !p) return;
  // The painter's colour count is the model's, set from the model database
  // when the project loads.
  const int count = p->GetColourMode();
  const std::int64_t bytes = GfxGetPictureDataBytes(picture);
  std::uint8_t* rows = GfxPictureRows(picture);
  const GfxColour key = g_GfxTransparentKey;
  if (count == 16) {
    // Two pixels share a byte, so the colour is put in both halves: 5 * 17 = 0x55.
    const int mask = (colour & 0x0F) * 17;
    for (std::int64_t i = 0; i < bytes; ++i) {
      int b = rows[i] ^ mask;
      // Each half is checked on its own, and one that became the key is set to 0.
      if ((b & 0x0F) == key) b &= 0xF0;
      if ((b >> 4) == key) b &= 0x0F;
      rows[i] = static_cast<std::uint8_t>(b);
    }
  } else if (count == 256) {
    for (std::int64_t i = 0; i < bytes; ++i) {
      const int b = (rows[i] ^ colour) & 0xFF;
      rows[i] = static_cast<std::uint8_t>(b == key ? 96 : b);
    }
  } else {
    // Steps by whole pixels; an odd byte at the end is left alone.
    for (std::int64_t i = 0; i + 1 < bytes; i += 2) {
      const int v = (platform::LoadU16LE(rows + i) ^ colour) & 0xFFFF;
      platform::StoreU16LE(rows + i, static_cast<std::uint16_t>(v == key ? 64 : v));
    }
  }
}

// Turns a bitmap file in memory into a 16-bit picture. All checks come before the first write, so
// on a result of 0 the target is unchanged.
int GfxBmpToPicture(const std::uint8_t* image, std::size_t imageBytes, GfxPicture* target, std::size_t targetBytes) {
  if (!image || !target) return 0;
  platform::ByteReader in(image, imageBytes);
  // Width and height follow the 14-byte file header and the 4-byte size field of the info header.
  in.Seek(18);
  const std::uint32_t width32 = in.U32LE();
  const std::uint32_t height32 = in.U32LE();
  in.Skip(2);  // planes
  const std::uint16_t bits = in.U16LE();
  const std::uint32_t compression = in.U32LE();
  if (!in.ok() || imageBytes < 54) return 0;
  // Pictures in the banks are 16 bits a pixel, stored plainly or with the
  // three bit-field masks; the rows are copied as they are, so any other
  // depth or a compressed image would give a picture of garbage.
  if (bits != 16 || (compression != 0 && compression != 3)) return 0;
  // The two headers take 14 + 40 = 54 bytes; three 4-byte masks, when there are any, move the
  // pixels to 66.
  const std::size_t dataStart = compression == 3 ? 66 : 54;
  const std::uint32_t w = width32 & 0xFFFF, h = height32 & 0xFFFF;
  // The size fields are 32-bit: a width or height past the picture's 16 bits (a
  // top-down image's negative height too) is refused, not cut.
  if (width32 > 0xFFFF || height32 > 0xFFFF) return 0;
  // Bitmap rows are padded to four bytes, picture rows are not: 3 pixels take 6 bytes here but (48
  // + 31) / 32 * 4 = 8 in the file.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(bits) * w + 31) / 32) * 4;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(bits / 8) * w;
  // The start is compared first because these numbers are unsigned: a file shorter than the start
  // would make the subtraction wrap to a huge value.
  if (dataStart > imageBytes || stride * h > imageBytes - dataStart) return 0;
  if (targetBytes < kGfxPictureHeaderBytes || rowBytes * h > targetBytes - kGfxPictureHeaderBytes) return 0;
  GfxSetPictureSize(target, static_cast<int>(w), static_cast<int>(h));
  target[4] = 16;
  std::uint8_t* rows = GfxPictureRows(target);
  // The file stores the bottom row first, so of three rows the picture's row 0 comes from file row
  // 2.
  for (std::uint32_t r = 0; r < h; ++r)
    std::memcpy(rows + rowBytes * r, image + dataStart + stride * (h - 1 - r), static_cast<std::size_t>(rowBytes));
  return 1;
}

// The uncovered corners are filled with the global transparent key, but flag and key are the
// picture's own: the corners vanish only if the picture is keyed with that same value.
void GfxDrawPictureRotated(GfxContext* ctx, int x, int y, int, int, const GfxPicture* picture, int degrees) {
  if (!ctx || !picture) return;
  GfxPicture* rotated = GfxRotatePicture(picture, degrees, g_GfxTransparentKey);
  if (!rotated) return;
  GfxDrawPicture(ctx, x, y, rotated);
  GfxFree(rotated);
}

namespace {

// Quarter turns get exact values. A sine that is only nearly 0 would leave coordinates just short
// of a whole number, and truncating them would pick the neighbouring pixel.
void ExactSineCosine(int degrees, double* s, double* c) {
  // Brings any angle into 0 to 359, so -90 is handled as 270.
  switch (((degrees % 360) + 360) % 360) {
    case 0: *s = 0, *c = 1; return;
    case 90: *s = 1, *c = 0; return;
    case 180: *s = 0, *c = -1; return;
    case 270: *s = -1, *c = 0; return;
    default: {
      // The arc cosine of 0 is a right angle in radians; a 90th of it is one degree.
      const float a = static_cast<float>(((degrees % 360) + 360) % 360) *
                      (static_cast<float>(std::acos(0.0)) / 90.0f);
      *s = std::sin(a);
      *c = std::cos(a);
    }
  }
}

}  // namespace

namespace {

// A w x h picture's box turned by the angle, about its own corner; false with
// no pixel or too large for a picture.
bool TurnedBox(int w, int h, int degrees, RECT* turned) {
  if (w <= 0 || h <= 0) return false;
  RECT bounds{0, 0, w - 1, h - 1};
  // The box is inclusive and may start below 0. A 4 x 2 picture turned by 90 covers -1 to 0 across
  // and 0 to 3 down, so it becomes 2 x 4.
  GfxRotateRect(&bounds, turned, 0.0f, 0.0f, degrees);
  const std::int64_t W = static_cast<std::int64_t>(turned->right) - turned->left + 1;
  const std::int64_t H = static_cast<std::int64_t>(turned->bottom) - turned->top + 1;
  // A picture header has 16 bits for each side.
  return W > 0 && H > 0 && W <= 0xFFFF && H <= 0xFFFF;
}

// The window cut to the turned picture (0, 0 its top-left); false if empty.
bool WindowInTurned(const RECT& turned, const RECT& window, RECT* out) {
  out->left = std::max<LONG>(window.left, 0);
  out->top = std::max<LONG>(window.top, 0);
  // The turned box has its own offset, the window does not: its last column is the width less one,
  // right - left.
  out->right = std::min<LONG>(window.right, turned.right - turned.left);
  out->bottom = std::min<LONG>(window.bottom, turned.bottom - turned.top);
  return out->left <= out->right && out->top <= out->bottom;
}

}  // namespace

// The sizes are written only when the result is true.
bool GfxTurnedPictureSize(int w, int h, int degrees, int* turnedWidth, int* turnedHeight) {
  RECT turned{};
  if (!TurnedBox(w, h, degrees, &turned)) return false;
  *turnedWidth = turned.right - turned.left + 1;
  *turnedHeight = turned.bottom - turned.top + 1;
  return true;
}

// Finds which source pixels a window of the turned picture needs, so that a caller can supply just
// that part to GfxRotatePictureWindow. The source box is inclusive and written only on success.
bool GfxRotatedSourceBox(int w, int h, int degrees, const RECT& window, RECT* source) {
  RECT turned{}, win{};
  if (!source || !TurnedBox(w, h, degrees, &turned) || !WindowInTurned(turned, window, &win)) return false;
  double s, c;
  ExactSineCosine(degrees, &s, &c);
  // Each source coordinate is a truncated sum of a column and a row term,
  // each rounded on its own and monotone along the window's edges, so its
  // extremes over the window lie at the window's corners.
  std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (const LONG i : {win.top + turned.top, win.bottom + turned.top}) {
    for (const LONG j : {win.left + turned.left, win.right + turned.left}) {
      // The same formula and truncation as in GfxRotatePictureWindow. They must stay alike, or the
      // box could miss a pixel the rotation asks for.
      const auto sx = static_cast<std::int64_t>(j * c + i * s);
      const auto sy = static_cast<std::int64_t>(i * c - j * s);
      minX = std::min(minX, sx), maxX = std::max(maxX, sx);
      minY = std::min(minY, sy), maxY = std::max(maxY, sy);
    }
  }
  minX = std::max<std::int64_t>(minX, 0), minY = std::max<std::int64_t>(minY, 0);
  maxX = std::min<std::int64_t>(maxX, w - 1), maxY = std::min<std::int64_t>(maxY, h - 1);
  // The window shows nothing but uncovered corners, so no source pixel is needed.
  if (minX > maxX || minY > maxY) return false;
  *source = RECT{static_cast<LONG>(minX), static_cast<LONG>(minY), static_cast<LONG>(maxX), static_cast<LONG>(maxY)};
  return true;
}

// Returns a newly allocated picture the caller must release with GfxFree, or null. The turn is
// computed for the whole w x h picture, while the part supplies only the pixels from partX, partY
// on; the output covers only the window.
GfxPicture* GfxRotatePictureWindow(const GfxPicture* part, int partX, int partY, int w, int h, int degrees,
                                   const RECT& window, GfxColour cornerColour) {
  if (!part) return nullptr;
  // The panel turns rows as 16-bit pixels; 8- and 4-bit pictures are turned
  // at their own pixel size, so their rows are never read past the end.
  const int format = part[4];
  if (format != 16 && format != 8 && format != 4) return nullptr;
  const int pw = GfxGetPictureWidth(part), ph = GfxGetPictureHeight(part);
  RECT turned{}, win{};
  if (pw == 0 || ph == 0 || !TurnedBox(w, h, degrees, &turned) || !WindowInTurned(turned, window, &win))
    return nullptr;
  const std::int64_t W = std::int64_t{win.right} - win.left + 1, H = std::int64_t{win.bottom} - win.top + 1;
  // At 4 bits an odd width still needs its last half byte: 5 pixels take 3 bytes.
  const std::int64_t rowBytes = format == 4 ? (W + 1) / 2 : W * PixelBytesNumerator(format);
  auto* out = static_cast<GfxPicture*>(GfxAlloc(static_cast<std::size_t>(rowBytes * H + kGfxPictureHeaderBytes)));
  if (!out) return nullptr;
  std::uint8_t* rows = GfxPictureRows(out);
  const std::int64_t srcRowBytes = GfxPictureRowBytes(format, pw);
  const std::uint8_t* src = GfxPictureRows(part);
  // The whole output gets the corner colour first, since the loop below skips every pixel that has
  // no source.
  for (std::int64_t i = 0; i < H; ++i)
    for (std::int64_t j = 0; j < W; ++j)
      PutPix(rows, format, rowBytes, static_cast<int>(j), static_cast<int>(i), static_cast<std::uint32_t>(cornerColour));
  double s, c;
  ExactSineCosine(degrees, &s, &c);
  // Turned pixel j, i takes the source pixel its turn back lands on; outside
  // the whole picture, or the part at hand, the corner colour stays.
  for (int i = win.top + turned.top; i <= win.bottom + turned.top; ++i) {
    // Going through the output pixels and looking back leaves no holes. For the 4 x 2 picture at
    // 90 degrees, the first pixel is i 0, j -1, which takes source 0, 1: the bottom-left corner
    // moves to the top left.
    for (int j = win.left + turned.left; j <= win.right + turned.left; ++j) {
      const auto sx = static_cast<std::int64_t>(j * c + i * s);
      const auto sy = static_cast<std::int64_t>(i * c - j * s);
      // Truncation goes towards zero, so a coordinate between -1 and 0 has already become 0 and
      // counts as inside.
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
      // From whole-picture coordinates to those of the part; with partX 100, source column 103 is
      // column 3 of its rows.
      const std::int64_t px = sx - partX, py = sy - partY;
      if (px < 0 || px >= pw || py < 0 || py >= ph) continue;
      // Takes off the box's offset and the window's start, so the output begins at 0, 0.
      PutPix(rows, format, rowBytes, j - turned.left - win.left, i - turned.top - win.top,
             GetPix(src, format, srcRowBytes, static_cast<int>(px), static_cast<int>(py)));
    }
  }
  GfxSetPictureSize(out, static_cast<int>(W), static_cast<int>(H));
  out[4] = part[4];
  // With flag and key carried over, the turned picture leaves out the same colour when drawn.
  out[5] = part[5];
  out[10] = part[10];
  out[11] = part[11];
  return out;
}

GfxPicture* GfxRotatePicture(const GfxPicture* picture, int degrees, GfxColour cornerColour) {
  if (!picture) return nullptr;
  const int w = GfxGetPictureWidth(picture), h = GfxGetPictureHeight(picture);
  // The whole picture is its own part, and no turned side exceeds 0xFFFF, so this window takes in
  // all of the result. The caller frees it.
  return GfxRotatePictureWindow(picture, 0, 0, w, h, degrees, RECT{0, 0, 0xFFFF, 0xFFFF}, cornerColour);
}

// Turns a point about cx, cy. The result is complete before it is stored, so in and out may be the
// same point.
void GfxRotatePoint(const POINT* in, POINT* out, int cx, int cy, int degrees) {
  if (!in || !out) return;
  const float a = (static_cast<float>(std::acos(0.0)) / 90.0f) * static_cast<float>(degrees);
  const double c = std::cos(a), s = std::sin(a);
  const double dx = in->x - cx, dy = in->y - cy;
  // Rounds down on both sides of the centre; a plain cast would round towards it and treat
  // negative offsets differently.
  const POINT result{static_cast<LONG>(std::floor(dx * c - dy * s)) + cx, static_cast<LONG>(std::floor(dx * s + dy * c)) + cy};
  *out = result;
}

// Gives the upright box around the four turned corners, not the turned rectangle itself. As in
// GfxRotatePoint, in and out may be the same.
void GfxRotateRect(const RECT* in, RECT* out, float cx, float cy, int degrees) {
  if (!in || !out) return;
  double s, c;
  ExactSineCosine(degrees, &s, &c);
  const double xs[4] = {static_cast<double>(in->left), static_cast<double>(in->right), static_cast<double>(in->left),
                        static_cast<double>(in->right)};
  const double ys[4] = {static_cast<double>(in->top), static_cast<double>(in->top), static_cast<double>(in->bottom),
                        static_cast<double>(in->bottom)};
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (int k = 0; k < 4; ++k) {
    const double dx = xs[k] - cx, dy = ys[k] - cy;
    const double x = c * dx - s * dy, y = s * dx + c * dy;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  RECT r;
  r.left = static_cast<LONG>(cx + minX);
  r.top = static_cast<LONG>(cy + minY);
  // The far edge is the truncated start plus the true span, truncated again. The box 0 to 9 both
  // ways turned by 45 reaches from -6.36 to 6.36 across, so left is -6 and right is -6 + 12.73,
  // cut to 6.
  r.right = static_cast<LONG>(r.left + (maxX - minX));
  r.bottom = static_cast<LONG>(r.top + (maxY - minY));
  *out = r;
}

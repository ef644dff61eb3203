/*
 * Draws pixels, runs, filled boxes and gradients, copies blocks between surfaces and converts
 * packed pictures, for 16, 256 and 65536 colours. GfxInitSurface picks the drawing functions for a
 * colour count and must come first, since attaching a buffer derives the stride from that count.
 * Callers give coordinates on the full plane, while the buffer may hold only a window of it; the
 * drawing code subtracts the window's origin and drops what falls outside. Gradients draw through
 * the surface's own fill pointer, and blits demand equal colour counts on both sides.
 */
#include "vistell/gfx/gfx_surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// ---- pixel access ---------------------------------------------------------

inline std::uint16_t Load16(const std::uint8_t* p) {
  // Pixels are stored low byte first whatever the host's byte order, and reading bytes puts no
  // alignment demand on the pointer.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void Store16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline int GetNibble(const std::uint8_t* row, int x) {
  // Two pixels share a byte, the even column in the high half: x = 5 is the low half of byte 2.
  const int b = row[x >> 1];
  return (x & 1) ? (b & 0x0F) : (b >> 4);
}
inline void PutNibble(std::uint8_t* row, int x, int v) {
  // Only one half is replaced, by reading and writing back the whole byte, so two threads must not
  // write the two pixels of one byte at once.
  std::uint8_t& b = row[x >> 1];
  if (x & 1)
    b = static_cast<std::uint8_t>((b & 0xF0) | (v & 0x0F));
  else
    b = static_cast<std::uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
}

inline bool InX(const GfxSurface* s, int x) { return x >= 0 && x < s->width; }
inline bool InY(const GfxSurface* s, int y) { return y >= 0 && y < s->height; }
// In the part of the plane the buffer holds.
inline bool HeldX(const GfxSurface* s, int x) { return x >= s->originX && x - s->originX < s->viewWidth; }
inline bool HeldY(const GfxSurface* s, int y) { return y >= s->originY && y - s->originY < s->viewHeight; }
inline int HeldLeft(const GfxSurface* s) { return s->originX; }
// Inclusive, like the run ends it is compared with: origin 16 and view width 8 give 23. An empty
// view gives origin - 1, which leaves clipped runs empty.
inline int HeldRight(const GfxSurface* s) { return s->originX + s->viewWidth - 1; }
inline int HeldTop(const GfxSurface* s) { return s->originY; }
inline int HeldBottom(const GfxSurface* s) { return s->originY + s->viewHeight - 1; }
// The buffer row of plane row y (bytes; 65536 colours count two a pixel).
inline std::uint8_t* HeldRow(GfxSurface* s, int y) {
  // The stride of a 65536-colour surface counts pixels, so it is doubled here; in 16 and 256
  // colours it already counts bytes.
  const std::ptrdiff_t rowBytes = s->colourCount == 65536 ? std::ptrdiff_t{s->stride} * 2 : s->stride;
  return s->pixels + static_cast<std::ptrdiff_t>(y - s->originY) * rowBytes;
}

// ---- 65536 colours ----------------------------------------------------------
// The panel's own functions write without checks and leave clipping to the
// caller; here a run is still cut to the buffer, so a caller's mistake cannot
// write outside it. Inside the buffer the result is the same.

inline std::uint8_t* Px16(GfxSurface* s, int x, int y) { return HeldRow(s, y) + std::ptrdiff_t{x - s->originX} * 2; }

void SetPixel16(GfxSurface* s, int x, int y, GfxColour c) {
  if (!s->pixels || !InX(s, x) || !InY(s, y) || !HeldX(s, x) || !HeldY(s, y)) return;
  Store16(Px16(s, x, y), static_cast<std::uint32_t>(c));
}
// Both ends are inclusive and are cut to the plane and to the held window: a run from -5 to 3 on a
// fully held surface paints columns 0 to 3. HRun4 and HRun8 differ, drawing nothing if either end
// lies off the plane.
void HRun16(GfxSurface* s, int x1, int x2, int y, GfxColour c) {
  if (!s->pixels || x2 < x1 || !InY(s, y) || !HeldY(s, y)) return;
  x1 = std::max({x1, 0, HeldLeft(s)});
  x2 = std::min({x2, s->width - 1, HeldRight(s)});
  if (x2 < x1) return;
  std::uint8_t* p = Px16(s, x1, y);
  const std::uint8_t lo = static_cast<std::uint8_t>(c), hi = static_cast<std::uint8_t>(c >> 8);
  for (int x = x1; x <= x2; ++x, p += 2) {
    p[0] = lo;
    p[1] = hi;
  }
}
void VRun16(GfxSurface* s, int x, int y1, int y2, GfxColour c) {
  if (!s->pixels || y2 < y1 || !InX(s, x) || !HeldX(s, x)) return;
  y1 = std::max({y1, 0, HeldTop(s)});
  y2 = std::min({y2, s->height - 1, HeldBottom(s)});
  for (int y = y1; y <= y2; ++y) Store16(Px16(s, x, y), static_cast<std::uint32_t>(c));
}
void Fill16(GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour c) {
  if (y2 < y1) return;
  y1 = std::max({y1, 0, HeldTop(s)});
  y2 = std::min({y2, s->height - 1, HeldBottom(s)});
  for (int y = y1; y <= y2; ++y) HRun16(s, x1, x2, y, c);
}

// ---- 16 colours ---------------------------------------------------------------

bool CheckPixel4(const GfxSurface* s, int x, int y, GfxColour c) {
  // The cast to unsigned turns a negative colour into a huge one, so one comparison refuses both
  // kinds. The held window is left out of this test because a run may start on the plane but
  // before the window and still reach it.
  return s->pixels && InX(s, x) && InY(s, y) && static_cast<std::uint32_t>(c) < 16;
}
// The held part starts on an even column: x - originX keeps x's half byte.
void SetPixel4(GfxSurface* s, int x, int y, GfxColour c) {
  if (!CheckPixel4(s, x, y, c) || !HeldX(s, x) || !HeldY(s, y)) return;
  PutNibble(HeldRow(s, y), x - s->originX, c);
}
void HRun4(GfxSurface* s, int x1, int x2, int y, GfxColour c) {
  if (!CheckPixel4(s, x1, y, c) || !InX(s, x2) || x2 < x1 || !HeldY(s, y)) return;
  std::uint8_t* row = HeldRow(s, y);
  const int to = std::min(x2, HeldRight(s));
  for (int x = std::max(x1, HeldLeft(s)); x <= to; ++x) PutNibble(row, x - s->originX, c);
}
void VRun4(GfxSurface* s, int x, int y1, int y2, GfxColour c) {
  if (!CheckPixel4(s, x, y1, c) || !InY(s, y2) || y2 < y1 || !HeldX(s, x)) return;
  const int to = std::min(y2, HeldBottom(s));
  for (int y = std::max(y1, HeldTop(s)); y <= to; ++y) PutNibble(HeldRow(s, y), x - s->originX, c);
}
void Fill4(GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour c) {
  // All four edges are tested before the first row, so a box that crosses the plane's edge is
  // refused whole instead of being cut as Fill16 does.
  if (!CheckPixel4(s, x1, y1, c) || !InX(s, x2) || !InY(s, y2) || x2 < x1 || y2 < y1) return;
  const int to = std::min(y2, HeldBottom(s));
  for (int y = std::max(y1, HeldTop(s)); y <= to; ++y) HRun4(s, x1, x2, y, c);
}

// ---- 256 colours --------------------------------------------------------------

bool CheckPixel8(const GfxSurface* s, int x, int y, GfxColour c) {
  return s->pixels && InX(s, x) && InY(s, y) && static_cast<std::uint32_t>(c) < 256;
}
void SetPixel8(GfxSurface* s, int x, int y, GfxColour c) {
  if (!CheckPixel8(s, x, y, c) || !HeldX(s, x) || !HeldY(s, y)) return;
  HeldRow(s, y)[x - s->originX] = static_cast<std::uint8_t>(c);
}
void HRun8(GfxSurface* s, int x1, int x2, int y, GfxColour c) {
  if (!CheckPixel8(s, x1, y, c) || !InX(s, x2) || x2 < x1 || !HeldY(s, y)) return;
  x1 = std::max(x1, HeldLeft(s));
  x2 = std::min(x2, HeldRight(s));
  // Needed before memset: a run 0 to 9 against a window 20 to 29 becomes 20 to 9, and its length
  // of -10 would turn into a huge unsigned size.
  if (x2 < x1) return;
  std::memset(HeldRow(s, y) + (x1 - s->originX), c, static_cast<std::size_t>(x2 - x1 + 1));
}
void VRun8(GfxSurface* s, int x, int y1, int y2, GfxColour c) {
  if (!CheckPixel8(s, x, y1, c) || !InY(s, y2) || y2 < y1 || !HeldX(s, x)) return;
  const int to = std::min(y2, HeldBottom(s));
  for (int y = std::max(y1, HeldTop(s)); y <= to; ++y) HeldRow(s, y)[x - s->originX] = static_cast<std::uint8_t>(c);
}
void Fill8(GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour c) {
  if (!CheckPixel8(s, x1, y1, c) || !InX(s, x2) || !InY(s, y2) || x2 < x1 || y2 < y1) return;
  const int to = std::min(y2, HeldBottom(s));
  for (int y = std::max(y1, HeldTop(s)); y <= to; ++y) HRun8(s, x1, x2, y, c);
}

// ---- gradient -----------------------------------------------------------------
// Bands of solid colour, channel by channel. The 65536-colour layout is the
// panel's; the 256- and 16-colour surfaces use the same banding over their
// own channels (RRRGGGBB, and the 16-level index as one channel).

struct ChannelLayout {
  int count;
  int shift[3];
  int mask[3];
};
constexpr ChannelLayout kLayout565 = {3, {11, 5, 0}, {0x1F, 0x3F, 0x1F}};
constexpr ChannelLayout kLayout332 = {3, {5, 2, 0}, {0x07, 0x07, 0x03}};
constexpr ChannelLayout kLayoutIndex = {1, {0, 0, 0}, {0x0F, 0, 0}};

// Paints the box as n bands, n being the largest channel difference, so that channel moves one
// level per band and the others by one or less. From 0x0000 to 0xF800 in 65536 colours red goes
// from 0 to 31: n is 31 and each band adds one level. The start colour itself is not painted,
// since the first step comes before the first fill.
void BandedGradient(GfxSurface* s, const ChannelLayout& L, int x1, int y1, int x2, int y2, GfxColour c1,
                    GfxColour c2, int vertical) {
  if (c1 == c2) {
    s->fill(s, x1, y1, x2, y2, c1);
    return;
  }
  int from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
  int n = 0;
  for (int i = 0; i < L.count; ++i) {
    from[i] = (c1 >> L.shift[i]) & L.mask[i];
    to[i] = (c2 >> L.shift[i]) & L.mask[i];
    n = std::max(n, std::abs(to[i] - from[i]));
  }
  // n divides the steps and the band positions below, so zero must leave here.
  if (n == 0) {  // colours differ only outside the channels
    s->fill(s, x1, y1, x2, y2, c1);
    return;
  }
  float ch[3], step[3];
  for (int i = 0; i < 3; ++i) {
    ch[i] = static_cast<float>(from[i]);
    step[i] = static_cast<float>(std::abs(to[i] - from[i])) / static_cast<float>(n);
  }
  int prev = vertical ? y1 : x1;
  for (int band = 1; band <= n; ++band) {
    for (int i = 0; i < L.count; ++i) {
      const float target = static_cast<float>(to[i]);
      if (from[i] < to[i] && ch[i] < target) ch[i] += step[i];
      if (from[i] > to[i] && ch[i] > target) ch[i] -= step[i];
    }
    GfxColour colour = 0;
    // The cast drops the fraction: a channel rising from 10 by 0.5 a band still shows 10 in the
    // first band, while one falling from 10 shows 9.
    for (int i = 0; i < L.count; ++i) colour += static_cast<int>(ch[i]) << L.shift[i];
    if (vertical) {
      // end is one past the band's share, and the next band starts on it and paints over it. Rows
      // 0 to 9 in two bands are filled as 0 to 5, then 5 to 9, the min holding the last one at y2.
      // With more bands than rows, several land on one row and the last stays. The product is
      // taken in 64 bits so it cannot overflow.
      const int end = std::min(y2, y1 + static_cast<int>((static_cast<std::int64_t>(y2 - y1 + 1) * band) / n));
      s->fill(s, x1, prev, x2, end, colour);
      prev = end;
    } else {
      const int end = std::min(x2, x1 + static_cast<int>((static_cast<std::int64_t>(x2 - x1 + 1) * band) / n));
      s->fill(s, prev, y1, end, y2, colour);
      prev = end;
    }
  }
}
void Gradient16(GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour a, GfxColour b, int v) {
  BandedGradient(s, kLayout565, x1, y1, x2, y2, a, b, v);
}
void Gradient8(GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour a, GfxColour b, int v) {
  BandedGradient(s, kLayout332, x1, y1, x2, y2, a, b, v);
}
void Gradient4(GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour a, GfxColour b, int v) {
  BandedGradient(s, kLayoutIndex, x1, y1, x2, y2, a, b, v);
}

void NoOp(GfxSurface*) {}

std::int64_t BytesOf16(GfxSurface*, int w, int h) { return GfxSurfaceBytesFor(65536, w, h); }
std::int64_t BytesOf4(GfxSurface*, int w, int h) { return GfxSurfaceBytesFor(16, w, h); }
std::int64_t BytesOf8(GfxSurface*, int w, int h) { return GfxSurfaceBytesFor(256, w, h); }

// ---- blits ----------------------------------------------------------------------

inline std::uint32_t Combine(std::uint32_t d, std::uint32_t s, int rop, std::uint32_t mask) {
  // Blit lets only 0 to 4 through, so the default case is 4, exclusive or. The mask matters for
  // case 3: inverting 5 gives 0xFFFFFFFA, which the 16-colour mask 0x0F cuts to 10.
  switch (rop) {
    case 0: return s & mask;
    case 1: return d & s & mask;
    case 2: return (d | s) & mask;
    case 3: return ~s & mask;
    default: return (d ^ s) & mask;
  }
}

// One row of 65536-colour pixels combined by the raster op, a source pixel
// equal to the key skipped when keyed. Each op and key choice gets its own
// loop, so the per-pixel work is the combination alone.
template <int Rop, bool Keyed>
void BlitRow16Of(std::uint8_t* d, const std::uint8_t* s, int w, std::uint32_t key) {
  for (int i = 0; i < w; ++i, d += 2, s += 2) {
    const std::uint32_t v = Load16(s);
    if (Keyed && v == key) continue;
    Store16(d, Combine(Load16(d), v, Rop, 0xFFFF));
  }
}
template <int Rop>
void BlitRow16Keyed(std::uint8_t* d, const std::uint8_t* s, int w, bool keyed, std::uint32_t key) {
  if (keyed)
    BlitRow16Of<Rop, true>(d, s, w, key);
  else
    BlitRow16Of<Rop, false>(d, s, w, key);
}
void BlitRow16(std::uint8_t* d, const std::uint8_t* s, int w, int rop, bool keyed, std::uint32_t key) {
  switch (rop) {
    case 0: BlitRow16Keyed<0>(d, s, w, keyed, key); break;
    case 1: BlitRow16Keyed<1>(d, s, w, keyed, key); break;
    case 2: BlitRow16Keyed<2>(d, s, w, keyed, key); break;
    case 3: BlitRow16Keyed<3>(d, s, w, keyed, key); break;
    default: BlitRow16Keyed<4>(d, s, w, keyed, key); break;
  }
}

// The block must lie wholly on both planes, or nothing is copied; it is not cut down to fit. The
// sums are in 64 bits so a huge w or h cannot wrap and pass.
bool BlockInside(const GfxSurface* dst, int dx, int dy, int w, int h, const GfxSurface* src, int sx, int sy) {
  if (!dst->pixels || !src->pixels || w <= 0 || h <= 0) return false;
  if (!InX(dst, dx) || !InY(dst, dy) || !InX(src, sx) || !InY(src, sy)) return false;
  return static_cast<std::int64_t>(dx) + w <= dst->width && static_cast<std::int64_t>(dy) + h <= dst->height &&
         static_cast<std::int64_t>(sx) + w <= src->width && static_cast<std::int64_t>(sy) + h <= src->height;
}

// Refuses unsuitable arguments, cuts the block to what both windows hold, then goes row by row in
// buffer coordinates. With keyed set, source pixels equal to key leave the destination as it is.
void Blit(GfxSurface* dst, int dx, int dy, int w, int h, const GfxSurface* src, int sx, int sy, int rop,
          bool keyed, GfxColour key) {
  if (rop < 0 || rop > 4) return;
  if (dst->colourCount != 65536 && dst->colourCount != 16 && dst->colourCount != 256) return;
  if (src->colourCount != dst->colourCount) return;
  if (!BlockInside(dst, dx, dy, w, h, src, sx, sy)) return;
  // Of the block, the columns and rows both buffers hold, in the buffers'
  // own coordinates (the held parts start on even columns, so in 16 colours
  // every pixel keeps its half of the byte).
  const std::int64_t shiftX = std::int64_t{sx} - dx, shiftY = std::int64_t{sy} - dy;
  // Destination column x takes source column x + shiftX, so subtracting the shift puts the source
  // window in destination terms. With dx 10, sx 0, w 20, a destination window of 16 to 23 and a
  // fully held source, left is 16 and right, one past the end, is 24; then w becomes 8, dx 0 and
  // sx 6.
  const std::int64_t left = std::max<std::int64_t>({dx, dst->originX, src->originX - shiftX});
  const std::int64_t right =
      std::min<std::int64_t>({std::int64_t{dx} + w, std::int64_t{dst->originX} + dst->viewWidth,
                              std::int64_t{src->originX} + src->viewWidth - shiftX});
  const std::int64_t top = std::max<std::int64_t>({dy, dst->originY, src->originY - shiftY});
  const std::int64_t bottom =
      std::min<std::int64_t>({std::int64_t{dy} + h, std::int64_t{dst->originY} + dst->viewHeight,
                              std::int64_t{src->originY} + src->viewHeight - shiftY});
  if (right <= left || bottom <= top) return;
  w = static_cast<int>(right - left);
  h = static_cast<int>(bottom - top);
  dx = static_cast<int>(left - dst->originX);
  dy = static_cast<int>(top - dst->originY);
  sx = static_cast<int>(left + shiftX - src->originX);
  sy = static_cast<int>(top + shiftY - src->originY);
  // When a picture is moved down within one buffer, the bottom row goes first so that source rows
  // are read before they are overwritten: from row 0 to row 1 with three rows, the order is 2, 1,
  // 0. Moving up needs the plain order.
  const bool backwards = dst->colourCount != 16 && sy < dy;
  for (int k = 0; k < h; ++k) {
    const int r = backwards ? h - 1 - k : k;
    std::uint8_t* drow = dst->pixels + static_cast<std::ptrdiff_t>(dy + r) * (dst->colourCount == 65536 ? dst->stride * 2 : dst->stride);
    const std::uint8_t* srow = src->pixels + static_cast<std::ptrdiff_t>(sy + r) * (src->colourCount == 65536 ? src->stride * 2 : src->stride);
    if (dst->colourCount == 65536) {
      // Only the low 16 bits of the key count here; in the other depths the whole key is compared,
      // so one beyond the pixel range matches nothing.
      const std::uint32_t k16 = static_cast<std::uint32_t>(key) & 0xFFFF;
      if (!keyed && rop == 0) {
        // A plain copy may overlap itself when a row moves sideways within one buffer, which
        // memmove allows and memcpy does not.
        std::memmove(drow + dx * 2, srow + sx * 2, static_cast<std::size_t>(w) * 2);
        continue;
      }
      BlitRow16(drow + dx * 2, srow + sx * 2, w, rop, keyed, k16);
    } else if (dst->colourCount == 256) {
      if (!keyed && rop == 0) {
        std::memmove(drow + dx, srow + sx, static_cast<std::size_t>(w));
        continue;
      }
      for (int i = 0; i < w; ++i) {
        const std::uint32_t s = srow[sx + i];
        if (keyed && static_cast<std::int64_t>(s) == key) continue;
        drow[dx + i] = static_cast<std::uint8_t>(Combine(drow[dx + i], s, rop, 0xFF));
      }
    } else {
      // Between two pictures whose pixels share their place in the byte, a
      // byte (two pixels) at a time; within one picture, pixel by pixel.
      if (rop == 0 && ((dx ^ sx) & 1) == 0 && src->pixels != dst->pixels) {
        int i = 0;
        // An odd start puts the first pixel in the low half of its byte, so it is copied alone to
        // bring both sides to a byte boundary: dx 3 and w 6 give one pixel, two whole bytes and
        // one last pixel.
        if (dx & 1) {
          const int s = GetNibble(srow, sx);
          if (!keyed || s != key) PutNibble(drow, dx, s);
          i = 1;
        }
        const int bytes = (w - i) / 2;
        std::uint8_t* d = drow + (dx + i) / 2;
        const std::uint8_t* from = srow + (sx + i) / 2;
        if (!keyed) {
          std::memcpy(d, from, static_cast<std::size_t>(bytes));
        } else {
          for (int b = 0; b < bytes; ++b) {
            const std::uint8_t v = from[b];
            // keep has ones where the source half equals the key and the destination stays. With
            // key 3, source 0x3A over 0x57 gives keep 0xF0 and the result 0x5A.
            const std::uint8_t keep = static_cast<std::uint8_t>(((v >> 4) == key ? 0xF0 : 0) | ((v & 0x0F) == key ? 0x0F : 0));
            d[b] = static_cast<std::uint8_t>((d[b] & keep) | (v & ~keep));
          }
        }
        i += 2 * bytes;
        if (i < w) {
          const int s = GetNibble(srow, sx + i);
          if (!keyed || s != key) PutNibble(drow, dx + i, s);
        }
        continue;
      }
      for (int i = 0; i < w; ++i) {
        const std::uint32_t s = static_cast<std::uint32_t>(GetNibble(srow, sx + i));
        if (keyed && static_cast<std::int64_t>(s) == key) continue;
        const std::uint32_t d = static_cast<std::uint32_t>(GetNibble(drow, dx + i));
        PutNibble(drow, dx + i, static_cast<int>(Combine(d, s, rop, 0x0F)));
      }
    }
  }
}

// ---- conversions ------------------------------------------------------------------

inline int SourcePixel(const std::uint8_t* row, int bits, int x) {
  // bits must be 1, 2, 4 or 8. The leftmost pixel sits in the highest bits: at 2 bits, x = 1 gives
  // a shift of 4, so byte 0xE4 yields 2.
  const int perByte = 8 / bits;
  const int b = row[x / perByte];
  const int shift = 8 - bits * (x % perByte + 1);
  return (b >> shift) & ((1 << bits) - 1);
}

template <typename Map>
void ConvertTo565(std::uint8_t* dst, const std::uint8_t* src, int bits, int w, int h, Map map) {
  if (w <= 0 || h <= 0) return;
  // Source rows are padded to whole bytes, while destination rows are packed at two bytes a pixel,
  // so dst needs w * h * 2 bytes.
  const std::int64_t rowBytes = GfxPictureRowBytes(bits, w);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = src + rowBytes * y;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * w * 2;
    for (int x = 0; x < w; ++x) Store16(out + x * 2, map(SourcePixel(row, bits, x)));
  }
}

constexpr std::uint16_t k2BitTo565[4] = {0xFFFF, 0xA554, 0x52BA, 0x0000};
constexpr std::uint16_t k4BitTo565[16] = {0x0000, 0x0000, 0x0120, 0x0120, 0x524A, 0x524A, 0x536A, 0x536A,
                                          0xA494, 0xA494, 0xA5B4, 0xA5B4, 0xFEDF, 0xFEDF, 0xFFFF, 0xFFFF};
// Spreads 0 to 7 over 0 to 31, to the nearest step: 2 * 31 / 7 is 8.86 and is stored as 9.
constexpr int kRed3To5[8] = {0, 4, 9, 13, 18, 22, 27, 31};
constexpr int kBlue2To5[4] = {0, 10, 20, 31};

constexpr std::uint8_t k2BitTo16[4] = {15, 10, 5, 0};
constexpr std::uint8_t k2BitTo256[4] = {0xFF, 0xB6, 0x6D, 0x00};
constexpr std::uint8_t k4BitTo256[16] = {0x00, 0x01, 0x24, 0x25, 0x49, 0x4A, 0x6D, 0x6E,
                                         0x91, 0x92, 0xB6, 0xB7, 0xDA, 0xDB, 0xFE, 0xFF};

}  // namespace

// Widths round up to whole bytes: 9 pixels at 1 bit take 2 bytes. A width of zero or less and an
// unlisted depth both give 0, so the result does not tell them apart.
std::int64_t GfxPictureRowBytes(int bitsPerPixel, int w) {
  if (w <= 0) return 0;
  switch (bitsPerPixel) {
    case 1: return (w + 7) / 8;
    case 2: return (w + 3) / 4;
    case 4: return (w + 1) / 2;
    case 8: return w;
    case 16: return static_cast<std::int64_t>(w) * 2;
    case 24: return static_cast<std::int64_t>(w) * 3;
    default: return 0;
  }
}

// Each 16-colour row rounds up on its own, so 5 by 3 pixels take 3 rows of 3 bytes, 9 in all.
// Negative sizes and other colour counts give 0.
std::int64_t GfxSurfaceBytesFor(int colourCount, int w, int h) {
  if (w < 0 || h < 0) return 0;
  switch (colourCount) {
    case 65536: return static_cast<std::int64_t>(w) * h * 2;
    case 16: return static_cast<std::int64_t>(h) * ((w + 1) / 2);
    case 256: return static_cast<std::int64_t>(w) * h;
    default: return 0;
  }
}

// Sets the depth fields and the function table only; size, window and buffer are left for
// GfxAttachSurfacePart. For an unsupported colour count it returns before the first write, so the
// surface keeps what it had.
void GfxInitSurface(int colourCount, GfxSurface* s) {
  if (!s) return;
  GfxSurfaceSetPixel setPixel;
  GfxSurfaceHRun hRun;
  GfxSurfaceVRun vRun;
  GfxSurfaceBufferBytes bytes;
  GfxSurfaceFill fill;
  GfxSurfaceGradient gradient;
  int bits;
  switch (colourCount) {
    case 65536:
      bits = 16, setPixel = SetPixel16, hRun = HRun16, vRun = VRun16, bytes = BytesOf16, fill = Fill16, gradient = Gradient16;
      break;
    case 16:
      bits = 4, setPixel = SetPixel4, hRun = HRun4, vRun = VRun4, bytes = BytesOf4, fill = Fill4, gradient = Gradient4;
      break;
    case 256:
      bits = 8, setPixel = SetPixel8, hRun = HRun8, vRun = VRun8, bytes = BytesOf8, fill = Fill8, gradient = Gradient8;
      break;
    default:
      return;
  }
  s->bitsPerPixel = bits;
  s->colourCount = colourCount;
  s->reserved0 = 0;
  for (auto& r : s->reserved1) r = 0;
  s->setPixel = setPixel;
  s->hRun = hRun;
  s->vRun = vRun;
  s->bufferBytesOf = bytes;
  // These entries point at a function that does nothing, so a call through them needs no null
  // test.
  s->unused1 = NoOp;
  s->unused2 = NoOp;
  s->fill = fill;
  s->gradient = gradient;
}

void GfxAttachSurface(GfxSurface* s, int width, int height, std::uint8_t* pixels) {
  GfxAttachSurfacePart(s, width, height, pixels, 0, 0, width, height);
}

// The surface stores the pointer without copying the pixels, so the caller keeps the buffer alive
// while the surface is used. Stride and size follow from the window, not the plane: a 16-colour
// window 21 wide has a stride of 11 bytes, whatever the width.
void GfxAttachSurfacePart(GfxSurface* s, int width, int height, std::uint8_t* pixels, int left, int top,
                          int viewWidth, int viewHeight) {
  if (!s) return;
  switch (s->colourCount) {
    case 65536: s->stride = viewWidth; break;
    case 16: s->stride = (viewWidth + 1) / 2; break;
    case 256: s->stride = viewWidth; break;
    default: return;
  }
  s->width = width;
  s->height = height;
  s->pixels = pixels;
  s->originX = left;
  s->originY = top;
  s->viewWidth = viewWidth;
  s->viewHeight = viewHeight;
  s->bufferBytes = GfxSurfaceBytesFor(s->colourCount, viewWidth, viewHeight);
}

void GfxSurfaceBlit(GfxSurface* dst, int dx, int dy, int w, int h, const GfxSurface* src, int sx, int sy, int rop) {
  if (dst && src) Blit(dst, dx, dy, w, h, src, sx, sy, rop, false, 0);
}

void GfxSurfaceKeyBlit(GfxSurface* dst, int dx, int dy, int w, int h, const GfxSurface* src, int sx, int sy, int rop,
                       GfxColour key) {
  if (dst && src) Blit(dst, dx, dy, w, h, src, sx, sy, rop, true, key);
}

void GfxConvertPicture1(std::uint8_t* dst, const std::uint8_t* src, int w, int h) {
  ConvertTo565(dst, src, 1, w, h, [](int v) { return v ? 0xFFFFu : 0u; });
}
void GfxConvertPicture2(std::uint8_t* dst, const std::uint8_t* src, int w, int h) {
  ConvertTo565(dst, src, 2, w, h, [](int v) { return static_cast<std::uint32_t>(k2BitTo565[v]); });
}
void GfxConvertPicture4(std::uint8_t* dst, const std::uint8_t* src, int w, int h) {
  ConvertTo565(dst, src, 4, w, h, [](int v) { return static_cast<std::uint32_t>(k4BitTo565[v]); });
}
void GfxConvertPicture8(std::uint8_t* dst, const std::uint8_t* src, int w, int h) {
  ConvertTo565(dst, src, 8, w, h, [](int v) {
    // Green goes from 3 to 6 bits by a factor of 9, so 7 becomes exactly 63. For 0xE3 red is 31,
    // green 0 and blue 31, which makes 0xF81F.
    const int r = kRed3To5[(v >> 5) & 7], g = 9 * ((v >> 2) & 7), b = kBlue2To5[v & 3];
    return static_cast<std::uint32_t>((r << 11) | (g << 5) | b);
  });
}

// Returns false, with dst untouched, when there is no conversion for the pair of formats. An empty
// picture counts as done whatever the other arguments. Where source and target share a layout, the
// picture is copied in one piece.
bool GfxConvertPictureToMode(int colourCount, std::uint8_t* dst, const std::uint8_t* src, int srcBits, int w, int h) {
  if (w <= 0 || h <= 0) return true;
  const std::int64_t srcRow = GfxPictureRowBytes(srcBits, w);
  if (colourCount == 65536) {
    switch (srcBits) {
      case 1: GfxConvertPicture1(dst, src, w, h); return true;
      case 2: GfxConvertPicture2(dst, src, w, h); return true;
      case 4: GfxConvertPicture4(dst, src, w, h); return true;
      case 8: GfxConvertPicture8(dst, src, w, h); return true;
      case 16: std::memcpy(dst, src, static_cast<std::size_t>(w) * h * 2); return true;
      default: return false;
    }
  }
  if (colourCount == 16) {
    const int dstRow = (w + 1) / 2;
    if (srcBits == 4) {
      std::memcpy(dst, src, static_cast<std::size_t>(h) * dstRow);
      return true;
    }
    if (srcBits != 1 && srcBits != 2 && srcBits != 8) return false;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = src + srcRow * y;
      std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstRow;
      for (int x = 0; x < w; ++x) {
        int v;
        if (srcBits == 1) v = SourcePixel(row, 1, x) ? 0 : 15;
        else if (srcBits == 2) v = k2BitTo16[SourcePixel(row, 2, x)];
        else v = row[x] >> 4;
        // PutNibble keeps the other half, so with an odd width the spare half of the row's last
        // byte keeps its earlier content.
        PutNibble(out, x, v);
      }
    }
    return true;
  }
  if (colourCount == 256) {
    if (srcBits == 8) {
      std::memcpy(dst, src, static_cast<std::size_t>(w) * h);
      return true;
    }
    if (srcBits != 1 && srcBits != 2 && srcBits != 4) return false;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = src + srcRow * y;
      std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const int v = SourcePixel(row, srcBits, x);
        // SourcePixel masks v to srcBits bits, so it stays below 4 or 16 and the table lookups
        // stay in range.
        out[x] = srcBits == 1 ? (v ? 0xFF : 0x00) : srcBits == 2 ? k2BitTo256[v] : k4BitTo256[v];
      }
    }
    return true;
  }
  return false;
}

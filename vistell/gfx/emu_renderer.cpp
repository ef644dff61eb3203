#include "vistell/gfx/emu_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/gfx/rotate_kernels.h"

CEmuRenderer::CEmuRenderer(GfxDeviceContext* windowDc, GfxDeviceContext* backDc)
    : windowDc_(windowDc), backDc_(backDc) {}

void CEmuRenderer::SetViewport(int x, int y, int width, int height) {
  platform::MutexLock lock(viewMutex_);
  viewportX_ = x;
  viewportY_ = y;
  screenWidth_ = width;
  screenHeight_ = height;
}

void CEmuRenderer::SetRotation(int degrees) {
  platform::MutexLock lock(viewMutex_);
  rotation_ = degrees;
}

void CEmuRenderer::SetZoom(float zoomX, float zoomY) {
  platform::MutexLock lock(viewMutex_);
  // A value below 0 becomes 1.0 as in the panel viewer; so does a value that
  // is not a number, which no size could be made of.
  zoomX_ = (zoomX < 0.0f || std::isnan(zoomX)) ? 1.0f : zoomX;
  zoomY_ = (zoomY < 0.0f || std::isnan(zoomY)) ? 1.0f : zoomY;
}

void CEmuRenderer::GetZoom(float* zoomX, float* zoomY) const {
  platform::MutexLock lock(viewMutex_);
  if (zoomX) *zoomX = zoomX_;
  if (zoomY) *zoomY = zoomY_;
}

namespace {
int TruncToInt(float v);
}  // namespace

GfxPresentTransform CEmuRenderer::ComputePresentTransform() const {
  platform::MutexLock lock(viewMutex_);
  GfxPresentTransform t;
  if (rotation_ % 90 == 0) {
    // Quarter turns are exact; the float sine and cosine of pi/2 would leave
    // a trace that moves the picture by a pixel after truncation.
    switch (((rotation_ % 360) + 360) % 360) {
      case 0: t.cosine = 1, t.sine = 0; break;
      case 90: t.cosine = 0, t.sine = 1; break;
      case 180: t.cosine = -1, t.sine = 0; break;
      default: t.cosine = 0, t.sine = -1; break;
    }
  } else {
    const float angle = static_cast<float>(rotation_) * (static_cast<float>(std::acos(0.0)) / 90.0f);
    t.cosine = std::cos(angle);
    t.sine = std::sin(angle);
  }
  t.width = TruncToInt(static_cast<float>(screenWidth_) * zoomX_);
  t.height = TruncToInt(static_cast<float>(screenHeight_) * zoomY_);
  const float cx[4] = {0, static_cast<float>(t.width), 0, static_cast<float>(t.width)};
  const float cy[4] = {0, 0, static_cast<float>(t.height), static_cast<float>(t.height)};
  int minX = 0, minY = 0;
  for (int i = 0; i < 4; ++i) {
    minX = std::min(minX, TruncToInt(cx[i] * t.cosine - cy[i] * t.sine));
    minY = std::min(minY, TruncToInt(cx[i] * t.sine + cy[i] * t.cosine));
  }
  t.eDx = minX < 0 ? -minX : 0;
  t.eDy = minY < 0 ? -minY : 0;
  t.destX = TruncToInt(static_cast<float>(viewportX_) * zoomX_);
  t.destY = TruncToInt(static_cast<float>(viewportY_) * zoomY_);
  t.sourceWidth = screenWidth_;
  t.sourceHeight = screenHeight_;
  return t;
}

namespace {

// Float to int, truncated toward zero, held to a range no window reaches so a
// huge zoom cannot overflow the conversion.
int TruncToInt(float v) {
  constexpr float kLimit = 1 << 16;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Source offsets of the destination columns and rows: nearest neighbour,
// destination pixel i of n shows source pixel i * source / n; -1 where the
// source pixel lies outside the back buffer.
std::vector<std::int64_t> StretchMap(int n, int source, int origin, int limit, std::int64_t scale) {
  std::vector<std::int64_t> map(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::int64_t s = static_cast<std::int64_t>(i) * source / n + origin;
    map[static_cast<std::size_t>(i)] = (s >= 0 && s < limit) ? s * scale : -1;
  }
  return map;
}

constexpr std::uint32_t kBlack = 0xFF000000u;

// One row of RGB565 words (little-endian, as this machine's) into 0xAARRGGBB
// pixels, the low bits of each channel cleared by `keep` on a 16-bit
// display. The copy of a whole off-screen context to the screen is this
// loop; built a second time for AVX2 processors, which take twice the pixels
// a step. The choice is made once, on first use, rather than by the loader:
// sanitizer runtimes are not ready when the loader would choose.
__attribute__((always_inline)) inline void Rgb565RowBody(const std::uint8_t* in, std::uint32_t* out, int n,
                                                         std::uint32_t keep) {
  for (int i = 0; i < n; ++i) {
    std::uint16_t word;
    std::memcpy(&word, in + 2 * i, 2);
    const std::uint32_t v = word;
    const std::uint32_t rgb = ((v >> 11) << 19) | (((v & 0x7E0u) >> 3) << 8) | ((v & 0x1Fu) << 3);
    out[i] = 0xFF000000u | (rgb & keep);
  }
}

void Rgb565RowBaseline(const std::uint8_t* in, std::uint32_t* out, int n, std::uint32_t keep) {
  Rgb565RowBody(in, out, n, keep);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void Rgb565RowAvx2(const std::uint8_t* in, std::uint32_t* out, int n,
                                                   std::uint32_t keep) {
  Rgb565RowBody(in, out, n, keep);
}
#endif

using Rgb565RowFunction = void (*)(const std::uint8_t*, std::uint32_t*, int, std::uint32_t);

void Rgb565RowToPixels(const std::uint8_t* in, std::uint32_t* out, int n, std::uint32_t keep) {
  static const Rgb565RowFunction row = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &Rgb565RowAvx2;
#endif
    return &Rgb565RowBaseline;
  }();
  row(in, out, n, keep);
}

}  // namespace

void CEmuRenderer::Present(const RECT* windowClip) {
  if (!windowDc_ || !backDc_) return;
  const GfxPresentTransform t = ComputePresentTransform();
  if (t.width <= 0 || t.height <= 0 || t.sourceWidth <= 0 || t.sourceHeight <= 0) return;
  const POINT origin = backDc_->Origin();
  const std::vector<std::int64_t> col = StretchMap(t.width, t.sourceWidth, origin.x, backDc_->Width(), 1);
  const std::vector<std::int64_t> row = StretchMap(t.height, t.sourceHeight, origin.y, backDc_->Height(), backDc_->Width());
  const std::uint32_t* back = backDc_->Pixels();
  std::uint32_t* out = windowDc_->Pixels();
  const int winW = windowDc_->Width(), winH = windowDc_->Height();
  auto fetch = [&](std::int64_t r, std::int64_t c) { return (r < 0 || c < 0) ? kBlack : back[r + c]; };

  const bool quarter = (t.cosine == 0 || t.sine == 0) && std::fabs(t.cosine + t.sine) == 1.0f;
  if (!quarter) {
    // Any other angle: every window pixel's centre taken back through the
    // transform to the picture pixel under it.
    for (int dy = 0; dy < winH; ++dy) {
      for (int dx = 0; dx < winW; ++dx) {
        const double px = dx + 0.5 - t.eDx, py = dy + 0.5 - t.eDy;
        const auto lx = static_cast<std::int64_t>(std::floor(px * t.cosine + py * t.sine)) - t.destX;
        const auto ly = static_cast<std::int64_t>(std::floor(-px * t.sine + py * t.cosine)) - t.destY;
        if (lx < 0 || ly < 0 || lx >= t.width || ly >= t.height) continue;
        out[static_cast<std::size_t>(dy) * winW + dx] = fetch(row[static_cast<std::size_t>(ly)], col[static_cast<std::size_t>(lx)]);
      }
    }
    return;
  }

  // Quarter turns: the picture pixel of a window pixel is an integer affine
  // function of it, lx = a dx + b dy + e, ly = c dx + d dy + f (the window
  // pixel's centre mapped back and floored).
  const int c = static_cast<int>(t.cosine), s = static_cast<int>(t.sine);
  int a, b, e, cc, d, f;
  if (c == 1) a = 1, b = 0, e = -t.eDx, cc = 0, d = 1, f = -t.eDy;
  else if (s == 1) a = 0, b = 1, e = -t.eDy, cc = -1, d = 0, f = t.eDx - 1;
  else if (c == -1) a = -1, b = 0, e = t.eDx - 1, cc = 0, d = -1, f = t.eDy - 1;
  else a = 0, b = -1, e = t.eDy - 1, cc = 1, d = 0, f = -t.eDx;
  // Window rectangle covered by the destination rectangle.
  int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  const int lxs[2] = {t.destX, t.destX + t.width}, lys[2] = {t.destY, t.destY + t.height};
  for (int lx : lxs)
    for (int ly : lys) {
      const int X = lx * c - ly * s + t.eDx, Y = lx * s + ly * c + t.eDy;
      minX = std::min(minX, X), maxX = std::max(maxX, X);
      minY = std::min(minY, Y), maxY = std::max(maxY, Y);
    }
  minX = std::max(minX, 0), minY = std::max(minY, 0);
  maxX = std::min(maxX, winW), maxY = std::min(maxY, winH);
  if (windowClip != nullptr) {
    minX = std::max<int>(minX, windowClip->left), minY = std::max<int>(minY, windowClip->top);
    maxX = std::min<int>(maxX, windowClip->right), maxY = std::min<int>(maxY, windowClip->bottom);
  }
  if (maxX <= minX || maxY <= minY) return;
  // Each window column and row of the rectangle as a back-buffer column or
  // row, -1 where the picture lies beyond the back buffer.
  const int backW = backDc_->Width();
  auto columnOf = [&](int lx) { return static_cast<std::int32_t>(col[static_cast<std::size_t>(lx - t.destX)]); };
  auto rowOf = [&](int ly) {
    const std::int64_t r = row[static_cast<std::size_t>(ly - t.destY)];
    return static_cast<std::int32_t>(r < 0 ? -1 : r / backW);
  };
  GfxTurnJob job;
  job.source = back;
  job.sourceWidth = backW;
  job.sourceHeight = backDc_->Height();
  job.out = out + static_cast<std::size_t>(minY) * winW + minX;
  job.outStride = winW;
  job.transposed = cc != 0;  // a window row is a picture column
  job.across.index.resize(static_cast<std::size_t>(maxX - minX));
  job.down.index.resize(static_cast<std::size_t>(maxY - minY));
  for (int dx = minX; dx < maxX; ++dx)
    job.across.index[static_cast<std::size_t>(dx - minX)] = job.transposed ? rowOf(cc * dx + f) : columnOf(a * dx + e);
  for (int dy = minY; dy < maxY; ++dy)
    job.down.index[static_cast<std::size_t>(dy - minY)] = job.transposed ? columnOf(b * dy + e) : rowOf(d * dy + f);
  GfxFindBlocks(&job.across);
  GfxFindBlocks(&job.down);
  GfxTurnPresent(job, &columns_);
}

void CEmuRenderer::SetPixel(int x, int y, GfxColour colour) {
  if (backDc_) backDc_->SetPixel(x, y, ToRgb(colour));
}

void CEmuRenderer::FillRect(int x1, int y1, int x2, int y2, GfxColour colour) {
  if (backDc_) backDc_->FillRect(x1, y1, x2 + 1, y2 + 1, ToRgb(colour));
}

void CEmuRenderer::FillGradient(int x1, int y1, int x2, int y2, GfxColour colour1, GfxColour colour2, int direction) {
  if (backDc_) backDc_->GradientFill(x1, y1, x2 + 1, y2 + 1, ToRgb(colour1), ToRgb(colour2), direction == 0);
}

void CEmuRenderer::DrawHLine(int x1, int x2, int y, GfxColour colour, int penStyle) {
  // The library always passes the solid style; the null pen (5) draws nothing
  // and every other style is drawn solid.
  if (!backDc_ || penStyle == 5) return;
  backDc_->HorizontalLine(x1, x2 + 1, y, ToRgb(colour));
}

void CEmuRenderer::DrawVLine(int x, int y1, int y2, GfxColour colour) {
  if (backDc_) backDc_->VerticalLine(x, y1, y2 + 1, ToRgb(colour));
}

POINT CEmuRenderer::SetOrigin(int x, int y) {
  if (!backDc_) return POINT{0, 0};
  return backDc_->SetOrigin(x, y);
}

void CEmuRenderer::BlitRop(std::uint16_t* dst, int dx, int dy, int w, int h, const std::uint16_t* src, int sx, int sy,
                           int op) {
  if (!dst || !src || op < 0 || op > 4) return;
  const std::ptrdiff_t dl = dst[0], sl = src[0];
  for (int k = 0; k < h; ++k) {
    const int r = sy < dy ? h - 1 - k : k;
    std::uint16_t* d = dst + (dy + r) * dl + dx;
    const std::uint16_t* s = src + (sy + r) * sl + sx;
    for (int i = 0; i < w; ++i) {
      switch (op) {
        case 0: d[i] = s[i]; break;
        case 1: d[i] = static_cast<std::uint16_t>(d[i] & s[i]); break;
        case 2: d[i] = static_cast<std::uint16_t>(d[i] | s[i]); break;
        case 3: d[i] = static_cast<std::uint16_t>(~s[i]); break;
        default: d[i] = static_cast<std::uint16_t>(d[i] ^ s[i]); break;
      }
    }
  }
}

std::int64_t CEmuRenderer::DibBytes(int w, int h) {
  return ((static_cast<std::int64_t>(w) * 24 + 31) / 32) * 4 * h + 40;
}

int CEmuRenderer::PictureToDib(const GfxPicture* picture, std::uint8_t* dib) const {
  if (!picture || !dib) return 0;
  const int w = platform::LoadU16BE(picture), h = platform::LoadU16BE(picture + 2);
  int format = picture[4];
  if (format == 0) format = picture[11] == 2 ? 1 : picture[11] == 4 ? 2 : 0;
  const std::int64_t stride = ((static_cast<std::int64_t>(w) * 24 + 31) / 32) * 4;
  std::fill(dib, dib + 40, std::uint8_t{0});
  platform::StoreU32LE(dib, 40);
  platform::StoreU32LE(dib + 4, static_cast<std::uint32_t>(w));
  platform::StoreU32LE(dib + 8, static_cast<std::uint32_t>(h));
  platform::StoreU16LE(dib + 12, 1);
  platform::StoreU16LE(dib + 14, 24);
  platform::StoreU32LE(dib + 20, static_cast<std::uint32_t>(stride * h + 40));
  const std::uint8_t* src = picture + kGfxPictureHeaderBytes;
  std::uint8_t* rows = dib + 40;
  auto put = [](std::uint8_t* p, COLORREF c) {
    p[0] = static_cast<std::uint8_t>(GfxBlueOf(c));
    p[1] = static_cast<std::uint8_t>(GfxGreenOf(c));
    p[2] = static_cast<std::uint8_t>(GfxRedOf(c));
  };
  for (int r = 0; r < h; ++r) {
    std::uint8_t* out = rows + stride * (h - 1 - r);
    if (format == 16) {
      const std::uint8_t* in = src + static_cast<std::int64_t>(r) * w * 2;
      for (int x = 0; x < w; ++x) {
        const int p = in[2 * x] | (in[2 * x + 1] << 8);
        out[3 * x] = static_cast<std::uint8_t>((p & 0x1F) << 3);
        out[3 * x + 1] = static_cast<std::uint8_t>((p & 0x7E0) >> 3);
        out[3 * x + 2] = static_cast<std::uint8_t>((p >> 11) << 3);
      }
    } else if (format == 4) {
      const std::uint8_t* in = src + static_cast<std::int64_t>(r) * ((w + 1) / 2);
      for (int x = 0; x < w; ++x) {
        const int b = in[x / 2];
        put(out + 3 * x, ToRgb((x & 1) ? (b & 0x0F) : (b >> 4)));
      }
    } else if (format == 8) {
      const std::uint8_t* in = src + static_cast<std::int64_t>(r) * w;
      for (int x = 0; x < w; ++x) put(out + 3 * x, ToRgb(in[x]));
    }
  }
  return 1;
}

void CEmuRenderer::DrawImageCommon(int x, int y, int w, int h, const GfxPicture* picture, bool keyed, GfxColour key) {
  if (!picture || !backDc_) return;
  const int format = picture[4];
  // The DIB conversion knows 4, 8 and 16 bits a pixel; a picture of another
  // format would show whatever its unfilled rows hold, so it is not drawn.
  if (format != 4 && format != 8 && format != 16) return;
  const int pw = platform::LoadU16BE(picture), ph = platform::LoadU16BE(picture + 2);
  if (pw == 0 || ph == 0) return;
  // The colours a row takes on its way through a 24-bit DIB (PictureToDib),
  // read straight from the picture: RGB565 widened by shifting, palette
  // indexes through the colour mode's table.
  std::array<COLORREF, 256> palette{};
  if (format != 16) {
    for (int i = 0; i < (format == 4 ? 16 : 256); ++i) {
      const COLORREF c = ToRgb(i);
      palette[static_cast<std::size_t>(i)] = backDc_->NearestColour(GfxRgb(GfxRedOf(c), GfxGreenOf(c), GfxBlueOf(c)));
    }
  }
  const std::uint8_t* pixels = picture + kGfxPictureHeaderBytes;
  const std::int64_t stride = format == 16 ? std::int64_t{pw} * 2 : format == 8 ? pw : (pw + 1) / 2;
  // Colours of RGB565 and palette pixels as the display shows them, pixel
  // by pixel (the display's own colour for each, no search).
  auto convert = [&](int j, int first, int last, auto&& put) {
    const std::uint8_t* in = pixels + j * stride;
    if (format == 16) {
      for (int i = first; i < last; ++i) {
        const int v = in[2 * i] | (in[2 * i + 1] << 8);
        put(i, backDc_->NearestColour(GfxRgb((v >> 11) << 3, (v & 0x7E0) >> 3, (v & 0x1F) << 3)));
      }
    } else if (format == 8) {
      for (int i = first; i < last; ++i) put(i, palette[in[i]]);
    } else {
      // Two pixels a byte, taken a byte at a time.
      int i = first;
      if (i < last && (i & 1)) put(i, palette[in[i / 2] & 0x0F]), ++i;
      for (; i + 1 < last; i += 2) {
        const std::uint8_t b = in[i / 2];
        put(i, palette[b >> 4]);
        put(i + 1, palette[b & 0x0F]);
      }
      if (i < last) put(i, palette[in[i / 2] >> 4]);
    }
  };
  if (!keyed) {
    // Straight into the back buffer's rows: no row of colours in between.
    const int cw = std::min(w, pw), ch = std::min(h, ph);
    for (int j = 0; j < ch; ++j) {
      int from = 0, to = 0;
      std::uint32_t* out = backDc_->SpanAt(x, y + j, cw, &from, &to);
      if (out == nullptr) continue;
      if (format == 16) {
        // The common case, an off-screen context copied to the screen: one
        // pass of shifts the compiler can do many pixels at a time.
        const std::uint8_t* in = pixels + j * stride + std::int64_t{from} * 2;
        const std::uint32_t keep = backDc_->DisplayBits() == 16 ? 0xF8F8F8u : 0xFFFFFFu;
        Rgb565RowToPixels(in, out, to - from, keep);
        continue;
      }
      convert(j, from, to, [out, from](int i, COLORREF c) { out[i - from] = GfxDeviceContext::ToPixel(c); });
    }
    return;
  }
  // One row of the bitmap made from the DIB, in the colours the display
  // shows; kept by the thread, so a drawing does not allocate.
  thread_local std::vector<COLORREF> bitmapRow;
  bitmapRow.resize(static_cast<std::size_t>(pw));
  auto readRow = [&](int j) {
    COLORREF* row = bitmapRow.data();
    convert(j, 0, pw, [row](int i, COLORREF c) { row[i] = c; });
  };
  if (w <= 0 || h <= 0) return;
  const COLORREF transparent = backDc_->NearestColour(ToRgb(key));
  // A picture drawn at its own width needs no stretched copy of its rows.
  const bool stretch = w != pw;
  thread_local std::vector<COLORREF> stretched;
  if (stretch) stretched.resize(static_cast<std::size_t>(w));
  int loaded = -1;
  for (int j = 0; j < h; ++j) {
    const int sj = static_cast<int>(static_cast<std::int64_t>(j) * ph / h);
    if (sj != loaded) {
      readRow(sj);
      loaded = sj;
      for (int i = 0; stretch && i < w; ++i)
        stretched[static_cast<std::size_t>(i)] = bitmapRow[static_cast<std::size_t>(static_cast<std::int64_t>(i) * pw / w)];
    }
    backDc_->PutSpanKeyed(x, y + j, stretch ? stretched.data() : bitmapRow.data(), w, transparent);
  }
}

bool CEmuRenderer::CaptureColours(int x1, int y1, int x2, int y2, std::vector<COLORREF>* out) const {
  if (!backDc_ || !out) return false;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0) return false;
  const int bits = backDc_->DisplayBits();
  if (bits != 16 && bits != 24 && bits != 32) return false;
  out->resize(static_cast<std::size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) (*out)[static_cast<std::size_t>(j) * w + i] = backDc_->GetPixel(x1 + i, y1 + j);
  return true;
}

/*
 * Routes drawing calls to the renderer of the current colour mode and moves finished pixels from
 * the back buffer to the window or to a caller's vector. Create comes first and SetColourMode
 * after it; before Create, drawing calls do nothing. The primitives ask Drawing() for a renderer
 * and are dropped when it gives none, while the view setters use current_ directly. Present, the
 * window copies and ResizeWindow share windowMutex_, which does not cover drawing into the back
 * buffer.
 */
#include "vistell/gfx/emu_painter.h"

#include <algorithm>

#include "vistell/gfx/emu_16bits_renderer.h"
#include "vistell/gfx/emu_sc_renderer.h"
#include "vistell/gfx/emu_tfs_renderer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/present_rects.h"
#include "vistell/gfx/private_regions.h"

namespace {

constexpr GfxColour kKept = -2;  // the slot keeps what the previous load left

// The position in each of these tables is the slot of GfxSystemColours it fills, so an entry
// cannot be moved or left out without shifting the slots after it.
constexpr GfxColour kColours256[kGfxSystemColourCount] = {
    109, 182, 255, kKept, 128, 192, kKept, 16, 28, kKept,
    2, 3, 18, 31, kKept, 130, 144, 224, 252, 227,
    237, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept,
    kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept,
    kKept, 32};

constexpr GfxColour kColours16[kGfxSystemColourCount] = {
    8, 13, 15, 2, 3, 4, 3, 5, 8, 0,
    1, 2, 6, 10, 3, 3, 2, 6, 13, 6,
    9, 8, 6, 10, 10, 6, 4, 9, 2, 4,
    4, 6, 7, 6, 4, 9, 9, 6, 11, 9,
    12, 1};

constexpr GfxColour kColours4[kGfxSystemColourCount] = {
    3, 2, 1, kKept, 3, kKept, kKept, 3, 2, kKept,
    3, 2, 2, 1, kKept, 3, 3, 3, 1, 2,
    kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept,
    kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept,
    kKept, 1};

}  // namespace

CEmuPainter::CEmuPainter() = default;

CEmuPainter::~CEmuPainter() {
  // current_ only borrows one of the three renderers owned below, so it is cleared before they go.
  current_ = nullptr;
  windowDc_.reset();
  backDc_.reset();
  renderer16_.reset();
  rendererSc_.reset();
  rendererTfs_.reset();
}

void CEmuPainter::Create(int windowWidth, int windowHeight, int displayBits) {
  // The renderers hold plain pointers to both device contexts, so the old renderers go before the
  // contexts are replaced.
  current_ = nullptr;
  renderer16_.reset();
  rendererSc_.reset();
  rendererTfs_.reset();
  windowDc_ = std::make_unique<GfxDeviceContext>(windowWidth, windowHeight, displayBits);
  backDc_ = std::make_unique<GfxDeviceContext>(kGfxBackBufferWidth, kGfxBackBufferHeight, displayBits);
  renderer16_ = std::make_unique<CEmu16BitsRenderer>(windowDc_.get(), backDc_.get());
  rendererSc_ = std::make_unique<CEmuSCRenderer>(windowDc_.get(), backDc_.get());
  rendererTfs_ = std::make_unique<CEmuTFSRenderer>(windowDc_.get(), backDc_.get());
  current_ = renderer16_.get();
}

bool CEmuPainter::HasRendererFor(int colourCount) {
  return colourCount == 16 || colourCount == 256 || colourCount == 65536;
}

void CEmuPainter::SetColourMode(int colourCount) {
  // Before Create there is no renderer to select, but the system colours are still loaded and the
  // count stored.
  if (renderer16_) {
    if (colourCount == 16) current_ = rendererSc_.get();
    if (colourCount == 256) current_ = rendererTfs_.get();
    if (colourCount == 65536) current_ = renderer16_.get();
  }
  LoadSystemColours(colourCount);
  colourCount_ = colourCount;
}

void CEmuPainter::LoadSystemColours(int colourCount) {
  const GfxColour* column = colourCount == 4     ? kColours4
                            : colourCount == 16  ? kColours16
                            : colourCount == 256 ? kColours256
                                                 : kGfxSystemColours65536.data();
  // Kept slots make the result depend on the load before: after 16 colours and then 256, slot 3
  // still holds 2 from the 16-colour column.
  for (int i = 0; i < kGfxSystemColourCount; ++i)
    if (column[i] != kKept) GfxSystemColours[i] = column[i];
  g_GfxBlackColour = 0;
}

std::int64_t CEmuPainter::GetBufferSize(int w, int h) const {
  // Widened before multiplying, so the products are not computed in int.
  const std::int64_t W = w, H = h;
  switch (colourCount_) {
    // Rows are rounded up to whole bytes, four pixels to a byte: 5 x 3 takes 3 * ((5 + 3) / 4) = 6
    // bytes.
    case 4: return H * ((W + 3) / 4);
    case 16: return H * ((W + 1) / 2);
    case 256: return W * H;
    case 65536: return 2 * W * H;
    // Other counts, including the initial 0, are sized like 16 colours: 5 x 3 gives 9 bytes.
    default: return H * ((W + 1) / 2);
  }
}

CEmuRenderer* CEmuPainter::Drawing() {
  // A count of 0 means SetColourMode has not run yet, and the renderer chosen by Create may draw.
  // For a count such as 4, current_ still points to the previous mode's renderer, which is why it
  // is held back here.
  if (colourCount_ != 0 && !HasRendererFor(colourCount_)) return nullptr;
  return current_;
}

void CEmuPainter::SetViewport(int x, int y, int width, int height) {
  // Each renderer keeps its own view, so a viewport, rotation or zoom set here does not carry over
  // when the colour mode selects another renderer.
  if (current_) current_->SetViewport(x, y, width, height);
}
void CEmuPainter::SetRotation(int degrees) {
  if (current_) current_->SetRotation(degrees);
}
void CEmuPainter::SetZoom(float zoomX, float zoomY) {
  if (current_) current_->SetZoom(zoomX, zoomY);
}
void CEmuPainter::Present() {
  platform::MutexLock lock(windowMutex_);
  if (CEmuRenderer* r = Drawing()) r->Present();
  // A cleared private region stays masked in copied frames until this call, so it has to come
  // after the presentation that replaces the old picture.
  GfxRetirePrivateRegions();
}

void CEmuPainter::Present(const std::vector<RECT>& changed, std::vector<RECT>* written) {
  // Emptied first, so the caller gets no rectangles when there is no renderer to present with.
  written->clear();
  platform::MutexLock lock(windowMutex_);
  CEmuRenderer* r = Drawing();
  if (r != nullptr && windowDc_ && backDc_) {
    const GfxPresentTransform t = r->ComputePresentTransform();
    const POINT origin = backDc_->Origin();
    const int winW = windowDc_->Width(), winH = windowDc_->Height();
    RECT bounds{};
    for (const RECT& c : changed) {
      const RECT w = GfxPresentedRect(t, origin, c, winW, winH);
      if (w.right <= w.left || w.bottom <= w.top) continue;
      // The first rectangle starts the union; merging it with the zeroed bounds would stretch the
      // union to the window's corner.
      bounds = written->empty() ? w
                                : RECT{std::min(bounds.left, w.left), std::min(bounds.top, w.top),
                                       std::max(bounds.right, w.right), std::max(bounds.bottom, w.bottom)};
      written->push_back(w);
    }
    // At an angle that is not a quarter turn the renderer ignores a clip and walks the whole
    // window, so one call without a clip does it.
    if (!GfxIsQuarterTurn(t)) {
      r->Present();
    } else if (t.sine != 0) {
      // A turned presentation first turns the whole back buffer: once for
      // every rectangle together.
      if (!written->empty()) r->Present(&bounds);
    } else {
      for (const RECT& w : *written) r->Present(&w);
    }
  }
  GfxRetirePrivateRegions();
}

bool CEmuPainter::CopyWindowRects(const std::vector<RECT>* rects, std::vector<std::uint32_t>* pixels, int* width,
                                  int* height) {
  platform::MutexLock lock(windowMutex_);
  const int w = windowDc_ ? windowDc_->Width() : 0, h = windowDc_ ? windowDc_->Height() : 0;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::uint32_t* window = windowDc_ ? windowDc_->Pixels() : nullptr;
  if (rects == nullptr) {
    *width = w;
    *height = h;
    if (window != nullptr)
      pixels->assign(window, window + count);
    else
      pixels->clear();
    return true;
  }
  // Offsets below use the window's width for both buffers, so a copy of another size would be
  // written in the wrong places or past its end.
  if (*width != w || *height != h || pixels->size() != count) return false;
  for (const RECT& r : *rects) {
    const int left = std::max<int>(r.left, 0), right = std::min<int>(r.right, w);
    const int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, h);
    // A negative width would hand std::copy a reversed range. An empty height needs no test, as
    // the row loop then does not run.
    if (right <= left) continue;
    for (int y = top; y < bottom; ++y) {
      // The same offset serves both buffers: in a window 200 wide, row 2 and column 5 give 405.
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(left);
      std::copy(window + at, window + at + (right - left), pixels->data() + at);
    }
  }
  return true;
}

void CEmuPainter::ResizeWindow(int width, int height) {
  platform::MutexLock lock(windowMutex_);
  if (windowDc_) windowDc_->Resize(width, height);
}

void CEmuPainter::CopyWindow(std::vector<std::uint32_t>* pixels, int* width, int* height) {
  platform::MutexLock lock(windowMutex_);
  const int w = windowDc_ ? windowDc_->Width() : 0, h = windowDc_ ? windowDc_->Height() : 0;
  if (width) *width = w;
  if (height) *height = h;
  if (pixels) {
    if (windowDc_)
      pixels->assign(windowDc_->Pixels(), windowDc_->Pixels() + static_cast<std::size_t>(w) * h);
    else
      pixels->clear();
  }
}
void CEmuPainter::CopyFrame(std::vector<std::uint32_t>* pixels, int* width, int* height, int panelWidth,
                            int panelHeight) {
  int w = 0, h = 0;
  if (pixels) pixels->clear();
  if (backDc_ && panelWidth > 0 && panelHeight > 0) {
    const POINT origin = backDc_->Origin();
    // The panel's top left corner lies at the back buffer's origin, with a negative origin taken
    // as 0. At origin x = 10 in a buffer 1024 wide, a panel of 1020 is cut to 1014 columns.
    const int x0 = std::max(0, static_cast<int>(origin.x)), y0 = std::max(0, static_cast<int>(origin.y));
    w = std::max(0, std::min(panelWidth, backDc_->Width() - x0));
    h = std::max(0, std::min(panelHeight, backDc_->Height() - y0));
    if (pixels) {
      pixels->reserve(static_cast<std::size_t>(w) * h);
      const std::uint32_t* back = backDc_->Pixels();
      for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = back + static_cast<std::size_t>(y0 + y) * backDc_->Width() + x0;
        for (int x = 0; x < w; ++x) pixels->push_back(0xFF000000u | row[x]);
      }
      // Masks the copy and not the back buffer, so the window goes on showing what copied frames
      // hide.
      GfxMaskPrivateRegions(*pixels, w, h);
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}
bool CEmuPainter::ContextPixels(const GfxContext* ctx, std::vector<std::uint32_t>* pixels) {
  pixels->clear();
  CEmuRenderer* r = Drawing();
  // HasRendererFor is asked again because Drawing() lets a count of 0 through, and that count
  // names no pixel format for the context's rows.
  if (r == nullptr || !HasRendererFor(colourCount_) || !backDc_ || ctx == nullptr || ctx->pixels == nullptr ||
      GfxIsScreenContext(ctx) || ctx->heldWidth != 0)
    return false;
  const int w = ctx->width, h = ctx->height;
  // The context's rows are in the format of the colour mode it was made in:
  // RGB565 little-endian, one byte a pixel, or two pixels a byte.
  const std::uint8_t* in = ctx->pixels;
  auto value = [&](int x, int y) -> GfxColour {
    switch (colourCount_) {
      case 65536: {
        const std::uint8_t* p = in + (static_cast<std::size_t>(y) * w + x) * 2;
        return p[0] | (p[1] << 8);
      }
      case 256: return in[static_cast<std::size_t>(y) * w + x];
      default: {
        // Each row starts on a new byte, so 7 pixels take 4 bytes. Pixel (3, 1) is in byte 4 + 1 =
        // 5, and being odd it is the low half.
        const std::uint8_t b = in[static_cast<std::size_t>(y) * ((w + 1) / 2) + x / 2];
        return (x & 1) ? (b & 0x0F) : (b >> 4);
      }
    }
  };
  pixels->reserve(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels->push_back(GfxDeviceContext::ToPixel(backDc_->NearestColour(r->ToRgb(value(x, y)))));
  return true;
}

void CEmuPainter::DrawImage(int x, int y, int width, int height, const GfxPicture* picture) {
  // The key -1 stands for no transparent colour.
  if (CEmuRenderer* r = Drawing()) r->DrawImage(x, y, width, height, picture, -1);
}
void CEmuPainter::DrawImageKeyed(int x, int y, int width, int height, const GfxPicture* picture, GfxColour key) {
  if (CEmuRenderer* r = Drawing()) r->DrawImage(x, y, width, height, picture, key);
}
void CEmuPainter::FillRect(int x1, int y1, int x2, int y2, GfxColour colour) {
  if (CEmuRenderer* r = Drawing()) r->FillRect(x1, y1, x2, y2, colour);
}
void CEmuPainter::FillGradient(int x1, int y1, int x2, int y2, GfxColour colour1, GfxColour colour2, int direction) {
  if (CEmuRenderer* r = Drawing()) r->FillGradient(x1, y1, x2, y2, colour1, colour2, direction);
}
void CEmuPainter::DrawHLine(int x1, int x2, int y, GfxColour colour, int penStyle) {
  if (CEmuRenderer* r = Drawing()) r->DrawHLine(x1, x2, y, colour, penStyle);
}
void CEmuPainter::DrawVLine(int x, int y1, int y2, GfxColour colour) {
  if (CEmuRenderer* r = Drawing()) r->DrawVLine(x, y1, y2, colour);
}
void CEmuPainter::SetPixel(int x, int y, GfxColour colour) {
  if (CEmuRenderer* r = Drawing()) r->SetPixel(x, y, colour);
}
void CEmuPainter::CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) {
  if (CEmuRenderer* r = Drawing()) r->CaptureRect(x1, y1, x2, y2, out);
}
POINT CEmuPainter::SetOrigin(int x, int y) {
  // The fallback below is also what the renderer returns when it has no back buffer.
  if (CEmuRenderer* r = Drawing()) return r->SetOrigin(x, y);
  return POINT{0, 0};
}
void CEmuPainter::BlitRop(std::uint16_t* dst, int dx, int dy, int w, int h, const std::uint16_t* src, int sx, int sy,
                          int op) {
  // This works on the caller's buffers and not the back buffer, yet it is still skipped in a mode
  // without a renderer.
  if (CEmuRenderer* r = Drawing()) r->BlitRop(dst, dx, dy, w, h, src, sx, sy, op);
}

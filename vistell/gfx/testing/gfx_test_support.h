// Fixtures shared by the drawing library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"

// A session in one colour mode: painter created (1024 x 768 window, given
// display depth), colour mode set, module initialised.
class GfxSession {
 public:
  explicit GfxSession(int colourCount, int displayBits = 32) {
    ResetGfxGlobals();
    CEmuPainter* p = GfxCreatePainter();
    p->Create(1024, 768, displayBits);
    p->SetColourMode(colourCount);
    initialised_ = GfxInit(colourCount) == 1;
  }
  ~GfxSession() { ResetGfxGlobals(); }
  GfxSession(const GfxSession&) = delete;
  GfxSession& operator=(const GfxSession&) = delete;
  bool initialised() const { return initialised_; }
  CEmuPainter* painter() const { return GfxGetPainter(); }

 private:
  bool initialised_ = false;
};

// A picture record built in memory.
inline std::vector<std::uint8_t> MakePicture(int w, int h, int format, const std::vector<std::uint8_t>& rows,
                                             int keyFlag = 0, int key = 0) {
  std::vector<std::uint8_t> p(12 + rows.size());
  p[0] = static_cast<std::uint8_t>(w >> 8);
  p[1] = static_cast<std::uint8_t>(w);
  p[2] = static_cast<std::uint8_t>(h >> 8);
  p[3] = static_cast<std::uint8_t>(h);
  p[4] = static_cast<std::uint8_t>(format);
  p[5] = static_cast<std::uint8_t>(keyFlag);
  p[10] = static_cast<std::uint8_t>(key);
  p[11] = static_cast<std::uint8_t>(format == 16 ? key >> 8 : key);
  std::copy(rows.begin(), rows.end(), p.begin() + 12);
  return p;
}

// Pixel of a context in its own format.
inline int ContextPixel(const GfxContext* ctx, int x, int y) {
  switch (ctx->bitsPerPixel) {
    case 4: {
      const int b = ctx->pixels[y * ((ctx->width + 1) / 2) + x / 2];
      return (x & 1) ? (b & 0x0F) : (b >> 4);
    }
    case 8: return ctx->pixels[y * ctx->width + x];
    default: {
      const std::uint8_t* p = ctx->pixels + (y * ctx->width + x) * 2;
      return p[0] | (p[1] << 8);
    }
  }
}

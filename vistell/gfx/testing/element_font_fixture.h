// A fixture for drawing with project fonts: a 65536-colour session, no
// system or project fonts loaded, and a white 80 x 40 context with ink for a
// pen; the fonts are cleared again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "vistell/gfx/element_font.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/testing/gfx_test_support.h"

class ElementFontFixture : public ::testing::Test {
 protected:
  static constexpr int kWhite = 0xFFFF;
  static constexpr int kInk = 0x001F;

  static GfxFontBlob View(const std::vector<std::uint8_t>& b) { return GfxFontBlob{b.data(), b.size()}; }

  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ResetGfxFontState();
    GfxFreeProjectFonts();
    ctxHandle_ = GfxMakeContext(80, 40);
    ctx_ = ctxHandle_.get();
    GfxClearContext(ctx_, kWhite);
    GfxSetPenColour(ctx_, kInk);
  }
  void TearDown() override {
    ctxHandle_.reset();
    GfxFreeProjectFonts();
    ResetGfxFontState();
  }
  // Leftmost and rightmost inked columns of a row band, or -1.
  std::pair<int, int> InkSpan(int y1, int y2) const {
    int lo = -1, hi = -1;
    for (int x = 0; x < ctx_->width; ++x)
      for (int y = y1; y <= y2; ++y)
        if (ContextPixel(ctx_, x, y) != kWhite) {
          if (lo < 0) lo = x;
          hi = x;
        }
    return {lo, hi};
  }

  GfxSession session_{65536};
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
};

// A context that holds only part of itself keeps, in that part, exactly the
// pixels a whole context gets from the same drawing: block fills and fills
// that ignore the clip, gradients, masked and pattern fills (whose masks are
// cut to the part), shapes, inversion and copies; and so does a whole context
// clipped to that part, inside the clip. In all three colour modes, for parts
// off every edge, at odd columns and of a single pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vistell/gfx/fills.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr int kW = 61, kH = 45;

// Pixels of r read back through a picture, so a part context is read in
// its own buffer's layout: row by row, r's width a row.
std::vector<int> PixelsOf(GfxContext* ctx, const RECT& r) {
  std::vector<std::uint8_t> picture(static_cast<size_t>(GfxGetPictureBytes(r.left, r.top, r.right, r.bottom)));
  GfxGetPicture(ctx, r.left, r.top, r.right, r.bottom, picture.data());
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  const std::uint8_t* rows = picture.data() + kGfxPictureHeaderBytes;
  std::vector<int> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      switch (ctx->bitsPerPixel) {
        case 4: {
          const int b = rows[static_cast<size_t>(y) * ((w + 1) / 2) + x / 2];
          out.push_back((x & 1) ? (b & 0x0F) : (b >> 4));
          break;
        }
        case 8: out.push_back(rows[static_cast<size_t>(y) * w + x]); break;
        default: {
          const std::uint8_t* p = rows + (static_cast<size_t>(y) * w + x) * 2;
          out.push_back(p[0] | (p[1] << 8));
        }
      }
    }
  }
  return out;
}

struct Drawing {
  const char* name;
  std::function<void(GfxContext*)> draw;
};

// Colours valid in every mode (the 16-colour mode has indexes 0..15).
constexpr GfxColour kA = 3, kB = 9, kC = 12;

std::vector<Drawing> Drawings() {
  static const int32_t xs[] = {2, 38, 30, -6};
  static const int32_t ys[] = {-4, 9, 33, 20};
  return {
      {"block fill", [](GfxContext* c) { GfxFillBlockRect(c, RECT{-5, 3, 40, 60}, kA); }},
      {"fill ignoring the clip",
       [](GfxContext* c) {
         GfxSetClip(c, 20, 20, 22, 22);
         GfxFillRect(c, 7, -3, 70, 20, kB);
       }},
      {"gradient", [](GfxContext* c) { GfxFillGradient(c, RECT{3, 4, 50, 40}, kA, kC, 1); }},
      {"glossy face", [](GfxContext* c) { GfxFillGlossyRect(c, RECT{-3, 5, 49, 50}, kB, 0.4); }},
      {"ellipse checker", [](GfxContext* c) { GfxFillEllipseChecker(c, POINT{0, 0}, 30, 20, 50, 37, kA, kB); }},
      {"polygon checker",
       [](GfxContext* c) { GfxFillPolygonChecker(c, POINT{0, 0}, 40, 30, 13, 7, xs, ys, 4, kB, kC); }},
      {"checker with white inside",
       [](GfxContext* c) {
         GfxFillEllipseChecker(c, POINT{0, 0}, 20, 30, 47, 41, g_GfxWhiteColour, kA);
       }},
      {"rectangle checker", [](GfxContext* c) { GfxFillRectChecker(c, POINT{0, 0}, -4, 9, 50, 50, kC, kA); }},
      {"ellipse gradient", [](GfxContext* c) { GfxFillEllipseGradient(c, RECT{5, -2, 66, 40}, kB); }},
      {"half ellipse gradient", [](GfxContext* c) { GfxFillHalfEllipseGradient(c, RECT{-7, 10, 50, 30}, kC); }},
      {"round rectangle gradient",
       [](GfxContext* c) { GfxFillRoundRectGradient(c, RECT{4, 3, 56, 48}, 14, 0, kA, kC); }},
      {"filled shapes and inversion",
       [](GfxContext* c) {
         GfxSetPenColour(c, kA);
         GfxSetFillColour(c, kB);
         GfxSetLineWidth(c, 3);
         GfxDrawEllipse(c, 31, 20, 26, 30);
         GfxDrawPolygon(c, xs, ys, 4);
         GfxInvertColours(c, 10, -3, 70, 30);
       }},
  };
}

// Parts: off the left and top, off the right and bottom, an odd left
// column, one pixel, a single row and the whole.
const RECT kParts[] = {{-9, -9, 20, 14}, {33, 21, 90, 70}, {17, 5, 40, 30},
                       {29, 19, 29, 19}, {0, 22, 60, 22},  {0, 0, kW - 1, kH - 1}};

TEST(PartContext, KeepsInItsPartThePixelsOfTheWholeContext) {
  for (int mode : {65536, 256, 16}) {
    GfxSession session(mode);
    ASSERT_TRUE(session.initialised());
    const GfxColour ground = 6;
    for (const Drawing& d : Drawings()) {
      SCOPED_TRACE(std::string(d.name) + " in " + std::to_string(mode) + " colours");
      GfxContextHandle whole(GfxCreateContext(kW, kH));
      ASSERT_TRUE(whole);
      GfxClearContext(whole.get(), ground);
      d.draw(whole.get());
      int differsFromGround = 0;
      for (const RECT& part : kParts) {
        GfxContextHandle held(GfxCreatePartContext(kW, kH, part));
        ASSERT_TRUE(held);
        const RECT r = GfxHeldRect(held.get());
        // The part asked for, in the context, left edge back to an even column.
        EXPECT_EQ(r.left, std::max<LONG>(part.left, 0) & ~1);
        EXPECT_EQ(r.bottom, std::min<LONG>(part.bottom, kH - 1));
        GfxClearContext(held.get(), ground);
        d.draw(held.get());
        // And a whole context clipped to the part: the fills cut their masks
        // to the clip, and inside it the pixels are those drawn unclipped.
        GfxContextHandle clipped(GfxCreateContext(kW, kH));
        ASSERT_TRUE(clipped);
        GfxClearContext(clipped.get(), ground);
        GfxSetClip(clipped.get(), r.left, r.top, r.right, r.bottom);
        d.draw(clipped.get());
        const std::vector<int> want = PixelsOf(whole.get(), r);
        for (GfxContext* c : {held.get(), clipped.get()}) {
          SCOPED_TRACE(c == held.get() ? "held part" : "clip");
          const std::vector<int> got = PixelsOf(c, r);
          ASSERT_EQ(got.size(), want.size());
          for (size_t i = 0, wrong = 0; i < want.size(); ++i) {
            differsFromGround += want[i] != static_cast<int>(ground);
            if (got[i] != want[i] && ++wrong <= 3) {
              const int w = r.right - r.left + 1;
              ADD_FAILURE() << "part " << part.left << "," << part.top << ": pixel "
                            << r.left + static_cast<int>(i) % w << "," << r.top + static_cast<int>(i) / w << " is "
                            << got[i] << " not " << want[i];
            }
          }
        }
      }
      // The drawing put something where the parts look.
      EXPECT_GT(differsFromGround, 0);
    }
  }
}

// A checker cut to a huge rectangle, seen through a small part of a huge
// context: the pattern's colour alternates with x + y from the rectangle's
// corner, and outside the rectangle the ground shows.
TEST(PartContext, HugeMaskedCheckerHoldsTheExpectedPattern) {
  GfxSession session(65536);
  ASSERT_TRUE(session.initialised());
  constexpr int kHuge = 4096;
  const RECT part{3990, 2001, 4095, 2040};
  GfxContextHandle held(GfxCreatePartContext(kHuge, kHuge, part));
  ASSERT_TRUE(held);
  GfxClearContext(held.get(), 0x0841);
  const int32_t xs[] = {0, 4000, 4000, 0};
  const int32_t ys[] = {0, 0, 4000, 4000};
  GfxFillPolygonChecker(held.get(), POINT{0, 0}, kHuge, kHuge, 7, 5, xs, ys, 4, 0x1111, 0x2222);
  const std::vector<int> got = PixelsOf(held.get(), part);
  const int w = part.right - part.left + 1;
  for (size_t i = 0; i < got.size(); ++i) {
    const int x = part.left + static_cast<int>(i) % w, y = part.top + static_cast<int>(i) / w;
    // The polygon's inside, edges included, moved by 7, 5.
    const bool inside = x <= 4007;
    const int want = !inside ? 0x0841 : ((x - 7) + (y - 5)) % 2 == 0 ? 0x1111 : 0x2222;
    ASSERT_EQ(got[i], want) << "pixel " << x << "," << y;
  }
}

}  // namespace

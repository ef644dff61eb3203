/*
 * Checks the key face and the padlock at two levels: the layout functions are called with plain
 * numbers and their results compared field by field, then the face is drawn into a context and
 * single pixels are read back. Both levels use the box 10,20 to 70,50 with radius 5, so a pixel
 * test can be read against the layout by adding 10,20. The fixture sets the transparent key before
 * each drawing test, since the face is composed around that colour.
 */
#include "vistell/gfx/key_face.h"

#include <gtest/gtest.h>

#include <array>

#include "vistell/gfx/testing/drawing_test_fixture.h"
#include "vistell/gfx/globals.h"

namespace {

using C = GfxFrameColour;

// Both box ends count, so 10..70 gives width 61 and face columns 0..60. The raised outer edges
// stay r + 1 = 6 pixels clear of each end, hence 6 to 54 across and 6 to 24 down.
TEST(GfxKeyFaceGeometry, RaisedFace) {
  GfxKeyFaceLayout f = GfxKeyFaceGeometry(10, 20, 70, 50, 5, 0);
  EXPECT_EQ(f.width, 61);
  EXPECT_EQ(f.height, 31);
  EXPECT_EQ(f.cornerSquares.front(), (RECT{0, 0, 5, 5}));
  EXPECT_EQ(f.cornerSquares.back(), (RECT{55, 25, 60, 30}));
  EXPECT_EQ(f.edges[0], (GfxFrameEdge{true, 6, 54, 0, C::kBlack}));
  EXPECT_EQ(f.edges[1], (GfxFrameEdge{true, 6, 54, 30, C::kBlack}));
  EXPECT_EQ(f.edges[2], (GfxFrameEdge{false, 6, 24, 0, C::kBlack}));
  EXPECT_EQ(f.edges[3], (GfxFrameEdge{false, 6, 24, 60, C::kBlack}));
  EXPECT_EQ(f.edges[4].colour, C::kWhite);
  EXPECT_EQ(f.edges[7].colour, C::kShadow);
  // The order is top left, bottom left, top right, bottom right. Inner targets sit one pixel
  // inside the outer ones: 54,24 at the bottom right against 55,25.
  const POINT inner[] = {{1, 1}, {1, 24}, {54, 1}, {54, 24}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.corners[4 + i].target, inner[i]) << i;
    EXPECT_FALSE(f.corners[4 + i].outer);
  }
  EXPECT_EQ(f.corners[4].colour, C::kWhite);
  EXPECT_EQ(f.corners[6].colour, C::kShadow);
  EXPECT_EQ(f.corners[3].source, (RECT{5, 5, 10, 10}));
  EXPECT_EQ(f.corners[3].target, (POINT{55, 25}));
}

TEST(GfxKeyFaceGeometry, PressedFaceAndNoRadius) {
  GfxKeyFaceLayout f = GfxKeyFaceGeometry(10, 20, 70, 50, 5, kGfxKeyPressed);
  // Pressed edges are longer than raised ones: they start at r - 1 = 4 and end at 60 - 4 = 56, so
  // they reach into the corner quarters.
  EXPECT_EQ(f.edges[0], (GfxFrameEdge{true, 4, 56, 0, C::kShadow}));
  EXPECT_EQ(f.edges[2], (GfxFrameEdge{false, 4, 26, 0, C::kShadow}));
  EXPECT_EQ(f.edges[4].colour, C::kBlack);  // inner top and left
  EXPECT_EQ(f.edges[5].colour, C::kBlack);
  EXPECT_EQ(f.edges[6].colour, C::kWhite);  // inner bottom and right
  EXPECT_EQ(f.edges[7].colour, C::kWhite);
  EXPECT_EQ(f.corners[0].colour, C::kShadow);
  EXPECT_EQ(GfxKeyFaceGeometry(10, 20, 70, 50, 0, 0).width, 0);
}

TEST(GfxLockIconPlacement, BySeries) {
  // W is 40 and H is 20, so the side is 21, but the shift is half of W - H: 100 + 20 / 2 = 110.
  GfxLockPlacement b = GfxLockIconPlacement(100, 50, 139, 69, true);
  EXPECT_EQ(b.width, 21);
  EXPECT_EQ(b.origin, (POINT{110, 50}));
  GfxLockPlacement tall = GfxLockIconPlacement(0, 0, 19, 39, true);
  EXPECT_EQ(tall.origin, (POINT{0, 10}));
  GfxLockPlacement a = GfxLockIconPlacement(100, 50, 139, 69, false);
  EXPECT_EQ(a.origin, (POINT{100, 50}));
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.height, 20);
}

TEST(GfxLockIconSteps, BothDesigns) {
  auto a = GfxLockIconSteps(40, 20, false);
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[0].shape, GfxLockShape::kEllipse);
  EXPECT_EQ(a[0].fill, GfxLockColour::kBrightRed);
  EXPECT_EQ((std::array<int, 4>{a[0].a, a[0].b, a[0].c, a[0].d}), (std::array<int, 4>{20, 7, 16, 7}));
  EXPECT_EQ((std::array<int, 4>{a[2].a, a[2].b, a[2].c, a[2].d}), (std::array<int, 4>{0, 8, 38, 11}));
  EXPECT_EQ(a[1].fill, GfxLockColour::kKey);

  auto b = GfxLockIconSteps(40, 20, true);  // L = 21
  // The sum lists the groups in drawing order, so the four rows have indices 6 to 9, the next
  // group starts at 10 and the keyhole circle is at 6 + 4 + 14 = 24.
  ASSERT_EQ(b.size(), 6u + 4u + 14u + 1u + 12u);
  EXPECT_EQ((std::array<int, 4>{b[0].a, b[0].b, b[0].c, b[0].d}), (std::array<int, 4>{10, 10, 10, 10}));
  EXPECT_EQ((std::array<int, 4>{b[4].a, b[4].b, b[4].c, b[4].d}), (std::array<int, 4>{0, 7, 21, 3}));
  EXPECT_EQ(b[6].b, 9);   // rows t(0.55 L) - 2 .. + 1
  EXPECT_EQ(b[9].b, 12);
  EXPECT_EQ((std::array<int, 4>{b[10].a, b[10].b, b[10].c, b[10].d}), (std::array<int, 4>{0, 10, 18, 2}));
  EXPECT_EQ(b[24].c, 1);  // keyhole circle t(0.08 L)
  EXPECT_TRUE(GfxLockIconSteps(0, 20, true).empty());
}

class KeyFaceDrawing : public GfxDrawingTest {
 protected:
  static constexpr int kKey = 0x0001;
  void SetUp() override {
    GfxDrawingTest::SetUp();
    GfxSetTransparentColour(ctx_, kKey);
  }
};

TEST_F(KeyFaceDrawing, RaisedFaceOverTheBackground) {
  GfxSetFillColour(ctx_, 0x1234);
  GfxDrawKeyFace(ctx_, 10, 20, 70, 50, 5, 0);
  // Black edges 6..54 at rows 0 and 30 of the face, white inner top and
  // left, shadow inner bottom and right; the inside in the fill colour.
  EXPECT_EQ(At(10 + 6, 20), g_GfxBlackColour);
  EXPECT_EQ(At(10 + 54, 50), g_GfxBlackColour);
  EXPECT_EQ(At(10, 20 + 15), g_GfxBlackColour);
  EXPECT_EQ(At(10 + 30, 20 + 1), g_GfxWhiteColour);
  EXPECT_EQ(At(10 + 1, 20 + 15), g_GfxWhiteColour);
  EXPECT_EQ(At(10 + 30, 20 + 29), g_GfxShadowColour);
  EXPECT_EQ(At(10 + 59, 20 + 15), g_GfxShadowColour);
  EXPECT_EQ(At(40, 35), 0x1234);
  // The corners are transparent: the background shows, the key never lands.
  EXPECT_EQ(At(10, 20), kGround);
  EXPECT_EQ(At(70, 50), kGround);
  EXPECT_TRUE(Untouched(0, 0, 219, 19));
  EXPECT_TRUE(Untouched(71, 20, 219, 50));
  // The target's state is left as it was.
  EXPECT_EQ(ctx_->fillColour, 0x1234);
  EXPECT_EQ(ctx_->penColour, kPen);
}

TEST_F(KeyFaceDrawing, PressedFaceAndTransparentInside) {
  GfxSetFillColour(ctx_, -1);
  GfxDrawKeyFace(ctx_, 10, 20, 70, 50, 5, kGfxKeyPressed);
  // Shadow edges run 4..56 and rows 4..26; inner top black, inner bottom white.
  EXPECT_EQ(At(10 + 4, 20), g_GfxShadowColour);
  EXPECT_EQ(At(10 + 56, 50), g_GfxShadowColour);
  EXPECT_EQ(At(10, 20 + 4), g_GfxShadowColour);
  EXPECT_EQ(At(10 + 30, 20 + 1), g_GfxBlackColour);
  EXPECT_EQ(At(10 + 30, 20 + 29), g_GfxWhiteColour);
  EXPECT_EQ(At(40, 35), kGround);  // only the frame reaches the target
  // r = 0 and a null context draw nothing.
  GfxClearContext(ctx_, kGround);
  GfxDrawKeyFace(ctx_, 10, 20, 70, 50, 0, 0);
  GfxDrawKeyFace(nullptr, 10, 20, 70, 50, 5, 0);
  // The pressed face was wiped above, so a changed pixel here could only come from the two calls
  // that must draw nothing.
  EXPECT_TRUE(Untouched(0, 0, 100, 60));
}

}  // namespace

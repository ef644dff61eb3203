#include "vistell/gfx/emu_painter.h"

#include <gtest/gtest.h>

#include <vector>

#include "vistell/gfx/emu_renderer.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/private_regions.h"

namespace {

TEST(EmuPainter, SystemColourColumnsAndKeptSlots) {
  ResetGfxGlobals();
  g_GfxBlackColour = 77;
  CEmuPainter::LoadSystemColours(16);
  EXPECT_EQ(g_GfxBlackColour, 0);
  EXPECT_EQ(g_GfxShadowColour, 8);
  EXPECT_EQ(g_GfxWhiteColour, 15);
  EXPECT_EQ(g_GfxRedColour, 3);
  EXPECT_EQ(g_GfxBrightRedColour, 4);
  EXPECT_EQ(g_GfxDarkBlueColour, 1);
  EXPECT_EQ(g_GfxBlueColour, 2);
  EXPECT_EQ(g_GfxYellowColour, 13);
  EXPECT_EQ(g_GfxTransparentKey, 1);
  const GfxColourTable after16 = GfxSystemColours;

  CEmuPainter::LoadSystemColours(256);
  for (int slot : {3, 6, 9, 14}) EXPECT_EQ(GfxSystemColours[slot], after16[slot]) << slot;
  for (int slot = 21; slot <= 40; ++slot) EXPECT_EQ(GfxSystemColours[slot], after16[slot]) << slot;
  EXPECT_EQ(g_GfxWhiteColour, 255);
  EXPECT_EQ(g_GfxBrightRedColour, 192);
  EXPECT_EQ(g_GfxRedColour, 128);
  EXPECT_EQ(GfxSystemColours[20], 237);
  EXPECT_EQ(g_GfxTransparentKey, 32);
  const GfxColourTable after256 = GfxSystemColours;

  CEmuPainter::LoadSystemColours(4);
  for (int slot : {3, 5, 6, 9, 14}) EXPECT_EQ(GfxSystemColours[slot], after256[slot]) << slot;
  for (int slot = 20; slot <= 40; ++slot) EXPECT_EQ(GfxSystemColours[slot], after256[slot]) << slot;
  EXPECT_EQ(g_GfxLightColour, 2);
  EXPECT_EQ(g_GfxDarkBlueColour, 3);

  CEmuPainter::LoadSystemColours(12345);  // any other count: the 65536 column
  EXPECT_EQ(GfxSystemColours, kGfxSystemColours65536);
  ResetGfxGlobals();
}

TEST(EmuPainter, ColourModeSelectsRendererAndBufferSize) {
  GfxSession session(65536);
  CEmuPainter* p = session.painter();
  const struct {
    int count;
    std::int64_t bytes;
  } sizes[] = {{4, 6}, {16, 9}, {256, 15}, {65536, 30}, {7, 9}};
  for (const auto& s : sizes) {
    p->SetColourMode(s.count);
    EXPECT_EQ(p->GetColourMode(), s.count);
    EXPECT_EQ(p->GetBufferSize(5, 3), s.bytes) << s.count;
  }
  p->SetColourMode(256);
  CEmuRenderer* tfs = p->GetRenderer();
  p->SetColourMode(4);  // keeps the renderer, loads the 4-colour column
  EXPECT_EQ(p->GetRenderer(), tfs);
  EXPECT_EQ(g_GfxWhiteColour, 1);
  p->SetColourMode(99);
  EXPECT_EQ(p->GetRenderer(), tfs);
  EXPECT_EQ(g_GfxWhiteColour, 0xFFFF);
}

TEST(EmuPainter, AFourColourPanelIsNotDrawnWithAnotherModesColours) {
  GfxSession session(256);
  CEmuPainter* p = session.painter();
  p->SetColourMode(4);
  EXPECT_FALSE(CEmuPainter::HasRendererFor(4));
  p->FillRect(0, 0, 9, 9, 2);
  p->SetPixel(20, 20, 1);
  p->Present();
  EXPECT_EQ(p->GetBackBufferDC()->GetPixel(5, 5), 0u);
  EXPECT_EQ(p->GetBackBufferDC()->GetPixel(20, 20), 0u);
  EXPECT_EQ(p->GetWindowDC()->GetPixel(0, 0), 0u);
}

// The frame handed to the web picture, recording and printing is the panel
// as drawn, whatever zoom and rotation the window shows it with.
TEST(EmuPainter, CopyFrameIgnoresTheWindowsZoomAndRotation) {
  GfxSession session(65536);
  CEmuPainter* p = session.painter();
  p->SetZoom(2.0f, 2.0f);
  p->SetRotation(90);
  p->FillRect(0, 0, 9, 4, 0xF800);  // a red band along the top
  std::vector<std::uint32_t> frame;
  int w = 0, h = 0;
  p->CopyFrame(&frame, &w, &h, 20, 10);
  ASSERT_EQ(w, 20);
  ASSERT_EQ(h, 10);
  ASSERT_EQ(frame.size(), 200u);
  EXPECT_EQ(frame[0] & 0xFFFFFF, frame[9 + 4 * 20] & 0xFFFFFF);
  EXPECT_NE(frame[0] & 0xFFFFFF, frame[10] & 0xFFFFFF) << "column 10 is outside the band";
  EXPECT_NE(frame[0] & 0xFFFFFF, frame[5 * 20] & 0xFFFFFF) << "row 5 is outside the band";
  EXPECT_EQ(frame[0] >> 24, 0xFFu);
  // A frame larger than the back buffer is cut to it.
  p->CopyFrame(&frame, &w, &h, 5000, 5000);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
}

// A secret on the panel (the level passwords) is painted over in every copy
// of the frame, and stays so until a frame drawn without it is presented.
TEST(EmuPainter, CopiesPaintOverPrivateRegions) {
  GfxSession session(65536);
  CEmuPainter* p = session.painter();
  p->FillRect(0, 0, 19, 9, 0xF800);
  const int owner = 0;
  GfxSetPrivateRegion(&owner, RECT{2, 3, 4, 5});
  std::vector<std::uint32_t> frame;
  int w = 0, h = 0;
  p->CopyFrame(&frame, &w, &h, 20, 10);
  ASSERT_EQ(frame.size(), 200u);
  EXPECT_EQ(frame[3 * 20 + 2], kGfxPrivateMaskPixel);
  EXPECT_EQ(frame[5 * 20 + 4], kGfxPrivateMaskPixel);
  EXPECT_NE(frame[5 * 20 + 5], kGfxPrivateMaskPixel);
  EXPECT_NE(frame[2 * 20 + 2], kGfxPrivateMaskPixel);
  GfxClearPrivateRegion(&owner);
  p->CopyFrame(&frame, &w, &h, 20, 10);
  EXPECT_EQ(frame[3 * 20 + 2], kGfxPrivateMaskPixel) << "the old frame still shows the secret";
  p->Present();
  p->CopyFrame(&frame, &w, &h, 20, 10);
  EXPECT_NE(frame[3 * 20 + 2], kGfxPrivateMaskPixel);
}

// A picture drawn once off screen and shown later looks as the same drawing
// does on the screen, in every colour mode; pixels of a screen context or
// of a context holding part of itself are none to give.
TEST(EmuPainter, ContextPixelsAreWhatTheScreenShowsOfTheSameDrawing) {
  for (int colours : {16, 256, 65536}) {
    SCOPED_TRACE(colours);
    GfxSession session(colours, 16);
    CEmuPainter* p = session.painter();
    // An odd width: the 16-colour rows end on half a byte.
    constexpr int kW = 7, kH = 3;
    GfxContextHandle off = GfxMakeContext(kW, kH);
    int owner = 0;
    GfxContextHandle screen(GfxCreateScreenContext(kW, kH, &owner));
    ASSERT_TRUE(off && screen);
    for (GfxContext* ctx : {off.get(), screen.get()})
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          GfxSetPenColour(ctx, (x * 37 + y * 101 + 5) % colours);
          GfxDrawPixel(ctx, x, y);
        }
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(p->ContextPixels(off.get(), &pixels));
    std::vector<std::uint32_t> shown;
    int w = 0, h = 0;
    p->CopyFrame(&shown, &w, &h, kW, kH);
    EXPECT_EQ(pixels, shown);
    EXPECT_FALSE(p->ContextPixels(screen.get(), &pixels));
    EXPECT_TRUE(pixels.empty());
    GfxContextHandle part(GfxCreatePartContext(kW, kH, RECT{2, 0, 4, 2}));
    EXPECT_FALSE(p->ContextPixels(part.get(), &pixels));
  }
}

TEST(EmuPainter, EachRendererKeepsItsOwnView) {
  GfxSession session(16);
  CEmuPainter* p = session.painter();
  p->SetZoom(3.0f, 3.0f);  // reaches the 16-colour renderer only
  p->SetColourMode(65536);
  float zx = 0, zy = 0;
  p->GetRenderer()->GetZoom(&zx, &zy);
  EXPECT_EQ(zx, 1.0f);
  p->SetZoom(2.0f, 2.0f);
  p->SetColourMode(16);
  p->GetRenderer()->GetZoom(&zx, &zy);
  EXPECT_EQ(zx, 3.0f);
}

TEST(EmuPainter, OperationsBeforeCreateDoNothing) {
  CEmuPainter p;
  p.SetColourMode(65536);
  p.FillRect(0, 0, 5, 5, 1);
  p.Present();
  std::uint8_t out[4] = {1, 2, 3, 4};
  p.CaptureRect(0, 0, 1, 0, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(p.GetBackBufferDC(), nullptr);
  ResetGfxGlobals();
}

}  // namespace

#include "vistell/gfx/emu_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/byte_io.h"
#include "vistell/gfx/emu_16bits_renderer.h"
#include "vistell/gfx/emu_sc_renderer.h"
#include "vistell/gfx/emu_tfs_renderer.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

struct Devices {
  GfxDeviceContext window;
  GfxDeviceContext back;
  explicit Devices(int bits = 32, int winW = 1024, int winH = 768) : window(winW, winH, bits), back(1024, 768, bits) {}
};

TEST(EmuRenderer, ColourTablesOfTheThreeModes) {
  Devices d;
  CEmu16BitsRenderer r16(&d.window, &d.back);
  CEmuSCRenderer sc(&d.window, &d.back);
  CEmuTFSRenderer tfs(&d.window, &d.back);
  EXPECT_EQ(r16.ToRgb(0xFFFF), GfxRgb(248, 252, 248));
  EXPECT_EQ(r16.ToRgb(0x1FFFF), GfxRgb(248, 252, 248));
  EXPECT_EQ(r16.FromRgb(GfxRgb(255, 255, 255)), 0xFFFF);
  EXPECT_EQ(r16.FromRgb(GfxRgb(8, 4, 8)), 0x0821);
  EXPECT_EQ(sc.ToRgb(1), GfxRgb(16, 16, 255));
  EXPECT_EQ(sc.ToRgb(0), GfxRgb(0, 0, 255));
  EXPECT_EQ(sc.ToRgb(15), GfxRgb(255, 255, 255));
  EXPECT_EQ(sc.ToRgb(20), GfxRgb(255, 255, 255));
  EXPECT_EQ(sc.FromRgb(GfxRgb(1, 2, 3)), 15);
  EXPECT_EQ(sc.FromRgb(GfxRgb(224, 224, 255)), 14);
  EXPECT_EQ(tfs.ToRgb(0xE3), GfxRgb(255, 0, 255));
  EXPECT_EQ(tfs.ToRgb(0x92), GfxRgb(146, 146, 170));
  EXPECT_EQ(tfs.FromRgb(GfxRgb(255, 0, 255)), 0xE3);
  EXPECT_EQ(tfs.FromRgb(GfxRgb(250, 0, 255)), 0x03);
  // Every panel colour comes back from its own RGB value.
  for (int c = 0; c < 65536; c += 7) EXPECT_EQ(r16.FromRgb(r16.ToRgb(c)), c);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(sc.FromRgb(sc.ToRgb(c)), c);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(tfs.FromRgb(tfs.ToRgb(c)), c);

  EXPECT_EQ(r16.BufferSize(0, 0, 4, 2), 30);
  EXPECT_EQ(sc.BufferSize(0, 0, 4, 2), 9);
  EXPECT_EQ(tfs.BufferSize(0, 0, 4, 2), 15);
}

TEST(EmuRenderer, SixteenBitDisplayBendsPaletteAndLevels) {
  Devices d(16);
  CEmuSCRenderer sc(&d.window, &d.back);
  CEmuTFSRenderer tfs(&d.window, &d.back);
  EXPECT_EQ(sc.ToRgb(1), GfxRgb(16, 16, 248));
  EXPECT_EQ(tfs.ToRgb(0xFF), GfxRgb(248, 248, 248));
  EXPECT_EQ(tfs.ToRgb(0x24), GfxRgb(32, 32, 0));
  // and a capture on that display still finds every colour again
  for (int c = 0; c < 256; ++c) {
    tfs.SetPixel(c, 0, c);
  }
  std::uint8_t out[256];
  tfs.CaptureRect(0, 0, 255, 0, out);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(out[c], c);
}

TEST(EmuRenderer, GdiStyleDrawingIncludesBothCorners) {
  Devices d;
  CEmu16BitsRenderer r(&d.window, &d.back);
  const COLORREF white = r.ToRgb(0xFFFF);
  r.FillRect(5, 5, 5, 5, 0xFFFF);
  EXPECT_EQ(d.back.GetPixel(5, 5), white);
  EXPECT_EQ(d.back.GetPixel(6, 5), 0u);
  EXPECT_EQ(d.back.GetPixel(5, 6), 0u);
  r.DrawHLine(10, 10, 1, 0xFFFF, 0);
  EXPECT_EQ(d.back.GetPixel(10, 1), white);
  EXPECT_EQ(d.back.GetPixel(11, 1), 0u);
  r.DrawVLine(20, 3, 6, 0xFFFF);
  EXPECT_EQ(d.back.GetPixel(20, 6), white);
  EXPECT_EQ(d.back.GetPixel(20, 7), 0u);
  // flag 0: top (colour 1) to bottom (colour 2)
  r.FillGradient(0, 100, 3, 103, 0xF800, 0x001F, 0);
  EXPECT_EQ(d.back.GetPixel(0, 100), GfxRgb(248, 0, 0));
  EXPECT_EQ(d.back.GetPixel(3, 100), GfxRgb(248, 0, 0));
  EXPECT_LT(GfxRedOf(d.back.GetPixel(0, 103)), 248);
  r.DrawVLine(30, -2000000000, 2000000000, 0x07E0);  // long lines cost only their visible rows
  EXPECT_EQ(d.back.GetPixel(30, 767), GfxRgb(0, 252, 0));
  r.FillGradient(40, -2000000000, 40, 2000000000, 0, 0xFFFF, 0);
  EXPECT_NE(d.back.GetPixel(40, 0), 0u);
  r.FillGradient(0, 110, 3, 113, 0xF800, 0x001F, 1);
  EXPECT_EQ(d.back.GetPixel(0, 113), GfxRgb(248, 0, 0));
  EXPECT_LT(GfxRedOf(d.back.GetPixel(3, 110)), 248);
}

TEST(EmuRenderer, PictureToDibOfAFourBitPicture) {
  Devices d;
  CEmuSCRenderer sc(&d.window, &d.back);
  const auto pic = MakePicture(3, 2, 4, {0x01, 0x20, 0x34, 0x50});
  std::vector<std::uint8_t> dib(static_cast<std::size_t>(CEmuRenderer::DibBytes(3, 2)));
  ASSERT_EQ(dib.size(), 64u);
  EXPECT_EQ(sc.PictureToDib(pic.data(), dib.data()), 1);
  EXPECT_EQ(sc.PictureToDib(nullptr, dib.data()), 0);
  EXPECT_EQ(platform::LoadU32LE(dib.data()), 40u);
  EXPECT_EQ(platform::LoadU32LE(dib.data() + 8), 2u);
  EXPECT_EQ(platform::LoadU16LE(dib.data() + 14), 24);
  EXPECT_EQ(platform::LoadU32LE(dib.data() + 20), 64u);
  // Picture row 0 is the last DIB row (stride 12); its third pixel is the
  // high nibble of the row's second byte (2): blue, green, red.
  const std::uint8_t* lastRow = dib.data() + 40 + 12;
  EXPECT_EQ(lastRow[6], 255);
  EXPECT_EQ(lastRow[7], 32);
  EXPECT_EQ(lastRow[8], 32);
  const std::uint8_t* firstRow = dib.data() + 40;  // picture row 1: 3, 4, 5
  EXPECT_EQ(firstRow[2], 48);
  EXPECT_EQ(firstRow[8], 80);
}

TEST(EmuRenderer, DrawImageKeyRules) {
  Devices d;
  CEmuSCRenderer sc(&d.window, &d.back);
  CEmuTFSRenderer tfs(&d.window, &d.back);
  // SC: key 16 is "no key", so the pixel of colour 15 is copied.
  const auto four = MakePicture(2, 1, 4, {0xF3});
  sc.DrawImage(0, 0, 2, 1, four.data(), 16);
  EXPECT_EQ(d.back.GetPixel(0, 0), sc.ToRgb(15));
  sc.FillRect(0, 0, 1, 0, 0);
  sc.DrawImage(0, 0, 2, 1, four.data(), 3);
  EXPECT_EQ(d.back.GetPixel(1, 0), sc.ToRgb(0));
  EXPECT_EQ(d.back.GetPixel(0, 0), sc.ToRgb(15));
  // TFS: key 16 is a colour, and that colour is skipped.
  const auto eight = MakePicture(2, 1, 8, {16, 0xFF});
  tfs.FillRect(0, 5, 1, 5, 0);
  tfs.DrawImage(0, 5, 2, 1, eight.data(), 16);
  EXPECT_EQ(d.back.GetPixel(0, 5), tfs.ToRgb(0));
  EXPECT_EQ(d.back.GetPixel(1, 5), tfs.ToRgb(0xFF));
  // A format the DIB cannot show is not drawn.
  const auto bits24 = MakePicture(1, 1, 32, {1, 2, 3});
  tfs.DrawImage(0, 5, 1, 1, bits24.data(), -1);
  EXPECT_EQ(d.back.GetPixel(0, 5), tfs.ToRgb(0));
}

// A keyed row long enough to be drawn many pixels at a time: every pixel of
// the key leaves the back buffer as it was, every other one lands, also where
// the row is cut at either edge of the buffer.
TEST(EmuRenderer, KeyedRowsKeepTheBackgroundUnderEveryKeyPixel) {
  constexpr int kWidth = 37;
  constexpr std::uint16_t kKey = 0x1234;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> values;
  for (int i = 0; i < kWidth; ++i) {
    // The key at irregular places, runs of it included.
    const bool key = i % 3 == 0 || i == 17 || i == 18 || i == 19;
    const std::uint16_t v = key ? kKey : static_cast<std::uint16_t>(0x0841 * (i % 31) + 0xF800 * (i & 1));
    values.push_back(v);
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  const auto picture = MakePicture(kWidth, 1, 16, bytes);
  for (int bits : {32, 16}) {
    Devices d(bits);
    CEmu16BitsRenderer sixteen(&d.window, &d.back);
    const COLORREF background = d.back.NearestColour(GfxRgb(0x20, 0x40, 0x60));
    for (int x : {3, -5, 1024 - 20}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, at " << x);
      d.back.FillRect(0, 0, 1024, 1, background);
      sixteen.DrawImage(x, 0, kWidth, 1, picture.data(), kKey);
      for (int i = 0; i < kWidth; ++i) {
        if (x + i < 0 || x + i >= 1024) continue;
        const std::uint16_t v = values[static_cast<std::size_t>(i)];
        const COLORREF expected =
            v == kKey ? background : d.back.NearestColour(GfxRgb((v >> 11) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3));
        EXPECT_EQ(d.back.GetPixel(x + i, 0), expected) << "pixel " << i;
      }
      EXPECT_EQ(d.back.GetPixel(x - 1, 0), x > 0 ? background : 0u) << "left of the row";
      EXPECT_EQ(d.back.GetPixel(x + kWidth, 0), x + kWidth < 1024 ? background : 0u) << "right of it";
    }
  }
}

// Pictures reach the back buffer in the colours of their 24-bit DIB, as the
// display shows them: the same at the picture's own size and stretched.
TEST(EmuRenderer, DrawImageShowsTheDibColoursOfEveryFormat) {
  for (int bits : {32, 16}) {
    Devices d(bits);
    CEmu16BitsRenderer sixteen(&d.window, &d.back);
    CEmuSCRenderer sc(&d.window, &d.back);
    CEmuTFSRenderer tfs(&d.window, &d.back);
    // Each with a key that none of its pixels has, so the keyed (stretching)
    // road draws every pixel.
    struct {
      CEmuRenderer* renderer;
      std::vector<std::uint8_t> picture;
      GfxColour unusedKey;
    } cases[] = {
        {&sixteen, MakePicture(3, 2, 16, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0x41, 0x08}),
         0x1111},
        {&sc, MakePicture(3, 2, 4, {0x01, 0x20, 0x9A, 0xF0}), 14},
        {&tfs, MakePicture(3, 2, 8, {0x00, 0x1F, 0xE0, 0x92, 0xFF, 0x6D}), 0x55},
    };
    for (auto& c : cases) {
      std::vector<std::uint8_t> dib(static_cast<std::size_t>(CEmuRenderer::DibBytes(3, 2)));
      ASSERT_EQ(c.renderer->PictureToDib(c.picture.data(), dib.data()), 1);
      auto dibColour = [&](int x, int y) {
        const std::uint8_t* p = dib.data() + 40 + 12 * (1 - y) + 3 * x;
        return d.back.NearestColour(GfxRgb(p[2], p[1], p[0]));
      };
      c.renderer->DrawImage(0, 0, 3, 2, c.picture.data(), -1);
      c.renderer->DrawImage(10, 0, 6, 4, c.picture.data(), c.unusedKey);
      // Half a byte off the left edge: the row starts at its second pixel.
      c.renderer->DrawImage(-1, 5, 3, 2, c.picture.data(), -1);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
          EXPECT_EQ(d.back.GetPixel(x, y), dibColour(x, y)) << bits << " " << x << "," << y;
          if (x > 0) {
            EXPECT_EQ(d.back.GetPixel(x - 1, 5 + y), dibColour(x, y)) << bits << " cut " << x << "," << y;
          }
          EXPECT_EQ(d.back.GetPixel(10 + 2 * x + 1, 2 * y + 1), dibColour(x, y)) << bits << " stretched";
        }
      }
    }
  }
}

TEST(EmuRenderer, CaptureFormatsAndDepths) {
  Devices d;
  CEmuSCRenderer sc(&d.window, &d.back);
  sc.SetPixel(0, 0, 1);
  sc.SetPixel(1, 0, 2);
  sc.SetPixel(2, 0, 3);
  std::uint8_t out[2] = {0xEE, 0xEE};
  sc.CaptureRect(0, 0, 2, 0, out);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0x30);

  CEmu16BitsRenderer r16(&d.window, &d.back);
  r16.FillRect(0, 10, 1, 10, 0x8C51);
  std::uint8_t px[4];
  r16.CaptureRect(0, 10, 1, 10, px);
  EXPECT_EQ(platform::LoadU16LE(px), 0x8C51);

  Devices eight(8);
  CEmuTFSRenderer tfs(&eight.window, &eight.back);
  std::uint8_t untouched[2] = {0xEE, 0xEE};
  tfs.CaptureRect(0, 0, 1, 0, untouched);
  EXPECT_EQ(untouched[0], 0xEE);
  EXPECT_EQ(untouched[1], 0xEE);
}

TEST(EmuRenderer, BlitRopUsesTheRowLengthInTheFirstUnit) {
  Devices d;
  CEmu16BitsRenderer r(&d.window, &d.back);
  std::uint16_t src[8] = {4, 0x00F0, 0x0F0F, 0, 0, 0x1111, 0x2222, 0};
  std::uint16_t dst[8] = {4, 0xFFFF, 0x00FF, 0, 0, 0, 0, 0};
  r.BlitRop(dst, 1, 0, 2, 1, src, 1, 0, 1);  // AND
  EXPECT_EQ(dst[1], 0x00F0);
  EXPECT_EQ(dst[2], 0x000F);
  r.BlitRop(dst, 1, 1, 2, 1, src, 1, 1, 3);  // NOT of row 1
  EXPECT_EQ(dst[5], 0xEEEE);
  EXPECT_EQ(dst[6], 0xDDDD);
}

TEST(EmuRenderer, ZoomBelowZeroBecomesOne) {
  Devices d;
  CEmu16BitsRenderer r(&d.window, &d.back);
  r.SetZoom(-1.5f, 0.0f);
  float x = 0, y = 0;
  r.GetZoom(&x, &y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 0.0f);
  r.SetZoom(std::nanf(""), 1e30f);  // not a number, and beyond any window
  r.GetZoom(&x, &y);
  EXPECT_EQ(x, 1.0f);
  r.SetViewport(0, 0, 10, 10);
  EXPECT_EQ(r.ComputePresentTransform().height, 1 << 16);
  r.Present();
}

TEST(EmuRenderer, PresentTransformOfTheExamples) {
  Devices d;
  CEmu16BitsRenderer r(&d.window, &d.back);
  const struct {
    int w, h, rotation;
    float zoom;
    int eDx, eDy;
  } cases[] = {{800, 480, 0, 1.0f, 0, 0},   {800, 480, 90, 1.0f, 480, 0}, {800, 480, -90, 1.0f, 0, 800},
               {800, 480, 270, 1.0f, 0, 800}, {320, 240, 180, 2.0f, 640, 480}, {320, 240, -180, 2.0f, 640, 480},
               {640, 480, 90, 1.5f, 720, 0}};
  for (const auto& c : cases) {
    r.SetViewport(0, 0, c.w, c.h);
    r.SetRotation(c.rotation);
    r.SetZoom(c.zoom, c.zoom);
    const GfxPresentTransform t = r.ComputePresentTransform();
    EXPECT_EQ(t.eDx, c.eDx) << c.rotation;
    EXPECT_EQ(t.eDy, c.eDy) << c.rotation;
    EXPECT_EQ(t.width, static_cast<int>(c.w * c.zoom));
  }
}

// Window pixel that shows logical pixel (lx, ly) of the destination, worked
// forward through the transform for each quarter turn.
POINT Forward(int rotation, const GfxPresentTransform& t, int lx, int ly) {
  switch (((rotation % 360) + 360) % 360) {
    case 0: return {lx + t.eDx, ly + t.eDy};
    case 90: return {t.eDx - 1 - ly, lx + t.eDy};
    case 180: return {t.eDx - 1 - lx, t.eDy - 1 - ly};
    default: return {ly + t.eDx, t.eDy - 1 - lx};
  }
}

TEST(EmuRenderer, PresentPlacesEveryPanelPixelForEachRotationAndZoom) {
  const int panelW = 40, panelH = 24;
  for (int rotation : {0, 90, 180, 270, -90, -180, -270}) {
    for (int zoom : {1, 2, 3}) {
      for (POINT viewport : {POINT{0, 0}, POINT{5, 3}}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation << " zoom " << zoom << " viewport " << viewport.x);
        Devices d(32, 200, 200);
        CEmu16BitsRenderer r(&d.window, &d.back);
        for (int y = 0; y < panelH; ++y)
          for (int x = 0; x < panelW; ++x) r.SetPixel(x, y, (x * 1237 + y * 91) & 0xFFFF);
        r.SetViewport(viewport.x, viewport.y, panelW, panelH);
        r.SetRotation(rotation);
        r.SetZoom(static_cast<float>(zoom), static_cast<float>(zoom));
        r.Present();
        const GfxPresentTransform t = r.ComputePresentTransform();
        // The viewport offset turns with the picture, so after a turn part of
        // the picture may fall left of or above the window.
        int wrong = 0, inside = 0, expectedWritten = 0;
        for (int y = 0; y < panelH; ++y)
          for (int x = 0; x < panelW; ++x)
            for (int v = 0; v < zoom; ++v)
              for (int u = 0; u < zoom; ++u) {
                const POINT p = Forward(rotation, t, t.destX + x * zoom + u, t.destY + y * zoom + v);
                if (p.x < 0 || p.y < 0 || p.x >= 200 || p.y >= 200) continue;
                ++inside;
                wrong += d.window.GetPixel(p.x, p.y) != d.back.GetPixel(x, y);
                expectedWritten += d.back.GetPixel(x, y) != 0;
              }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, panelW * panelH * zoom * zoom / 2);
        // Nothing outside the picture is written.
        int written = 0;
        for (int i = 0; i < 200 * 200; ++i) written += d.window.Pixels()[i] != 0xFF000000u;
        EXPECT_EQ(written, expectedWritten);
      }
    }
  }
}

TEST(EmuRenderer, PresentOfTheExampleAreas) {
  // Rotation 90 of an 800 x 480 panel: the window gets x 0..479, y 0..799;
  // the panel's top-left pixel lands at the top right.
  Devices d(32, 1000, 1000);
  CEmu16BitsRenderer r(&d.window, &d.back);
  r.FillRect(0, 0, 799, 479, 0xFFFF);
  r.SetPixel(0, 0, 0xF800);
  r.SetViewport(0, 0, 800, 480);
  r.SetRotation(90);
  r.Present();
  EXPECT_EQ(d.window.GetPixel(479, 0), GfxRgb(248, 0, 0));
  EXPECT_EQ(d.window.GetPixel(0, 799), GfxRgb(248, 252, 248));
  EXPECT_EQ(d.window.GetPixel(480, 0), 0u);
  EXPECT_EQ(d.window.GetPixel(0, 800), 0u);
}

TEST(EmuRenderer, PresentReadsThroughTheOriginAndShowsBlackBeyondTheBackBuffer) {
  for (int rotation : {0, 90}) {
    Devices d(32, 900, 900);
    CEmu16BitsRenderer r(&d.window, &d.back);
    r.FillRect(0, 0, 1023, 767, 0x07E0);
    r.SetPixel(10, 5, 0xF800);
    r.SetOrigin(10, 5);  // picture pixel (0, 0) is back-buffer pixel (10, 5)
    r.SetViewport(0, 0, 4, 800);
    r.SetRotation(rotation);
    d.window.FillRect(0, 0, 900, 900, GfxRgb(1, 2, 3));
    r.Present();
    const bool turned = rotation == 90;
    // turned clockwise: panel pixel (x, y) is window pixel (799 - y, x)
    auto shown = [&](int x, int y) { return turned ? d.window.GetPixel(799 - y, x) : d.window.GetPixel(x, y); };
    EXPECT_EQ(shown(0, 0), GfxRgb(248, 0, 0)) << rotation;
    EXPECT_EQ(shown(1, 0), GfxRgb(0, 252, 0)) << rotation;
    EXPECT_EQ(shown(0, 762), GfxRgb(0, 252, 0)) << rotation;
    EXPECT_EQ(shown(0, 763), 0u) << rotation;  // back-buffer row 768 and beyond
    EXPECT_EQ(shown(3, 799), 0u) << rotation;
  }
}

TEST(EmuRenderer, PresentAtOtherAnglesAndFractionalZoomStaysInside) {
  Devices d(32, 300, 300);
  CEmu16BitsRenderer r(&d.window, &d.back);
  r.FillRect(0, 0, 99, 59, 0x07E0);
  r.SetViewport(0, 0, 100, 60);
  r.SetRotation(45);
  r.SetZoom(1.5f, 1.5f);
  r.Present();
  int green = 0;
  for (int i = 0; i < 300 * 300; ++i) green += d.window.Pixels()[i] == 0xFF00FC00u;
  // area of 150 x 90 turned: about the same count of window pixels
  EXPECT_NEAR(green, 150 * 90, 150 * 90 / 50);
}

}  // namespace

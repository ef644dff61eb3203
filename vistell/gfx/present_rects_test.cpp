#include "vistell/gfx/present_rects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vistell/gfx/emu_16bits_renderer.h"

namespace {

// A 100 x 50 panel at viewport (10, 5) of a 300 x 300 window.
struct Presenter {
  GfxDeviceContext window{300, 300, 32};
  GfxDeviceContext back{1024, 768, 32};
  CEmu16BitsRenderer renderer{&window, &back};
  Presenter(float zoom, int rotation) {
    renderer.SetViewport(10, 5, 100, 50);
    renderer.SetZoom(zoom, zoom);
    renderer.SetRotation(rotation);
  }
  RECT Map(const RECT& r, int winW = 300, int winH = 300) const {
    return GfxPresentedRect(renderer.ComputePresentTransform(), back.Origin(), r, winW, winH);
  }
};

TEST(PresentRects, WorkedCases) {
  struct Case {
    const char* what;
    float zoom;
    int rotation;
    RECT back;
    RECT window;
    int winW = 300, winH = 300;
  };
  // Worked by hand from the presentation: the panel's rectangle zoomed to
  // (100 z) x (50 z) at the viewport times the zoom, turned about the window's
  // top left and moved back into the window; a turned window pixel shows the
  // panel pixel under its centre.
  const std::vector<Case> cases = {
      {"unturned", 1.0f, 0, {20, 10, 30, 12}, {30, 15, 40, 17}},
      {"zoom 2", 2.0f, 0, {20, 10, 30, 12}, {60, 30, 80, 34}},
      {"quarter turn", 1.0f, 90, {20, 10, 30, 12}, {33, 30, 35, 40}},
      {"quarter turn, zoom 2", 2.0f, 90, {20, 10, 30, 12}, {66, 60, 70, 80}},
      {"half turn", 1.0f, 180, {20, 10, 30, 12}, {60, 33, 70, 35}},
      {"three quarters", 1.0f, 270, {20, 10, 30, 12}, {15, 60, 17, 70}},
      {"zoom 0.5", 0.5f, 0, {20, 10, 30, 12}, {15, 7, 20, 8}},
      {"zoom 0.5 drops the row", 0.5f, 0, {20, 11, 30, 12}, {}},
      {"cut at the window's edge", 1.0f, 0, {20, 10, 30, 12}, {30, 15, 35, 17}, 35, 20},
      {"outside the panel", 1.0f, 0, {120, 10, 130, 12}, {}},
      {"any other angle: the whole window", 1.0f, 45, {20, 10, 30, 12}, {0, 0, 300, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Presenter s(c.zoom, c.rotation);
    const RECT got = s.Map(c.back, c.winW, c.winH);
    if (c.window.right <= c.window.left)
      EXPECT_TRUE(got.right <= got.left || got.bottom <= got.top);
    else
      EXPECT_EQ(c.window, got);
  }
}

// Back-buffer pixel (x, y) as a value no window pixel holds before.
uint32_t Mark(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(y) << 12) | static_cast<uint32_t>(x); }
constexpr uint32_t kUnwritten = 0x00FFFFFFu;

// The mapped rectangle is exactly where the whole presentation puts the
// rectangle's pixels, and a presentation cut to it writes those pixels
// alone, each as the whole one does.
TEST(PresentRects, MatchWhatThePresentationWrites) {
  const std::vector<RECT> rects = {{20, 10, 30, 12}, {0, 0, 1, 1}, {99, 49, 100, 50}, {3, 7, 64, 33}};
  for (float zoom : {0.75f, 1.0f, 1.25f, 2.0f}) {
    for (int rotation : {0, 90, 180, 270}) {
      Presenter s(zoom, rotation);
      for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) s.back.Pixels()[y * 1024 + x] = Mark(x, y);
      std::fill(s.window.Pixels(), s.window.Pixels() + 300 * 300, kUnwritten);
      s.renderer.Present();
      const std::vector<uint32_t> whole(s.window.Pixels(), s.window.Pixels() + 300 * 300);
      for (const RECT& r : rects) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << " turn " << rotation << " rect " << r.left << ","
                                        << r.top << "," << r.right << "," << r.bottom);
        const RECT w = s.Map(r);
        auto inside = [](const RECT& q, int x, int y) { return x >= q.left && x < q.right && y >= q.top && y < q.bottom; };
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
          for (int x = 0; x < 300; ++x) {
            const uint32_t v = whole[static_cast<size_t>(y) * 300 + x];
            const bool fromRect = v != kUnwritten && inside(r, static_cast<int>(v & 0xFFF), static_cast<int>((v >> 12) & 0xFFF));
            wrong += fromRect != inside(w, x, y);
          }
        EXPECT_EQ(0, wrong);
        if (w.right <= w.left) continue;
        std::fill(s.window.Pixels(), s.window.Pixels() + 300 * 300, kUnwritten);
        s.renderer.Present(&w);
        int differ = 0;
        for (int y = 0; y < 300; ++y)
          for (int x = 0; x < 300; ++x) {
            const uint32_t v = s.window.Pixels()[y * 300 + x];
            differ += v != (inside(w, x, y) ? whole[static_cast<size_t>(y) * 300 + x] : kUnwritten);
          }
        EXPECT_EQ(0, differ);
      }
    }
  }
}

}  // namespace

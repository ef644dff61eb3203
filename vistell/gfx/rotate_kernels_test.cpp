#include "vistell/gfx/rotate_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vistell/gfx/emu_16bits_renderer.h"
#include "vistell/gfx/gfx_device.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kUntouched = 0x12345678u;  // no opaque pixel has this value
constexpr int kBackW = 1024, kBackH = 768;

// Every back-buffer pixel its own value, so a pixel from the wrong place shows.
std::uint32_t BackPixel(int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(y) << 10 | static_cast<std::uint32_t>(x); }

// Restores the kernels a test chose, also when it fails.
struct KernelsInUse {
  explicit KernelsInUse(const GfxTurnKernels& k) { GfxUseTurnKernels(k); }
  ~KernelsInUse() { GfxUseTurnKernels(GfxBestTurnKernels()); }
};

const GfxTurnKernels* const kBoth[] = {&GfxPortableTurnKernels(), &GfxBestTurnKernels()};

struct Case {
  int w, h;      // panel size
  float zoom;
  int vx, vy;    // viewport offset
  int ox, oy;    // back-buffer origin
  int windowW, windowH;
};

// The window the presentation must leave, worked forward by hand: zoomed
// pixel (i, j) of the picture (i of n shows panel pixel i * w / n) sits at
// logical (viewport * zoom + (i, j)), and a turn by 90 degrees clockwise puts
// logical (lx, ly) at window (height - 1 - ly, lx), by 180 at (width - 1 -
// lx, height - 1 - ly) and by 270 at (ly, width - 1 - lx), width and height
// being the zoomed picture's.
std::vector<std::uint32_t> Expected(const Case& c, int rotation) {
  std::vector<std::uint32_t> window(static_cast<std::size_t>(c.windowW) * c.windowH, kUntouched);
  const int zw = static_cast<int>(static_cast<float>(c.w) * c.zoom), zh = static_cast<int>(static_cast<float>(c.h) * c.zoom);
  const int destX = static_cast<int>(static_cast<float>(c.vx) * c.zoom), destY = static_cast<int>(static_cast<float>(c.vy) * c.zoom);
  for (int j = 0; j < zh; ++j)
    for (int i = 0; i < zw; ++i) {
      const int bx = i * c.w / zw + c.ox, by = j * c.h / zh + c.oy;
      const std::uint32_t pixel = (bx >= 0 && by >= 0 && bx < kBackW && by < kBackH) ? BackPixel(bx, by) : kBlack;
      const int lx = destX + i, ly = destY + j;
      int X = lx, Y = ly;
      if (rotation == 90) X = zh - 1 - ly, Y = lx;
      if (rotation == 180) X = zw - 1 - lx, Y = zh - 1 - ly;
      if (rotation == 270) X = ly, Y = zw - 1 - lx;
      if (X >= 0 && Y >= 0 && X < c.windowW && Y < c.windowH) window[static_cast<std::size_t>(Y) * c.windowW + X] = pixel;
    }
  return window;
}

// Window pixels that differ, and the first of them, for the message.
testing::AssertionResult SameWindow(const std::vector<std::uint32_t>& expected, const GfxDeviceContext& window) {
  int wrong = 0, first = -1;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (window.Pixels()[i] != expected[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++wrong;
    }
  if (wrong == 0) return testing::AssertionSuccess();
  char values[64];
  std::snprintf(values, sizeof values, "%08X instead of %08X", window.Pixels()[first],
                expected[static_cast<std::size_t>(first)]);
  return testing::AssertionFailure() << wrong << " pixels wrong, first at x " << first % window.Width() << " y "
                                     << first / window.Width() << ": " << values;
}

void PresentAndCompare(const Case& c) {
  GfxDeviceContext window(c.windowW, c.windowH), back(kBackW, kBackH);
  for (int y = 0; y < kBackH; ++y)
    for (int x = 0; x < kBackW; ++x) back.Pixels()[static_cast<std::size_t>(y) * kBackW + x] = BackPixel(x, y);
  back.SetOrigin(c.ox, c.oy);
  CEmu16BitsRenderer r(&window, &back);
  r.SetViewport(c.vx, c.vy, c.w, c.h);
  r.SetZoom(c.zoom, c.zoom);
  for (const GfxTurnKernels* kernels : kBoth) {
    KernelsInUse use(*kernels);
    for (int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << kernels->name << " rotation " << rotation << " zoom " << c.zoom << " panel "
                                      << c.w << " x " << c.h << " window " << c.windowW << " x " << c.windowH);
      std::fill(window.Pixels(), window.Pixels() + static_cast<std::size_t>(c.windowW) * c.windowH, kUntouched);
      r.SetRotation(rotation);
      r.Present();
      EXPECT_TRUE(SameWindow(Expected(c, rotation), window));
    }
  }
}

// Sizes below, at and across the 8-pixel vectors and the 64-pixel tiles;
// window rows that allow whole-line stores and rows that do not.
TEST(RotateKernels, EveryQuarterTurnAndZoomMatchesTheHandWorkedWindow) {
  for (float zoom : {1.0f, 2.0f, 3.0f, 1.5f})
    for (const auto& size : {std::pair{1, 1}, {7, 5}, {8, 8}, {16, 24}, {37, 21}, {130, 67}}) {
      const int side = static_cast<int>(static_cast<float>(std::max(size.first, size.second)) * zoom);
      for (int windowSide : {side + 3, (side + 31) / 16 * 16})
        PresentAndCompare({size.first, size.second, zoom, 0, 0, 0, 0, windowSide, windowSide});
    }
}

// A window smaller than the picture cuts zoomed pixels in half; a viewport
// offset moves part of the turned picture off the window; an origin near the
// back buffer's corner, or before it, shows black beyond it.
TEST(RotateKernels, CutPicturesOffsetsAndPixelsBeyondTheBackBuffer) {
  const Case cases[] = {
      {70, 50, 2.0f, 0, 0, 0, 0, 61, 75},     {70, 50, 1.0f, 0, 0, 0, 0, 33, 41},
      {40, 24, 2.0f, 5, 3, 0, 0, 200, 200},   {40, 24, 3.0f, 5, 3, 0, 0, 200, 200},
      {90, 70, 2.0f, 0, 0, 980, 730, 200, 200}, {90, 70, 1.0f, 0, 0, 1000, 700, 100, 100},
      {33, 17, 1.5f, 2, 1, 1010, 760, 80, 80},   {40, 30, 2.0f, 0, 0, -5, -3, 100, 100},
      {40, 30, 1.0f, 0, 0, -9, -12, 64, 64},
  };
  for (const Case& c : cases) PresentAndCompare(c);
}

// The widening of one line along every kind of map, against the map taken
// pixel by pixel: blocks cut at either end, black at the ends, a zoom that
// is not whole, blocks running backwards, and maps with no blocks at all.
TEST(RotateKernels, LineWideningFollowsTheMap) {
  std::vector<std::uint32_t> line(200);
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 7919);
  auto zoomed = [](int from, int count, int zoom, int step, int cutFront, int cutBack) {
    std::vector<std::int32_t> m;
    for (int k = 0; k < count; ++k)
      for (int u = 0; u < zoom; ++u) m.push_back(from + step * k);
    m.erase(m.begin(), m.begin() + cutFront);
    m.resize(m.size() - static_cast<std::size_t>(cutBack));
    return m;
  };
  std::vector<std::vector<std::int32_t>> maps = {
      zoomed(10, 40, 1, 1, 0, 0),  zoomed(50, 40, 1, -1, 0, 0), zoomed(10, 41, 2, 1, 1, 1), zoomed(90, 33, 2, -1, 1, 0),
      zoomed(20, 30, 3, 1, 2, 1),  zoomed(60, 17, 3, -1, 0, 2), zoomed(5, 9, 2, 1, 0, 0),  {},
      {-1, -1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, -1},
      {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8, 9, 9, 10, 11, 11, 12},  // zoom 1.5
      {7, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16},
      {-1, -1, -1}, {4, 9, 2, 2, 2, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, -1, 3},
  };
  for (const GfxTurnKernels* kernels : kBoth)
    for (std::size_t k = 0; k < maps.size(); ++k) {
      GfxLineMap map;
      map.index = maps[k];
      GfxFindBlocks(&map);
      const int origin = -2;  // source index s is line[s + 2]
      std::vector<std::uint32_t> out(map.index.size(), kUntouched);
      kernels->expand(line.data(), origin, map, out.data());
      for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int32_t s = map.index[i];
        ASSERT_EQ(out[i], s < 0 ? kBlack : line[static_cast<std::size_t>(s - origin)])
            << kernels->name << " map " << k << " pixel " << i;
      }
    }
}

}  // namespace

// Presentation and fills of a full panel screen: a 1024 x 768 RGB565 frame
// shown at each quarter turn and zoom 1 and 2, and full-screen solid fills.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_types.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/rotate_kernels.h"

namespace {

struct Panel {
  int owner = 0;
  GfxContextHandle screenHandle;
  GfxContext* screen = nullptr;
  GfxContextHandle offScreenHandle;
  GfxContext* offScreen = nullptr;
  explicit Panel(int rotation = 90, int zoom = 2) {
    ResetGfxGlobals();
    CEmuPainter* p = GfxCreatePainter();
    // Wide and tall enough for the panel at zoom 2 either way round.
    p->Create(1024 * 2, 1024 * 2);
    p->SetColourMode(65536);
    GfxInit(65536);
    p->SetViewport(0, 0, 1024, 768);
    p->SetZoom(static_cast<float>(zoom), static_cast<float>(zoom));
    p->SetRotation(rotation);
    screenHandle = GfxMakeContext(1024, 768);
    screen = screenHandle.get();
    screen->screenOwner = &owner;
    offScreenHandle = GfxMakeContext(1024, 768);
    offScreen = offScreenHandle.get();
    for (int y = 0; y < 768; ++y) {
      GfxSetPenColour(screen, (y * 37) & 0xFFFF);
      GfxDrawHRun(screen, 0, 1023, y);
    }
  }
  ~Panel() {
    screenHandle.reset();
    offScreenHandle.reset();
    ResetGfxGlobals();
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The 1024 x 768 panel presented at each quarter turn and at zoom 1 and 2, by
// the loops this processor runs best and by the portable ones. Beside each, its
// yardstick: memcpy of as many bytes as it writes, from a buffer of its own
// into the window's pixels, timed before every present so both meet the same
// machine (the load of others, the state of the caches). x_memcpy is the ratio
// of the medians, x_memcpy_min that of the fastest runs, which others' load
// disturbs least. Time is the present's alone; CPU counts the memcpy too.
void BM_PresentRgb565(benchmark::State& state) {
  const int rotation = static_cast<int>(state.range(0));
  const int zoom = static_cast<int>(state.range(1));
  const GfxTurnKernels& kernels = state.range(2) ? GfxPortableTurnKernels() : GfxBestTurnKernels();
  GfxUseTurnKernels(kernels);
  state.SetLabel(kernels.name);
  Panel panel(rotation, zoom);
  CEmuPainter* p = GfxGetPainter();
  std::uint32_t* window = p->GetWindowDC()->Pixels();
  const std::size_t pixels = std::size_t{1024} * 768 * zoom * zoom;
  const std::vector<std::uint32_t> source(pixels, 0x123456);
  std::vector<double> presentMs, memcpyMs;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); };
  p->Present();
  for (auto _ : state) {
    auto start = Clock::now();
    std::memcpy(window, source.data(), pixels * 4);
    benchmark::ClobberMemory();
    memcpyMs.push_back(ms(start));
    start = Clock::now();
    p->Present();
    benchmark::DoNotOptimize(window[12345]);
    presentMs.push_back(ms(start));
    state.SetIterationTime(presentMs.back() / 1000);
  }
  const double fastestPresent = *std::min_element(presentMs.begin(), presentMs.end());
  const double fastestMemcpy = *std::min_element(memcpyMs.begin(), memcpyMs.end());
  state.counters["present_ms"] = Median(presentMs);
  state.counters["memcpy_ms"] = Median(memcpyMs);
  state.counters["x_memcpy"] = Median(presentMs) / Median(memcpyMs);
  state.counters["x_memcpy_min"] = fastestPresent / fastestMemcpy;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels) * 4);
  GfxUseTurnKernels(GfxBestTurnKernels());
}
// portable 1: the loops other processors run, on this one.
BENCHMARK(BM_PresentRgb565)
    ->ArgNames({"rotation", "zoom", "portable"})
    ->ArgsProduct({{0, 90, 180, 270}, {1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ScreenSolidFill(benchmark::State& state) {
  Panel panel;
  GfxColour c = 0;
  for (auto _ : state) {
    GfxFillRect(panel.screen, 0, 0, 1023, 767, c++ & 0xFFFF);
    benchmark::DoNotOptimize(GfxGetPainter()->GetBackBufferDC()->Pixels()[999]);
  }
}
BENCHMARK(BM_ScreenSolidFill)->Unit(benchmark::kMillisecond);

void BM_OffScreenSolidFill(benchmark::State& state) {
  Panel panel;
  GfxColour c = 0;
  for (auto _ : state) {
    GfxFillRect(panel.offScreen, 0, 0, 1023, 767, c++ & 0xFFFF);
    benchmark::DoNotOptimize(panel.offScreen->pixels[999]);
  }
}
BENCHMARK(BM_OffScreenSolidFill)->Unit(benchmark::kMillisecond);

// Elements paint off-screen and are copied onto the screen context: the
// whole panel through a picture into the back buffer.
void BM_CopyFullContextToScreen(benchmark::State& state) {
  Panel panel;
  GfxFillRect(panel.offScreen, 0, 0, 1023, 767, 0x1234);
  for (auto _ : state) {
    GfxCopyContextToScreen(panel.offScreen, 0, 0, 1023, 767, 0, 0);
    benchmark::DoNotOptimize(GfxGetPainter()->GetBackBufferDC()->Pixels()[999]);
  }
}
BENCHMARK(BM_CopyFullContextToScreen)->Unit(benchmark::kMillisecond);

// The yardstick of the copy above: memcpy of the same bytes, the off-screen
// context's 1024 x 768 RGB565 pixels into the back buffer's 0xRRGGBB ones
// (as many bytes as the copy writes).
void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  Panel panel;
  GfxFillRect(panel.offScreen, 0, 0, 1023, 767, 0x1234);
  std::uint32_t* back = GfxGetPainter()->GetBackBufferDC()->Pixels();
  const std::size_t bytes = std::size_t{1024} * 768 * 4;
  std::vector<std::uint32_t> source(bytes / 4, 0x123456);
  for (auto _ : state) {
    std::memcpy(back, source.data(), bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

// A 16-colour panel's frame of sub-windows: four 400 x 240 pictures of 4
// bits a pixel (two of them keyed) drawn to the screen, filling 800 x 480.
void BM_FourBitSubWindowsFrame(benchmark::State& state) {
  ResetGfxGlobals();
  CEmuPainter* p = GfxCreatePainter();
  p->Create(800, 480);
  p->SetColourMode(16);
  GfxInit(16);
  p->SetViewport(0, 0, 800, 480);
  int owner = 0;
  GfxContextHandle screenHandle = GfxMakeContext(800, 480);
  GfxContext* screen = screenHandle.get();
  screen->screenOwner = &owner;
  constexpr int kW = 400, kH = 240;
  std::vector<std::uint8_t> pictures[2];
  for (int keyed = 0; keyed < 2; ++keyed) {
    std::vector<std::uint8_t>& pic = pictures[keyed];
    pic.assign(kGfxPictureHeaderBytes + std::size_t{kW / 2} * kH, 0);
    pic[0] = kW >> 8, pic[1] = kW & 0xFF, pic[2] = kH >> 8, pic[3] = kH & 0xFF;
    pic[4] = 4;
    pic[5] = static_cast<std::uint8_t>(keyed);
    pic[11] = 0;
    for (std::size_t i = kGfxPictureHeaderBytes; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i * 7);
  }
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) GfxDrawPicture(screen, (k % 2) * kW, (k / 2) * kH, pictures[k / 2].data());
    benchmark::DoNotOptimize(p->GetBackBufferDC()->Pixels()[999]);
  }
  ResetGfxGlobals();
}
BENCHMARK(BM_FourBitSubWindowsFrame)->Unit(benchmark::kMillisecond);

}  // namespace

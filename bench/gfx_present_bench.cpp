// Presentation and fills of a full panel screen: a 1024 x 768 RGB565 frame
// shown at zoom 2 turned by 90 degrees, and full-screen solid fills.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_types.h"
#include "vistell/gfx/globals.h"

namespace {

struct Panel {
  int owner = 0;
  GfxContextHandle screenHandle;
  GfxContext* screen = nullptr;
  GfxContextHandle offScreenHandle;
  GfxContext* offScreen = nullptr;
  Panel() {
    ResetGfxGlobals();
    CEmuPainter* p = GfxCreatePainter();
    p->Create(768 * 2, 1024 * 2);
    p->SetColourMode(65536);
    GfxInit(65536);
    p->SetViewport(0, 0, 1024, 768);
    p->SetZoom(2.0f, 2.0f);
    p->SetRotation(90);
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

void BM_PresentRgb565Zoom2Rotation90(benchmark::State& state) {
  Panel panel;
  CEmuPainter* p = GfxGetPainter();
  for (auto _ : state) {
    p->Present();
    benchmark::DoNotOptimize(p->GetWindowDC()->Pixels()[12345]);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 768 * 4);
}
BENCHMARK(BM_PresentRgb565Zoom2Rotation90)->Unit(benchmark::kMillisecond);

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

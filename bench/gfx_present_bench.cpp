// Presentation and fills of a full panel screen: a 1024 x 768 RGB565 frame
// shown at zoom 2 turned by 90 degrees, and full-screen solid fills.
#include <benchmark/benchmark.h>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"

namespace {

struct Panel {
  int owner = 0;
  GfxContext* screen = nullptr;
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
    screen = GfxCreateContext(1024, 768);
    screen->screenOwner = &owner;
    offScreen = GfxCreateContext(1024, 768);
    for (int y = 0; y < 768; ++y) {
      GfxSetPenColour(screen, (y * 37) & 0xFFFF);
      GfxDrawHRun(screen, 0, 1023, y);
    }
  }
  ~Panel() {
    GfxDestroyContext(screen);
    GfxDestroyContext(offScreen);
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

}  // namespace

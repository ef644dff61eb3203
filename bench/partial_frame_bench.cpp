// A frame of a screen whose every element changed, drawn as the Drawing
// thread draws changes (the changed elements' areas, RenderChanged) beside
// the whole frame (RenderFrame), at 100, 1,000 and 10,000 number displays
// in a grid over the 800 x 480 panel, a pixel apart. The goal: the changes
// never cost more than the whole frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/screen_bench_util.h"
#include "platform/byte_io.h"
#include "vistell/core/element.h"
#include "vistell/core/screen.h"
#include "vistell/core/testing/panel_driver_double.h"

namespace {

// Every item reads 42.
class ValuePanel : public PanelDriverDouble {
 public:
  ValuePanel() : PanelDriverDouble(false) { screenRecords = {std::vector<uint8_t>{1, 0}}; }
  int ReadItem(uint16_t, uint16_t, ItemDescriptor* d) override {
    if (!d || !d->value) return 1;
    const size_t size = ItemSizeOfMemLen(d->memLen);
    for (size_t i = 0; i < d->count && (i + 1) * size <= d->valueCapacity; ++i) {
      if (size == 2) platform::StoreU16LE(d->value + 2 * i, 42);
      if (size == 4) platform::StoreU32LE(d->value + 4 * i, 42);
    }
    return 1;
  }
};

// n displays in rows and columns of the panel's proportions.
std::string Displays(int n) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(n * 800.0 / 480.0)));
  const int rows = (n + columns - 1) / columns;
  const int w = 800 / columns, h = 480 / rows;
  std::string text = "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31727\n";
  for (int i = 0; i < n; ++i) {
    text += "[Element]\nX=" + std::to_string(i % columns * w) + "\nY=" + std::to_string(i / columns * h) +
            "\nWidth=" + std::to_string(std::max(1, w - 1)) + "\nHeight=" + std::to_string(std::max(1, h - 1)) +
            "\nType=5\nSubType=1\nStyle=1\nReadMemLen=2\nReadMemFmt=2\nReadVar=0100\nIntNum=3\nDotNum=1\n[State]\nValue=0\nBgColor=65535\nFgColor=2016\nFontColor=20\nFontSize=1\n"
            "FontAlign=34\n";
  }
  return text;
}

void DirtyAll(CDesktop& desktop) {
  for (CElement* e : desktop.GetCurrentScreen()->GetElements()) e->SetDirty();
}

void BM_WholeFrame(benchmark::State& state) {
  ValuePanel panel;
  screen_bench::OnScreen(state, Displays(static_cast<int>(state.range(0))), "partial", panel, RECT{0, 0, 799, 479},
                         [&state](CDesktop& desktop) {
                           for (auto _ : state) {
                             DirtyAll(desktop);
                             desktop.RenderFrame();
                           }
                         });
}
BENCHMARK(BM_WholeFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ChangedElementsFrame(benchmark::State& state) {
  ValuePanel panel;
  screen_bench::OnScreen(state, Displays(static_cast<int>(state.range(0))), "partial", panel, RECT{0, 0, 799, 479},
                         [&state](CDesktop& desktop) {
                           desktop.RenderFrame();  // the frame the changes are drawn into
                           std::vector<RECT> drawn;
                           for (auto _ : state) {
                             DirtyAll(desktop);
                             if (!desktop.RenderChanged(&drawn)) {
                               state.SkipWithError("the changes were not drawn");
                               break;
                             }
                           }
                           state.counters["areas"] = static_cast<double>(drawn.size());
                         });
}
BENCHMARK(BM_ChangedElementsFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

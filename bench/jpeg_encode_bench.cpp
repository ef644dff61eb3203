// Encoding one 800 x 480 panel frame as the web picture and as a video frame
// is: goal under 8 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vistell/core/jpeg_encoder.h"

namespace {

// A panel-like frame: flat fills, a gradient bar, thin lines and fine detail.
std::vector<uint32_t> PanelFrame(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0xFFC0C0C0u;
      if (y < 40) c = 0xFF000080u;
      else if (x > 600 && y > 100 && y < 400) c = 0xFF000000u | (static_cast<uint32_t>(y * 255 / h) << 8);
      else if ((x / 100 + y / 60) % 2 == 0) c = 0xFFFFFFFFu;
      if (x % 37 == 0 || y % 29 == 0) c = 0xFF202020u;
      if (y > 420 && ((x * 7 + y * 3) % 11) < 3) c = 0xFFFF0000u;
      px[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return px;
}

void BM_EncodePanelFrame(benchmark::State& state) {
  const int w = 800, h = 480;
  const std::vector<uint32_t> frame = PanelFrame(w, h);
  JpegEncoder encoder;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!encoder.Encode({frame.data(), w, h, w * 4u, JpegPixels::kXrgb32}, &out)) state.SkipWithError("encode");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodePanelFrame)->Unit(benchmark::kMillisecond);

}  // namespace

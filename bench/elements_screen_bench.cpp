// One frame of the element library on the Drawing thread, 800 x 480 in 65536
// colours, values served by a panel double: 100 displays and meters (goal
// under 2 ms), 100 process elements (under 3 ms), both in the CE look (under
// 4 ms), and a hostile screen of huge elements partly on the panel beside
// the same elements cut to what shows (about the same cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "bench/screen_bench_util.h"
#include "platform/byte_io.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/core/testing/panel_driver_double.h"
#include "vistell/link/rpc_packet.h"

namespace {

// Every item reads 42 (and limits 10, 90, 50), every clock 9:05:07.
class ValuePanel : public PanelDriverDouble {
 public:
  ValuePanel() : PanelDriverDouble(false) {
    std::vector<uint8_t> clock(14);
    const uint16_t fields[7] = {7, 5, 9, 5, 3, 2, 2024};
    for (int i = 0; i < 7; ++i) platform::StoreU16LE(clock.data() + 2 * i, fields[i]);
    Answer(panel_request::kClock, PanelAnswer::Bytes(clock));
    screenRecords = {std::vector<uint8_t>{1, 0}};
  }
  // The poll's values: every item holds them.
  int ReadItem(uint16_t, uint16_t, ItemDescriptor* d) override {
    if (!d || !d->value) return 1;
    const uint32_t words[4] = {42, 10, 90, 50};
    const size_t size = ItemSizeOfMemLen(d->memLen);
    for (size_t i = 0; i < d->count && (i + 1) * size <= d->valueCapacity; ++i) {
      if (size == 1) d->value[i] = static_cast<uint8_t>('A' + i % 26);
      if (size == 2) platform::StoreU16LE(d->value + 2 * i, static_cast<uint16_t>(words[i % 4]));
      if (size == 4) platform::StoreU32LE(d->value + 4 * i, words[i % 4]);
    }
    return 1;
  }
};

// Ten rows of ten 80 x 48 cells: numbers, texts, clocks and the meters.
std::string HundredElements() {
  std::string text = "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31727\n";
  const char* kinds[] = {
      "Type=5\nSubType=1\nStyle=1\nReadMemLen=2\nReadMemFmt=2\nReadVar=01%02X\nIntNum=3\nDotNum=1\n",
      "Type=5\nSubType=2\nStyle=2\nReadVar=02%02X\nStringLen=8\n",
      "Type=5\nSubType=4\nDataFmt=0\n",
      "Type=4\nSubType=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=03%02X\nMinValue=0\nMaxValue=100\nScaleNumber=5\nShowRange=1\nIntNum=3\n",
      "Type=4\nSubType=2\nReadMemLen=2\nReadMemFmt=3\nReadVar=04%02X\nMinValue=0\nMaxValue=100\nScaleNumber=6\nIntNum=3\n",
      "Type=4\nSubType=3\nReadMemLen=2\nReadMemFmt=3\nReadVar=05%02X\nMinValue=0\nMaxValue=100\nScaleNumber=4\nIntNum=3\n",
  };
  for (int i = 0; i < 100; ++i) {
    char keys[512];
    std::snprintf(keys, sizeof keys, kinds[i % 6], i);
    text += "[Element]\nX=" + std::to_string(i % 10 * 80) + "\nY=" + std::to_string(i / 10 * 48) +
            "\nWidth=80\nHeight=48\n" + keys +
            "[State]\nValue=0\nBgColor=65535\nFgColor=2016\nFontColor=20\nFontSize=4\nFontAlign=34\n";
  }
  return text;
}

// Ten rows of ten 80 x 48 cells: tanks, level pipes, bars, deviation bars, the
// four pies, flow pipes, fittings, state pictures and shapes.
std::string HundredProcessElements() {
  std::string text = "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31727\n";
  const char* range = "ReadMemLen=2\nReadMemFmt=3\nReadVar=%02X\nMinValue=0\nMaxValue=100\nShowRange=1\nLLimitValue=20\n"
                      "HLimitValue=80\nShowTarget=1\nTargetValue=50\n";
  const std::string kinds[] = {
      std::string("Type=14\nSubType=1\nStyle=0\n") + range,
      std::string("Type=14\nSubType=2\nStyle=1\n") + range,
      std::string("Type=3\nSubType=1\nStyle=1\nBarStyle=2\n") + range,
      std::string("Type=3\nSubType=2\nBarStyle=0\nStandardValue=50\nDeviationValue=10\n") + range,
      std::string("Type=13\nSubType=1\n") + range,
      std::string("Type=13\nSubType=2\nStyle=1\n") + range,
      std::string("Type=13\nSubType=3\n") + range,
      std::string("Type=13\nSubType=4\nStyle=3\n") + range,
      "Type=14\nSubType=6\nStyle=256\n",
      "Type=14\nSubType=7\nStyle=256\n",
      "Type=14\nSubType=3\nStyle=768\n",
      "Type=14\nSubType=5\nStyle=256\n",
      "Type=7\nSubType=1\nStyle=1\nnState=2\nChangeTime=100\nReadMemLen=2\nReadMemFmt=3\nReadVar=%02X\n",
      "Type=7\nSubType=4\nVary=4\nStyle=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=%02X\n",
      "Type=7\nSubType=5\nVary=4\nReadMemLen=2\nReadMemFmt=3\nReadVar=%02X\n",
  };
  const int count = static_cast<int>(sizeof(kinds) / sizeof(kinds[0]));
  for (int i = 0; i < 100; ++i) {
    char keys[512];
    std::snprintf(keys, sizeof keys, kinds[i % count].c_str(), i);
    text += "[Element]\nX=" + std::to_string(i % 10 * 80) + "\nY=" + std::to_string(i / 10 * 48) +
            "\nWidth=80\nHeight=48\n" + keys +
            "[State]\nValue=0\nBgColor=65535\nFgColor=2016\nFontColor=20\n[State]\nValue=1\nFgColor=31\n";
  }
  return text;
}

void FrameOf(benchmark::State& state, const std::string& description) {
  ValuePanel panel;
  screen_bench::OnScreen(state, description, "elements", panel, RECT{0, 0, 640, 480}, [&state](CDesktop& desktop) {
    for (auto _ : state) desktop.RenderFrame();
  });
}
void BM_HundredElementsFrame(benchmark::State& state) { FrameOf(state, HundredElements()); }
BENCHMARK(BM_HundredElementsFrame)->Unit(benchmark::kMillisecond);

void BM_HundredProcessElementsFrame(benchmark::State& state) { FrameOf(state, HundredProcessElements()); }
BENCHMARK(BM_HundredProcessElementsFrame)->Unit(benchmark::kMillisecond);

std::string OnModel(std::string description, const char* model) {
  return description.replace(description.find("AE801001"), 8, model);
}
std::string OnCePanel(std::string description) { return OnModel(std::move(description), "CE801001"); }

// The same process screen on a B panel: the yardstick of the A series' fills.
void BM_HundredProcessElementsFrameB(benchmark::State& state) {
  FrameOf(state, OnModel(HundredProcessElements(), "B2801001"));
}
BENCHMARK(BM_HundredProcessElementsFrameB)->Unit(benchmark::kMillisecond);
void BM_HundredElementsFrameCE(benchmark::State& state) { FrameOf(state, OnCePanel(HundredElements())); }
BENCHMARK(BM_HundredElementsFrameCE)->Unit(benchmark::kMillisecond);

void BM_HundredProcessElementsFrameCE(benchmark::State& state) {
  FrameOf(state, OnCePanel(HundredProcessElements()));
}
BENCHMARK(BM_HundredProcessElementsFrameCE)->Unit(benchmark::kMillisecond);

// A hostile project: 152 elements of 4096 x 4096, the largest a project may
// give, each partly on the 800 x 480 panel, of the process kinds in turn
// (tanks, bars, pies, fittings, lamps, moving rectangles and ellipses, the
// tanks' and pies' shaded faces being masked fills). Placed hanging off the
// right and bottom (0), off the left and top (1), turned by 90 or 30 degrees
// (2), or a third of each (3). Every frame draws every element.
std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}
const char* const kHugeKinds[] = {"Type=14\nSubType=1\nStyle=0\n",        "Type=3\nSubType=1\nStyle=1\nBarStyle=2\n",
                                  "Type=13\nSubType=2\nStyle=1\n",        "Type=14\nSubType=6\nStyle=256\n",
                                  "Type=7\nSubType=4\nVary=4\nStyle=1\n", "Type=2\nSubType=1\n",
                                  "Type=7\nSubType=5\nStyle=2\n",         "Type=14\nSubType=2\nStyle=1\n"};
constexpr int kHugeKindCount = static_cast<int>(sizeof(kHugeKinds) / sizeof(kHugeKinds[0]));

// With cut set, each element is only the part of it that lies on the panel
// (the yardstick); turned elements are then left unturned.
std::string HugeElements(int placement, bool cut = false) {
  std::string text = "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31727\n";
  for (int i = 0; i < 152; ++i) {
    const int how = placement == 3 ? i % 3 : placement;
    const int x = i % 8 * 100, y = i / 8 % 6 * 80;
    int left = how == 1 ? x + 100 - 4096 : x, top = how == 1 ? y + 80 - 4096 : y;
    int width = 4096, height = 4096;
    if (cut) {
      width = how == 1 ? x + 100 : 800 - x;
      height = how == 1 ? y + 80 : 480 - y;
      left = how == 1 ? 0 : x;
      top = how == 1 ? 0 : y;
    }
    text += "[Element]\nX=" + std::to_string(left) + "\nY=" + std::to_string(top) + "\nWidth=" +
            std::to_string(width) + "\nHeight=" + std::to_string(height) + "\n" +
            (how == 2 && !cut ? (i % 2 ? "nAngle=30\n" : "nAngle=90\n") : "") + kHugeKinds[i % kHugeKindCount] +
            "ReadMemLen=2\nReadMemFmt=3\nReadVar=" + Hex(i) + "\nMinValue=0\nMaxValue=100\n"
            "[State]\nValue=0\nBgColor=65535\nFgColor=2016\n[State]\nValue=1\nFgColor=31\n";
  }
  return text;
}
// The first frame alone.
void BM_HugeElementsFirstFrame(benchmark::State& state) {
  FrameOf(state, HugeElements(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HugeElementsFirstFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
// Frame after frame.
void BM_HugeElementsFrame(benchmark::State& state) { FrameOf(state, HugeElements(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_HugeElementsFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// The same elements cut to the panel.
void BM_HugeElementsCutToPanelFrame(benchmark::State& state) {
  FrameOf(state, HugeElements(static_cast<int>(state.range(0)), true));
}
BENCHMARK(BM_HugeElementsCutToPanelFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

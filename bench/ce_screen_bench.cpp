// One frame of a CE panel's screen (800 x 480, 65536 colours) of 100 elements
// in their CE looks: glossy and round buttons, function keys and keypad keys
// with captions, glossy and round lamps (some blinking), number and text
// displays and the three dial meters (cached dials). What the Drawing thread
// spends on the element library each cycle; the goal is under 4 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/screen_bench_util.h"
#include "platform/byte_io.h"
#include "vistell/core/testing/panel_driver_double.h"
#include "vistell/core/screen.h"
#include "vistell/variants/display_variants.h"
#include "vistell/variants/key_variants_ce.h"
#include "vistell/variants/lamp_variants_ce.h"
#include "vistell/variants/meter_variants.h"

namespace {

// Words read 42, bytes 'A'..'Z', the clock 9:05:07.
class CePanel : public PanelDriverDouble {
 public:
  CePanel() : PanelDriverDouble(false) {
    std::vector<uint8_t> clock(14);
    const uint16_t fields[7] = {7, 5, 9, 5, 3, 2, 2024};
    for (int i = 0; i < 7; ++i) platform::StoreU16LE(clock.data() + 2 * i, fields[i]);
    Answer(panel_request::kClock, PanelAnswer::Bytes(clock));
  }
  // The poll's values: every item holds them.
  int ReadItem(uint16_t, uint16_t, ItemDescriptor* d) override {
    if (!d || !d->value) return 1;
    const size_t size = ItemSizeOfMemLen(d->memLen);
    for (size_t i = 0; i < d->count && (i + 1) * size <= d->valueCapacity; ++i) {
      if (size == 1) d->value[i] = static_cast<uint8_t>('A' + i % 26);
      if (size == 2) platform::StoreU16LE(d->value + 2 * i, 42);
      if (size == 4) platform::StoreU32LE(d->value + 4 * i, 42);
    }
    return 1;
  }
};

// Ten rows of ten cells of 80 x 48, the kinds in turn: most of the screen
// is keys and lamps, as on an operator's panel.
std::string CeScreen() {
  std::string text =
      "@model CE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Text]\nSize=@pictures\n"
      "@textpicture name=start START\n@textpicture name=stop STOP\n@textpicture name=on ON\n"
      "[Screen]\nID=1\nBgColor=31727\n";
  const std::string caption = "FontColor=0\nFontAlign=34\nTextOffset0=@key start\n";
  const std::string kinds[] = {
      "Type=1\nSubType=2\nStyle=1\n[State]\nValue=0\nFgColor=50712\n" + caption,
      "Type=1\nSubType=7\nStyle=0\nGoToScreen=1\n[State]\nValue=0\nFgColor=2016\n" + caption,
      "Type=1\nSubType=1\nStyle=2\n[State]\nValue=0\nFgColor=63488\n" + caption,
      "Type=12\nSubType=1\nStyle=1\n[State]\nValue=0\nFgColor=31\nFontColor=65535\nFontAlign=34\n"
      "TextOffset0=@key stop\n",
      "Type=15\nSubType=1\nStyle=1\nASCIIValue=49\n[State]\nValue=0\nFgColor=50712\n" + caption,
      "Type=15\nSubType=1\nStyle=0\nASCIIValue=50\n[State]\nValue=0\nFgColor=50712\n" + caption,
      "Type=2\nSubType=1\nStyle=1\nnState=2\nReadMemLen=1\nReadVar=01%02X\n[State]\nValue=0\nFgColor=63488\n"
      "[State]\nValue=1\nFgColor=2016\nFontColor=0\nFontAlign=34\nTextOffset0=@key on\n",
      "Type=2\nSubType=1\nStyle=2\nnState=2\nReadMemLen=1\nReadVar=02%02X\n[State]\nValue=0\nFgColor=63488\n"
      "[State]\nValue=1\nFgColor=65504\nTwinkle=1\n",
      "Type=2\nSubType=2\nStyle=0\nReadVar=03%02X\n[State]\nValue=0\nFgColor=2016\n" + caption,
      "Type=5\nSubType=1\nStyle=1\nReadMemLen=2\nReadMemFmt=2\nReadVar=04%02X\nIntNum=3\nDotNum=1\n"
      "[State]\nValue=0\nBgColor=65535\nFontColor=20\nFontSize=4\nFontAlign=34\n",
      "Type=5\nSubType=2\nStyle=2\nReadVar=05%02X\nStringLen=8\n"
      "[State]\nValue=0\nBgColor=65535\nFontColor=20\nFontSize=4\nFontAlign=34\n",
      "Type=4\nSubType=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=06%02X\nMinValue=0\nMaxValue=100\nScaleNumber=5\n"
      "ShowRange=1\nIntNum=3\n[State]\nValue=0\nBgColor=65535\nFgColor=2016\n",
      "Type=4\nSubType=2\nReadMemLen=2\nReadMemFmt=3\nReadVar=07%02X\nMinValue=0\nMaxValue=100\nScaleNumber=6\n"
      "IntNum=3\n[State]\nValue=0\nBgColor=65535\nFgColor=2016\n",
      "Type=4\nSubType=3\nReadMemLen=2\nReadMemFmt=3\nReadVar=08%02X\nMinValue=0\nMaxValue=100\nScaleNumber=4\n"
      "IntNum=3\n[State]\nValue=0\nBgColor=65535\nFgColor=2016\n",
  };
  const int count = static_cast<int>(sizeof(kinds) / sizeof(kinds[0]));
  for (int i = 0; i < 100; ++i) {
    char keys[1024];
    std::snprintf(keys, sizeof keys, kinds[i % count].c_str(), i);
    text += "[Element]\nX=" + std::to_string(i % 10 * 80) + "\nY=" + std::to_string(i / 10 * 48) +
            "\nWidth=80\nHeight=48\n" + keys;
  }
  return text;
}

// How many of the screen's elements took a CE look: every one should.
int CeLooks(const CScreen* screen) {
  int n = 0;
  for (CElement* e : screen->GetElements()) {
    n += dynamic_cast<CHMIButtonCE*>(e) || dynamic_cast<CFunctionKeyCE*>(e) || dynamic_cast<CKeypadButtonCE*>(e) ||
         dynamic_cast<CLampPart1BoxCE*>(e) || dynamic_cast<CLampPart2BoxCE*>(e) ||
         dynamic_cast<CDisplayNumberBoxCE*>(e) || dynamic_cast<CDisplayStringBoxCE*>(e) ||
         dynamic_cast<CMeterPart1BoxCE*>(e) || dynamic_cast<CMeterPart2BoxCE*>(e) ||
         dynamic_cast<CMeterPart3BoxCE*>(e);
  }
  return n;
}

void BM_CeScreenFrame(benchmark::State& state) {
  CePanel panel;
  screen_bench::OnScreen(state, CeScreen(), "ce_screen", panel, RECT{0, 0, 799, 479}, [&state](CDesktop& desktop) {
    const CScreen* screen = desktop.GetCurrentScreen();
    const int looks = screen ? CeLooks(screen) : 0;
    if (looks != 100) {
      state.SkipWithError(("CE looks on " + std::to_string(looks) + " of 100 elements").c_str());
    } else {
      for (auto _ : state) desktop.RenderFrame();
    }
  });
}
BENCHMARK(BM_CeScreenFrame)->Unit(benchmark::kMillisecond);

}  // namespace

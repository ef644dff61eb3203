// The panel's element-visibility records (request 44) as the desktop walks
// them at every refresh, from the input, over a project whose main screen and
// two window screens hold a few elements each: a reply may name any screen,
// claim any count and end anywhere.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project_bench_fuzz_util.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"

namespace {

std::string Display(int x, int y) {
  return "[Element]\nType=5\nSubType=1\nX=" + std::to_string(x) + "\nY=" + std::to_string(y) +
         "\nWidth=40\nHeight=20\nReadMemLen=2\nReadMemFmt=3\nReadVar=0300A0\nIntNum=4\n"
         "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\nFontAlign=34\n";
}

std::string Screen(int number, int elements, bool window) {
  std::string text = "[Screen]\nID=" + std::to_string(number) + "\nBgColor=31\n";
  if (window) text += "IsSubScreen=1\nIsUseTitleBar=1\nWidth=160\nHeight=60\n";
  for (int i = 0; i < elements; ++i) text += Display(5 + 50 * i, 5);
  return text;
}

struct Bench : ProjectBench {
  Bench()
      : ProjectBench("@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n" + Screen(1, 4, false) +
                     Screen(2, 3, true) + Screen(3, 1, true)) {
    // Screens 2 and 3 in windows on the panel, small so a frame costs little.
    driver.screens = {{1, 0, 0, 0, 799, 479}, {2, 0, 100, 100, 260, 180}, {3, 0x80, 300, 100, 380, 160}};
    desktop->Refresh();
    if (desktop->GetWindows().size() < 2) __builtin_trap();  // the two window screens open
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  static Bench bench;
  bench.driver.visibility.assign(data, data + size);
  // The refresh asks for the records on the requests' own thread and walks
  // the answer at the refresh after it: ask, answer, walk, and leave the
  // next ask answered for the next input's first refresh.
  bench.desktop->Refresh();
  RunDeferredPanelRequests();
  bench.desktop->Refresh();
  RunDeferredPanelRequests();
  if (bench.driver.CallsNamed("ReadElementVisibility").empty()) __builtin_trap();  // the walk was reached
  // Every sixteenth input draws the frame, hidden elements and all: a frame
  // costs many times the walk.
  static unsigned inputs = 0;
  if (++inputs % 16 == 0) bench.desktop->RenderFrame();
  bench.driver.ClearCalls();
  return 0;
}

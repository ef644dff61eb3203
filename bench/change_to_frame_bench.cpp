// How long a change on the panel takes to reach the window: a whole session
// (the Pooling, Processing and Drawing threads and the window's frame
// handover) against panelsim in the same process, over loopback. Each
// iteration the panel switches between a red and a blue screen by itself;
// the time runs from the switch until the window's frame shows the other
// colour. A change is at most one poll, one refresh and one drawing period
// old when its frame is shown (100 + 100 + 33 ms at the default settings):
// the maximum says whether any frame waited longer, i.e. was lost.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

constexpr const char* kProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
    "[Screen]\nID=1\nBgColor=63488\n[Screen]\nID=2\nBgColor=31\n";

std::vector<uint8_t> ProjectBytes(const std::string& folder) {
  cinmake::Project project;
  std::string error;
  const std::string path = folder + "/made.cin";
  if (!cinmake::BuildProject(kProject, project, error) || !cinmake::WriteProject(project, path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "change_to_frame_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

// The colour in the middle of the panel in the window's last frame (the
// panel sits inside the bezel at (48, 40)).
uint32_t Middle(const CChildView& view) {
  const QImage frame = view.LastFrame();
  return frame.isNull() ? 0 : frame.pixel(48 + 400, 40 + 240) & 0xFFFFFFu;
}

void BM_PanelChangeToWindowFrame(benchmark::State& state) {
  App();
  ResetSettings();
  ResetShellGlobals();
  ScopedUiRecorder ui;
  ScopedTempFolder temp;
  const std::vector<uint8_t> project = ProjectBytes(temp.path);
  if (project.empty()) {
    state.SkipWithError("the project could not be made");
    return;
  }
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = project;
  panelsim::PanelSim sim(config);
  sim.SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}, panelsim::SimScreen{2, 0, {0, 0, 799, 479}, {}}});
  sim.SetOpenScreens({1});
  if (!sim.Listen(0)) {
    state.SkipWithError("panelsim could not listen");
    return;
  }
  auto view = std::make_unique<CChildView>(nullptr);
  view->resize(896, 560);
  view->SetUploader([&project](const char*, uint16_t, const char* path, const char*) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));
    return out ? 1 : 0;
  });
  if (view->ConnectFromCommandLine("127.0.0.1", sim.Port(), "pw") != 1 || !WaitFor([&] { return Middle(*view) == 0xF80000u; })) {
    state.SkipWithError("the session did not open");
    return;
  }
  uint16_t screen = 1;
  std::vector<double> latencies;
  for (auto _ : state) {
    screen = screen == 1 ? 2 : 1;
    const uint32_t wanted = screen == 1 ? 0xF80000u : 0x0000F8u;
    const auto start = std::chrono::steady_clock::now();
    sim.SetOpenScreens({screen});
    if (!WaitFor([&] { return Middle(*view) == wanted; }, 5000)) {
      state.SkipWithError("a change never reached the window");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    latencies.push_back(seconds * 1000);
    // A pause off the clock, so that the next change lands anywhere in the
    // periods rather than just after a poll.
    const int pause = 37 + static_cast<int>(latencies.size() * 53 % 97);
    WaitFor([] { return false; }, pause);
  }
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
  }
  view->CloseSession();
  view.reset();
  sim.Stop();
}
BENCHMARK(BM_PanelChangeToWindowFrame)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace

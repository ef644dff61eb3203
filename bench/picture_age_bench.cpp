// How old the picture the window shows is, over a slow link: a whole
// session (the link, refresh and drawing threads and the window's frame
// handover) against panelsim in the same process, through a relay on
// loopback that delays every byte by half the round trip each way (the
// argument: 200, 700 or 1500 ms a round trip). The panel's screen carries
// the date, the time and the weekday (each asks the panel's clock once a
// second), an alarm (its states and events are polled) and a bar of a
// counter that the panel counts up every 100 ms. Every 20 ms the window's
// last frame is looked at: its age is the time since the panel's counter
// moved past the count the bar shows. The median and the maximum of those
// ages over the run (VISTELL_AGE_SECONDS, default 60) are the counters.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/delaying_relay.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
    "[Alarm]\nRecordNumber=100\nHold=1\nEanbleMovingSign=0\nAlarmCount=1\nReadVar=0400A0\nFontSize1-0=14\n"
    "Message1-0=A\nAlarmColor1=63488\nAlarmOn1=1\n"
    "[Screen]\nID=1\nBgColor=31\n"
    "[Element]\nType=3\nSubType=1\nX=8\nY=10\nWidth=600\nHeight=30\nStyle=0\nBorderColor=0\n"
    "ReadMemLen=2\nReadMemFmt=3\nReadVar=0300A0\nMinValue=0\nMaxValue=1000\nBarStyle=1\n"
    "[State]\nValue=0\nFgColor=63488\nBgColor=65535\n"
    "[Element]\nType=5\nSubType=3\nX=10\nY=100\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n"
    "[Element]\nType=5\nSubType=4\nX=10\nY=150\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n"
    "[Element]\nType=5\nSubType=5\nX=10\nY=200\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\n";
// The frame handed over is the panel's picture (the bar's middle row).
constexpr int kBarLeft = 8, kBarRow = 10 + 15, kBarWidth = 600;
constexpr int kCounterTop = 1000;
constexpr int kCountStepMs = 100;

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
  static char name[] = "picture_age_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

// The count the bar of the frame shows; -1 when it shows no bar.
int CountShown(const QImage& frame) {
  if (frame.isNull() || frame.width() < kBarLeft + kBarWidth || frame.height() <= kBarRow) return -1;
  int red = 0, white = 0;
  for (int x = kBarLeft; x < kBarLeft + kBarWidth; ++x) {
    const QRgb p = frame.pixel(x, kBarRow);
    if (qRed(p) > 200 && qGreen(p) < 64 && qBlue(p) < 64) ++red;
    if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++white;
  }
  if (red + white < kBarWidth / 2) return -1;
  return (red * kCounterTop + (red + white) / 2) / (red + white);
}

// Lets the window's events run for ms, asleep while none come (a bare
// processEvents returns at once when none are queued, and a loop of them
// would burn a core that the session's threads then lack).
void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

int WatchSeconds() {
  const char* text = std::getenv("VISTELL_AGE_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 60;
}

void BM_ShownPictureAge(benchmark::State& state) {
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
  sim.SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}});
  sim.SetOpenScreens({1});
  std::string error;
  if (!sim.UseProject(&error) || !sim.Listen(0)) {
    state.SkipWithError("panelsim could not serve");
    return;
  }
  const auto roundTrip = static_cast<uint32_t>(state.range(0));
  e2e::DelayingRelay relay(sim.Port(), roundTrip / 2, 0, false);
  std::array<uint8_t, 20> counterWord{};
  ParseItemAddressText("0300A0", counterWord.data());
  sim.SetValues(counterWord, {0});

  auto view = std::make_unique<CChildView>(nullptr);
  view->resize(896, 560);
  view->SetUploader([&project](const char*, uint16_t, const char* path, const char*) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));
    return out ? 1 : 0;
  });
  if (view->ConnectFromCommandLine("127.0.0.1", relay.Port(), "pw") != 1) {
    state.SkipWithError("the session did not open");
    return;
  }
  if (!WaitFor([&] { return CountShown(view->LastFrame()) >= 0; }, 60000)) {
    state.SkipWithError("the bar never showed");
    return;
  }

  // The panel counts; when[k] is when it moved past count k.
  std::array<std::atomic<long long>, kCounterTop + 2> when{};
  const Clock::time_point start = Clock::now();
  const auto ms = [start] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
  std::atomic<int> count{0};
  std::atomic<bool> counting{true};
  std::thread counter([&] {
    while (counting.load() && count.load() < kCounterTop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kCountStepMs));
      sim.SetValues(counterWord, {static_cast<uint32_t>(count.load() + 1)});
      when[static_cast<size_t>(count.load())].store(ms());
      count.fetch_add(1);
    }
  });

  std::vector<double> ages;
  for (auto _ : state) {
    const long long end = ms() + WatchSeconds() * 1000LL;
    // The first seconds, while the session's first requests settle, are
    // left out.
    Pause(3000);
    while (ms() < end) {
      const int shown = CountShown(view->LastFrame());
      const long long now = ms();
      if (shown >= 0 && shown < count.load()) {
        ages.push_back(static_cast<double>(now - when[static_cast<size_t>(shown)].load()) / 1000.0);
      } else if (shown >= 0) {
        ages.push_back(0.0);
      }
      Pause(20);
    }
  }
  counting.store(false);
  counter.join();
  if (!ages.empty()) {
    std::sort(ages.begin(), ages.end());
    state.counters["median_s"] = ages[ages.size() / 2];
    state.counters["max_s"] = ages.back();
    state.counters["looks"] = static_cast<double>(ages.size());
  }
  view->CloseSession();
  view.reset();
  sim.Stop();
}
BENCHMARK(BM_ShownPictureAge)->Arg(200)->Arg(700)->Arg(1500)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

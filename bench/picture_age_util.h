// What the benches of the shown picture's age share: a whole session
// against panelsim in this process, through a relay on loopback that delays
// every byte when asked, the picture the program gives out with its mark,
// and the ways a bench reads the panel's own content back from it.
#pragma once

#include <zlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/delaying_relay.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/shell/child_view.h"

namespace picture_age {

using Clock = std::chrono::steady_clock;

// The bench's own screen: blue, with a bar of the counter 0300A0 (0 to 1000)
// filled red from the left, whose middle row is read.
constexpr int kBarLeft = 8, kBarRow = 10 + 15, kBarWidth = 600;
constexpr int kCounterTop = 1000;
constexpr uint32_t kScreenBlue = 0x0000F8u;
struct Box {
  int x, y, w, h;
};
// The demo's curve the panel draws: 175 rows at (600, 225), 180 wide, asked in
// bands of 32 rows.
constexpr int kPanelCurveX = 600, kPanelCurveY = 225, kPanelCurveWidth = 180, kPanelCurveHeight = 175;
constexpr int kPanelCurveBand = 32;

inline std::vector<uint8_t> ProjectBytes(const std::string& folder, const char* text) {
  cinmake::Project project;
  std::string error;
  const std::string path = folder + "/made.cin";
  if (!cinmake::BuildProject(text, project, error) || !cinmake::WriteProject(project, path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "picture_age";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

// The panel's picture as the program gives it out, and whether it is marked.
struct Picture {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  bool marked = false;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
  bool OfScreen() const { return width >= 800 && height >= 480 && At(300, 300) == kScreenBlue; }
};

inline Picture Take(CChildView& view) {
  Picture p;
  WebFrameDate date;
  if (!view.GrabWebFrame(&p.pixels, &p.width, &p.height, &date)) return {};
  p.marked = date.marked;
  return p;
}

inline bool Red(uint32_t rgb) { return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) < 64 && (rgb & 0xFF) < 64; }
inline bool White(uint32_t rgb) { return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) > 200; }

// The count the bar shows; -1 when it shows no bar.
inline int CountShown(const Picture& p) {
  int red = 0, white = 0;
  for (int x = kBarLeft; x < kBarLeft + kBarWidth; ++x) {
    red += Red(p.At(x, kBarRow));
    white += White(p.At(x, kBarRow));
  }
  if (red + white < kBarWidth / 2) return -1;
  return (red * kCounterTop + (red + white) / 2) / (red + white);
}

inline uint64_t Print(const Picture& p, const Box& b) {
  uint64_t hash = 1469598103934665603ull;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) hash = (hash ^ p.At(x, y)) * 1099511628211ull;
  return hash;
}

// The panel's answer to the clock question: second, minute, hour, day,
// month, weekday and year, each a 16-bit word.
inline panelsim::CannedReply ClockReply(std::initializer_list<int> fields) {
  panelsim::CannedReply clock;
  for (int field : fields) {
    clock.payload.push_back(static_cast<uint8_t>(field));
    clock.payload.push_back(static_cast<uint8_t>(field >> 8));
  }
  return clock;
}

// The panel's clock at value k: 2001, k / 28 + 1 (month) and k % 28 + 1
// (day), 01:k / 60:k % 60, weekday k / 6 % 7. Each value's date and time
// differ from every other's; the weekday changes every six.
inline panelsim::CannedReply ClockAt(int k) {
  return ClockReply({k % 60, k / 60, 1, k % 28 + 1, k / 28 + 1, k / 6 % 7, 2001});
}

// Asleep while no event comes: a loop of bare processEvents would burn a core
// the session's threads then lack.
inline void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

inline bool PauseUntil(const std::function<bool()>& done, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    Pause(20);
  }
  return true;
}

struct AgeSession {
  std::vector<uint8_t> project;
  std::unique_ptr<panelsim::PanelSim> sim;
  std::unique_ptr<e2e::DelayingRelay> relay;
  std::unique_ptr<CChildView> view;
  std::array<uint8_t, 20> counterWord{}, alarmWord{};
  std::string error;

  // Without `shows` the project is the bench's own, one screen with the
  // counter's bar, and the clock the bench's; given, it tells the first picture
  // of the project's screens, on the panel's own clock.
  bool Open(const std::string& folder, uint32_t roundTrip, const char* text,
            const std::function<bool(const Picture&)>& shows = nullptr) {
    project = ProjectBytes(folder, text);
    if (project.empty()) return Fail("the project could not be made");
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.project = project;
    sim = std::make_unique<panelsim::PanelSim>(config);
    if (!shows) {
      sim->SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}});
      sim->SetOpenScreens({1});
    }
    if (!sim->UseProject(&error) || !sim->Listen(0)) return Fail("panelsim could not serve");
    if (!shows) sim->SetReply(kCmdClock, ClockAt(0));
    uint16_t port = sim->Port();
    if (roundTrip > 0) {
      relay = std::make_unique<e2e::DelayingRelay>(sim->Port(), roundTrip / 2, 0, false);
      port = relay->Port();
    }
    ParseItemAddressText("0300A0", counterWord.data());
    ParseItemAddressText("0400A0", alarmWord.data());
    sim->SetValues(counterWord, {0});
    sim->SetValues(alarmWord, {0});
    view = std::make_unique<CChildView>(nullptr);
    view->resize(896, 560);
    view->SetUploader([this](const char*, uint16_t, const char* path, const char*) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));
      return out ? 1 : 0;
    });
    if (view->ConnectFromCommandLine("127.0.0.1", port, "pw") != 1) return Fail("the session did not open");
    const auto shown = [&] {
      const Picture p = Take(*view);
      return shows ? shows(p) : CountShown(p) >= 0;
    };
    if (!PauseUntil(shown, 60000)) return Fail("the screen never showed");
    return true;
  }
  bool Fail(const char* what) {
    error = what;
    return false;
  }
  ~AgeSession() {
    if (view) view->CloseSession();
    view.reset();
    relay.reset();
    if (sim) sim->Stop();
  }
};

// The panel's curve band with its counter at k: red and green carry k, blue is
// full (no colour of the element is).
inline uint16_t CountColour(int k) { return static_cast<uint16_t>((k & 31) << 11 | ((k >> 5) & 63) << 5 | 31); }
inline int CountOfColour(uint32_t rgb) {
  if ((rgb & 0xFF) >> 3 != 31) return -1;
  return static_cast<int>(((rgb >> 16) & 0xFF) >> 3) | static_cast<int>(((rgb >> 8) & 0xFF) >> 2) << 5;
}

inline panelsim::CannedReply CurveBandAt(int k) {
  std::vector<uint8_t> picture{static_cast<uint8_t>(kPanelCurveWidth >> 8), static_cast<uint8_t>(kPanelCurveWidth),
                               0, static_cast<uint8_t>(kPanelCurveBand), 16, 0, 0, 0, 0, 0, 0, 0};
  const uint16_t colour = CountColour(k);
  for (int i = 0; i < kPanelCurveWidth * kPanelCurveBand; ++i) {
    picture.push_back(static_cast<uint8_t>(colour));
    picture.push_back(static_cast<uint8_t>(colour >> 8));
  }
  // The reply of request 65: the length, then the zlib stream.
  uLongf size = compressBound(static_cast<uLong>(picture.size()));
  panelsim::CannedReply reply;
  reply.payload.assign(4 + size, 0);
  const auto length = static_cast<uint32_t>(picture.size());
  for (int i = 0; i < 4; ++i) reply.payload[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  compress(reply.payload.data() + 4, &size, picture.data(), static_cast<uLong>(picture.size()));
  reply.payload.resize(4 + size);
  return reply;
}

}  // namespace picture_age

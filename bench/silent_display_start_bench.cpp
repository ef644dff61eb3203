// How long a start on a display that never answers takes to end, from the
// program's spawn to its exit in one line with status 1, by each route: no
// server at the display, a local server that takes the connection and says
// nothing (a stopped one), a TCP display that does the same, and a forwarder
// before a silent server that closes an opening without its cookie, as ssh's
// X11 forwarding does. Each program: vistell, reflasher and a launcher, for
// which unpack_ms is the time until it started its Vistell and vistell_ms
// the rest. The goal: every start ends within 6 s (max_ms).
// Run (release-test preset, inside the test's network namespace):
//   scripts/netns-run build/release-test/bin/silent_display_start_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/start_up_display.h"

namespace {

enum class Route { kNoServer, kSilentLocal, kSilentTcp, kForwarder };

// A socket that takes connections in the kernel and never accepts one, as a
// stopped X server's; -1 when it cannot listen there.
int SilentListener(const sockaddr* address, socklen_t size) {
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && (bind(fd, address, size) != 0 || listen(fd, 64) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The display of a route and what stands behind it, for the starts' time.
class RouteDisplay {
 public:
  RouteDisplay(Route route, const std::string& work) {
    if (route == Route::kForwarder) {
      const std::string silent = work + "/silent-server";
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, silent.c_str(), sizeof address.sun_path - 1);
      listener_ = SilentListener(reinterpret_cast<const sockaddr*>(&address), sizeof address);
      forwarder_ = std::make_unique<e2e::StandInDisplay>(silent, e2e::XStandIn::kNoCut, true);
      if (listener_ < 0 || !forwarder_->Problem().empty()) return;
      name_ = forwarder_->Name();
      authority_ = e2e::CookieFile(work, name_);
      if (authority_.empty()) name_.clear();
      return;
    }
    if (reserved_.Name().empty()) return;
    const std::string number = reserved_.Name().substr(1);
    if (route == Route::kNoServer) {
      name_ = reserved_.Name();
    } else if (route == Route::kSilentLocal) {
      const std::string path = "/tmp/.X11-unix/X" + number;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      listener_ = SilentListener(reinterpret_cast<const sockaddr*>(&address),
                                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size()));
      if (listener_ >= 0) name_ = reserved_.Name();
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + std::stoi(number)));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      listener_ = SilentListener(reinterpret_cast<const sockaddr*>(&address), sizeof address);
      if (listener_ >= 0) name_ = "127.0.0.1:" + number;
    }
  }
  ~RouteDisplay() {
    forwarder_.reset();
    if (listener_ >= 0) close(listener_);
  }
  RouteDisplay(const RouteDisplay&) = delete;
  RouteDisplay& operator=(const RouteDisplay&) = delete;

  // "" when it could not be set up.
  const std::string& Name() const { return name_; }
  const std::string& Authority() const { return authority_; }
  bool Forwarded() const { return forwarder_ != nullptr; }

 private:
  platform::ReservedDisplay reserved_;
  std::unique_ptr<e2e::StandInDisplay> forwarder_;
  int listener_ = -1;
  std::string name_, authority_;
};

void BM_SilentDisplayStart(benchmark::State& state, const char* program, Route route) {
  const std::string work = platform::MakePrivateTempFolder("silent_display_start");
  {
    const e2e::Program start(program, work);
    const RouteDisplay display(route, work);
    if (!start.Ready() || display.Name().empty()) {
      state.SkipWithError(start.Ready() ? "the display could not be set up" : "the program is not in this build");
    } else {
      long long longest = 0, unpack = 0, rest = 0;
      int run = 0;
      for (auto _ : state) {
        const e2e::StartEnd end = e2e::StartOnce(start, work + "/" + std::to_string(run++), display.Name(), nullptr,
                                                 display.Forwarded(), display.Authority());
        const std::string wrong = e2e::FailedBadly(end, start.Name(), display.Name());
        if (!wrong.empty()) {
          state.SkipWithError(wrong.c_str());
          break;
        }
        state.SetIterationTime(static_cast<double>(end.ms) / 1000.0);
        longest = std::max(longest, end.ms);
        if (end.childMs >= 0) {
          unpack = std::max(unpack, end.childMs);
          rest = std::max(rest, end.ms - end.childMs);
        }
      }
      state.counters["max_ms"] = static_cast<double>(longest);
      if (unpack > 0) {
        state.counters["unpack_ms"] = static_cast<double>(unpack);
        state.counters["vistell_ms"] = static_cast<double>(rest);
      }
    }
  }
  platform::RemoveTree(work);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    Route route;
  } routes[] = {{"no_server", Route::kNoServer},
                {"silent_local_server", Route::kSilentLocal},
                {"silent_tcp_display", Route::kSilentTcp},
                {"forwarder_before_silent_server", Route::kForwarder}};
  for (const char* program : {"vistell", "reflasher", "launcher"}) {
    for (const auto& r : routes) {
      benchmark::RegisterBenchmark((std::string("BM_SilentDisplayStart/") + program + "/" + r.name).c_str(),
                                   BM_SilentDisplayStart, program, r.route)
          ->UseManualTime()
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

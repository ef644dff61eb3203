// One poll of 500 registered items against panelsim over loopback, beside the
// floor any protocol stands on: the same sizes over a bare socket pair, with
// nothing parsed or built. Each also paced at one poll per 100 ms, as the
// program polls: there every answer wakes a sleeping thread, which on some
// machines costs more than the rest.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/project_bytes.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"

namespace {

constexpr int kItems = 500;

struct PollSetup {
  std::unique_ptr<panelsim::PanelSim> sim;
  std::vector<ItemDescriptor> descriptors;

  PollSetup() {
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.project = panelsim::MakeProjectFile(0xB0000010, "[Application]\r\n");
    sim = std::make_unique<panelsim::PanelSim>(config);
    panelsim::SimScreen screen;
    screen.number = 1;
    for (int i = 0; i < kItems; ++i) {
      panelsim::SimItem item;
      item.address[0] = static_cast<uint8_t>(i);
      item.address[1] = static_cast<uint8_t>(i >> 8);
      item.memLen = static_cast<uint8_t>(i % 3 + 1);
      screen.items.push_back(item);
      sim->SetValues(item.address, {static_cast<uint32_t>(i)});
      ItemDescriptor d;
      d.address[0] = item.address[0];
      d.address[1] = item.address[1];
      d.memLen = item.memLen;
      d.count = 1;
      descriptors.push_back(d);
    }
    sim->SetScreens({screen});
  }

  // A connected link with the items registered; nullptr when the link fails.
  std::unique_ptr<VirtualComm> Connect(int port) {
    auto vc = std::make_unique<VirtualComm>();
    for (int i = 0; i < kItems; ++i) vc->RegisterItem(1, static_cast<uint16_t>(i + 1), &descriptors[static_cast<std::size_t>(i)]);
    ResetLinkGlobals();
    ConnectionSettings::Connect = 1;
    std::snprintf(ConnectionSettings::ConnIP, sizeof(ConnectionSettings::ConnIP), "127.0.0.1");
    ConnectionSettings::ConnPort = port;
    std::snprintf(ConnectionSettings::ConnPass, sizeof(ConnectionSettings::ConnPass), "pw");
    if (vc->Connect() != 1) return nullptr;
    return vc;
  }
};

// Back to back, or one poll each 100 ms as the Pooling thread polls.
void PollOf500Items(benchmark::State& state, bool paced) {
  PollSetup setup;
  if (!setup.sim->Listen()) {
    state.SkipWithError("panelsim did not start");
    return;
  }
  std::unique_ptr<VirtualComm> vc = setup.Connect(setup.sim->Port());
  if (!vc) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (paced) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state.ResumeTiming();
    }
    vc->Poll();
  }
  if (g_SessionLink.Lost()) state.SkipWithError("the link was lost during the run");
  vc->Client().CloseSocket();
}
void BM_PollOf500Items(benchmark::State& state) { PollOf500Items(state, false); }
void BM_PollOf500ItemsPaced(benchmark::State& state) { PollOf500Items(state, true); }
BENCHMARK(BM_PollOf500Items)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
// 100 polls: ten seconds at the program's pace.
BENCHMARK(BM_PollOf500ItemsPaced)->Unit(benchmark::kMicrosecond)->Iterations(100);

// ---- The floor ----

int ListenOnLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

int ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool ReadAll(int fd, char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

// One request and the answer to it, in bytes.
using Exchange = std::pair<std::size_t, std::size_t>;

// The exchanges of one poll, seen by a relay between the link and panelsim:
// what the link sends until the panel answers is one request, what the
// panel sends until the link speaks again is one answer.
class RecordingRelay {
 public:
  explicit RecordingRelay(int panelPort) : panelPort_(panelPort) { listener_ = ListenOnLoopback(&port_); }
  ~RecordingRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  int Port() const { return port_; }
  void Start() { thread_ = std::thread([this] { Run(); }); }
  void Record(bool on) { recording_ = on; }
  std::vector<Exchange> Exchanges() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Exchange> out;
    for (const auto& [fromLink, bytes] : chunks_) {
      if (fromLink && (out.empty() || out.back().second != 0)) out.push_back({0, 0});
      if (out.empty()) continue;  // an answer to something sent before the recording
      (fromLink ? out.back().first : out.back().second) += bytes;
    }
    return out;
  }

 private:
  void Run() {
    pollfd accept{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&accept, 1, 50) == 0) {
    }
    if (stop_) return;
    const int link = ::accept(listener_, nullptr, nullptr);
    const int panel = ConnectToLoopback(panelPort_);
    std::vector<char> buffer(1 << 16);
    while (!stop_ && link >= 0 && panel >= 0) {
      pollfd fds[2] = {{link, POLLIN, 0}, {panel, POLLIN, 0}};
      if (::poll(fds, 2, 50) <= 0) continue;
      for (int side = 0; side < 2; ++side) {
        if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t k = ::recv(fds[side].fd, buffer.data(), buffer.size(), 0);
        if (k <= 0) {
          stop_ = true;
          break;
        }
        // Noted before it is passed on, so the last answer of a poll is in
        // the record by the time the poll returns.
        if (recording_) {
          std::lock_guard<std::mutex> lock(mutex_);
          chunks_.push_back({side == 0, static_cast<std::size_t>(k)});
        }
        WriteAll(side == 0 ? panel : link, buffer.data(), static_cast<std::size_t>(k));
      }
    }
    if (link >= 0) ::close(link);
    if (panel >= 0) ::close(panel);
  }

  int panelPort_;
  int port_ = 0;
  int listener_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> recording_{false};
  std::mutex mutex_;
  std::vector<std::pair<bool, std::size_t>> chunks_;
};

std::vector<Exchange> ExchangesOfOnePoll() {
  PollSetup setup;
  if (!setup.sim->Listen()) return {};
  RecordingRelay relay(setup.sim->Port());
  relay.Start();
  std::unique_ptr<VirtualComm> vc = setup.Connect(relay.Port());
  if (!vc) return {};
  vc->Poll();  // the first poll may differ from the steady ones
  relay.Record(true);
  vc->Poll();
  relay.Record(false);
  vc->Client().CloseSocket();
  return relay.Exchanges();
}

// The poll's exchanges over a bare socket pair: back to back, or one poll
// each 100 ms as the Pooling thread sends them, where every answer wakes a
// thread that slept (the running program's floor).
void BareSocketFloor(benchmark::State& state, bool paced) {
  const std::vector<Exchange> exchanges = ExchangesOfOnePoll();
  if (exchanges.empty()) {
    state.SkipWithError("the poll's exchanges could not be recorded");
    return;
  }
  std::size_t most = 0, sent = 0, received = 0;
  for (const auto& [request, answer] : exchanges) {
    most = std::max({most, request, answer});
    sent += request, received += answer;
  }
  int port = 0;
  const int listener = ListenOnLoopback(&port);
  const int client = ConnectToLoopback(port);
  const int server = listener >= 0 ? ::accept(listener, nullptr, nullptr) : -1;
  if (client < 0 || server < 0) {
    state.SkipWithError("no loopback socket pair");
    return;
  }
  // The answering side: reads each request whole and writes its answer, as
  // the panel does, with nothing in between.
  std::thread answering([&] {
    std::vector<char> buffer(most);
    for (;;)
      for (const auto& [request, answer] : exchanges)
        if (!ReadAll(server, buffer.data(), request) || !WriteAll(server, buffer.data(), answer)) return;
  });
  std::vector<char> buffer(most, 'x');
  bool broken = false;
  for (auto _ : state) {
    if (paced) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state.ResumeTiming();
    }
    for (const auto& [request, answer] : exchanges)
      broken |= !WriteAll(client, buffer.data(), request) || !ReadAll(client, buffer.data(), answer);
  }
  ::shutdown(client, SHUT_RDWR);
  answering.join();
  ::close(client);
  ::close(server);
  ::close(listener);
  if (broken) state.SkipWithError("the socket pair broke");
  state.counters["exchanges"] = static_cast<double>(exchanges.size());
  state.counters["bytes_sent"] = static_cast<double>(sent);
  state.counters["bytes_answered"] = static_cast<double>(received);
}
void BM_BareSocketFloorOfThePoll(benchmark::State& state) { BareSocketFloor(state, false); }
void BM_BareSocketFloorOfThePollPaced(benchmark::State& state) { BareSocketFloor(state, true); }
BENCHMARK(BM_BareSocketFloorOfThePoll)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
// 100 polls: ten seconds at the program's pace.
BENCHMARK(BM_BareSocketFloorOfThePollPaced)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

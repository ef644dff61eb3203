// Requests per second for a 10 KB static file over loopback: each request is
// a fresh connection (the server closes after every answer), as a browser
// polling the panel page does.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "bench/minimal_http_server.h"
#include "vistell/link/http_server.h"

namespace {

// Ties the server's life to the folder it serves from: the constructor writes the file before
// starting the server, and the destructor stops the server before deleting the tree, so no request
// meets a half-removed folder.
class ServedFolder {
 public:
  ServedFolder() {
    folder_ = platform::MakePrivateTempFolder("httpbench");
    platform::MakeFolders(folder_ + "/public");
    std::ofstream(folder_ + "/public/file10k.htm", std::ios::binary) << std::string(10 * 1024, 'x');
    // Start is given no folder, so the working directory has to be set first. It changes for the
    // whole process, not just this object.
    if (chdir(folder_.c_str()) != 0) std::abort();
    // Port 0 lets the system pick a free port, which the next call reads back.
    if (!server_.Start(0, "127.0.0.1", nullptr, nullptr)) std::abort();
    server_.GetLocalAddress(&port_, nullptr, 0);
  }
  ~ServedFolder() {
    server_.Stop();
    platform::RemoveTree(folder_);
  }
  uint16_t Port() const { return port_; }

 private:
  std::string folder_;
  CHttpServer server_;
  uint16_t port_ = 0;
};

ServedFolder& Served() {
  // Built on the first call, once even when 16 benchmark threads arrive together, and then shared
  // until the process exits.
  static ServedFolder served;
  return served;
}

// One request on a new connection; the number of bytes answered.
size_t Fetch(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t total = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    static const char kRequest[] = "GET /file10k.htm HTTP/1.1\r\nHost: bench\r\n\r\n";
    ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
    char buffer[16384];
    // The answer's end is the server closing the connection, so this would wait forever on one
    // kept open. Headers count too, so a full answer exceeds 10240 bytes; a failed connect gives
    // 0, which callers treat as short.
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) total += static_cast<size_t>(n);
  }
  ::close(fd);
  return total;
}

void BM_Serve10KB(benchmark::State& state) {
  const uint16_t port = Served().Port();
  for (auto _ : state) {
    const size_t bytes = Fetch(port);
    if (bytes < 10 * 1024) state.SkipWithError("short answer");
  }
  state.SetItemsProcessed(state.iterations());
}
// Real time, because the rate depends on waiting for the server's threads, which the client's CPU
// time leaves out.
BENCHMARK(BM_Serve10KB)->Threads(1)->Threads(16)->UseRealTime()->MinTime(3.0);

void BM_MinimalLoop10KB(benchmark::State& state) {
  static MinimalServer server;
  for (auto _ : state) {
    if (Fetch(server.Port()) < 10 * 1024) state.SkipWithError("short answer");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MinimalLoop10KB)->Threads(16)->UseRealTime()->MinTime(3.0);

// The slowest answers while 64 clients fetch at once: each of them times
// every request, and the 99th percentile of all of them is reported.
void BM_Serve10KBLatencyAt64(benchmark::State& state) {
  constexpr int kClients = 64;
  constexpr int kFetchesPerClient = 100;
  const uint16_t port = Served().Port();
  std::vector<double> all;
  for (auto _ : state) {
    // One list per client, sized before the threads start, so each appends to its own without a
    // lock.
    std::vector<std::vector<double>> times(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        for (int i = 0; i < kFetchesPerClient; ++i) {
          const auto start = std::chrono::steady_clock::now();
          // A failed client stops early and leaves too few samples, which the count after the loop
          // detects.
          if (Fetch(port) < 10 * 1024) return;
          times[c].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
      });
    }
    for (auto& client : clients) client.join();
    for (auto& own : times) all.insert(all.end(), own.begin(), own.end());
  }
  if (all.size() < static_cast<size_t>(state.iterations()) * kClients * kFetchesPerClient) {
    state.SkipWithError("short answer");
    return;
  }
  std::sort(all.begin(), all.end());
  state.counters["p50_ms"] = all[all.size() / 2];
  // With 5 iterations there are 5 * 64 * 100 = 32000 samples, so this is index 31680, with 319
  // samples after it.
  state.counters["p99_ms"] = all[all.size() * 99 / 100];
  state.SetItemsProcessed(static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_Serve10KBLatencyAt64)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

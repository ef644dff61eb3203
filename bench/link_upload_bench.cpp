// Uploading a 4 MB screen project from panelsim over loopback, in pieces of
// 1024 bytes, into a file.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/link/get_cin.h"

namespace {

// Times a project upload through CGetCin beside a bare socket exchange of the same payload, so the
// cost of the link code shows as the gap between the two rates. The first benchmark builds the
// project and starts the simulator before its timed loop, then uploads to one target path again
// and again. The second plays both ends itself, with a server thread that answers fixed-size
// requests. Both report bytes per second of wall time.
constexpr size_t kProjectBytes = 4u << 20;

// A project whose stored (gzip) form is about 4 MB: a [File] block of
// random bytes does not shrink.
std::vector<uint8_t> FourMegabyteProject() {
  // The fixed seed gives the same project bytes in every run, so results stay comparable.
  std::mt19937 gen(1);
  static const char kHex[] = "0123456789ABCDEF";
  std::string description = "@model B0000001\n[Application]\n[Screen]\nID=1\n[File]\nFileSize=@bytes ";
  description.reserve(description.size() + kProjectBytes * 2 + 8);
  for (size_t i = 0; i < kProjectBytes; ++i) {
    uint8_t b = static_cast<uint8_t>(gen());
    // High digit first: 0xA7 gives 'A' (10) and then '7'.
    description += kHex[b >> 4];
    description += kHex[b & 15];
  }
  description += "\n";
  cinmake::Project project;
  std::string error;
  // The empty result is shorter than kProjectBytes, so the caller's size check reports the
  // failure.
  if (!cinmake::BuildProject(description, project, error)) return {};
  return cinmake::Gzip(project.content);
}

void BM_Upload4MBProject(benchmark::State& state) {
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = FourMegabyteProject();
  config.modelOverride = 0x01000000;  // no picture bank: the project alone
  if (config.project.size() < kProjectBytes) {
    state.SkipWithError("the project could not be made");
    return;
  }
  // Read before config is moved into the simulator, since its project can't be relied on
  // afterwards.
  const size_t size = config.project.size();
  panelsim::PanelSim sim(std::move(config));
  if (!sim.Listen()) {
    state.SkipWithError("panelsim did not start");
    return;
  }
  std::string folder = platform::MakePrivateTempFolder("upload-bench");
  std::string target = platform::JoinPath(folder, "bench.cin");
  for (auto _ : state) {
    CGetCin get;
    if (get.Upload("127.0.0.1", sim.Port(), target.c_str(), "pw") != 1) {
      state.SkipWithError("the upload failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  // Also reached after a failed upload, because the loop is left with break and not return.
  platform::RemoveTree(folder);
}
BENCHMARK(BM_Upload4MBProject)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

// The floor to compare with, in the same run: the same number of 1 KB pieces
// as request and answer over a loopback connection, with a 16-byte header
// each way and no link code at all.
void BM_MinimalRequestAnswerLoop4MB(benchmark::State& state) {
  constexpr size_t kHeader = 16;
  constexpr size_t kPiece = 1024;
  // 4194304 / 1024 = 4096 round trips in each iteration.
  constexpr size_t kPieces = kProjectBytes / kPiece;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port was left at 0, so the system picks a free one and getsockname writes it into addr for
  // the connect below. Listening before the thread starts lets that connect succeed even if
  // accept4 has not run yet.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    std::abort();
  std::thread server([listener] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<uint8_t> answer(kHeader + kPiece, 0x5A);
    uint8_t request[kHeader];
    // MSG_WAITALL gathers a whole request from the stream; a short read, such as 0 once the client
    // closes, ends the thread.
    while (::recv(fd, request, sizeof request, MSG_WAITALL) == static_cast<ssize_t>(sizeof request))
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  uint8_t request[kHeader] = {};
  std::vector<uint8_t> piece(kPiece);
  for (auto _ : state) {
    for (size_t i = 0; i < kPieces; ++i) {
      uint8_t header[kHeader];
      ::send(fd, request, sizeof request, MSG_NOSIGNAL);
      // Header and then piece take exactly the 1040 bytes of one answer, so the next round starts
      // at an answer's first byte.
      if (::recv(fd, header, sizeof header, MSG_WAITALL) != static_cast<ssize_t>(kHeader) ||
          ::recv(fd, piece.data(), kPiece, MSG_WAITALL) != static_cast<ssize_t>(kPiece)) {
        state.SkipWithError("the loop broke");
        break;
      }
    }
  }
  // Headers are left out, so the rate counts payload only.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kProjectBytes));
  ::close(fd);
  // Joined only after the client's socket is closed: the server would otherwise wait in recv
  // forever.
  server.join();
  ::close(listener);
}
BENCHMARK(BM_MinimalRequestAnswerLoop4MB)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

}  // namespace

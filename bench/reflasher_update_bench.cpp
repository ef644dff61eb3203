// The firmware update against the fake panel: 8 MB over loopback Ethernet
// beside a plain stop-and-wait loop of the same blocks, and a smaller image
// over a pseudo-terminal paced at the line's rate (baud / 10 bytes a second),
// shown as a share of that limit.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/folders.h"
#include "platform/win_types.h"
#include "reflasher/testing/fake_panel.h"
#include "reflasher/update_session.h"

namespace {

constexpr uint32_t kModel = 0xB0000001;
constexpr size_t kBlock = 8192;
constexpr size_t kPiece = 1024;
constexpr uint32_t kLineRate = 115200;

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  uint32_t seed = 12345;
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// A folder with Firmware.bin holding one image of the given size for kModel.
class Package {
 public:
  explicit Package(size_t imageSize) {
    folder_ = platform::MakePrivateTempFolder("updatebench");
    const std::vector<uint8_t> image = Pattern(imageSize);
    std::ofstream(folder_ + "/main.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const std::string command = platform::JoinPath(platform::ProgramFolder(), "fwpack") + " " + folder_ +
                                "/Firmware.bin 'B0000001,HMI-507,2.15,R1," + folder_ + "/main.img'";
    std::string message;
    ok_ = system(command.c_str()) == 0 && ParsePackageTail(folder_ + "/Firmware.bin", types_, &message);
  }
  ~Package() { platform::RemoveTree(folder_); }
  bool ok() const { return ok_; }
  const std::string& folder() const { return folder_; }
  const CFirmwareTypeArray& types() const { return types_; }

 private:
  std::string folder_;
  CFirmwareTypeArray types_;
  bool ok_ = false;
};

class QuietHost : public UpdateSessionHost {
 public:
  void SetProgress(int percent) override {
    // The blocks begin where the progress is set to 0 the third time (the
    // window opens, the transfer total goes out, the first block is cut).
    if (percent == 0 && ++zeros == 3) transferStart = Clock::now();
  }
  int ShowMessage(const std::string& text, const std::string&, unsigned) override {
    failure = text;
    return IDOK;
  }
  bool AskPassword(std::string&, const std::function<void()>&) override { return false; }
  int zeros = 0;
  Clock::time_point transferStart;
  std::string failure;
};

// The far end of a serial line at its rate: every byte read or written takes
// its ten bit times, as on the wire. While bytes wait in the line they follow
// each other without gaps, also when this thread wakes a little late.
class PacedCarrier : public PanelCarrier {
 public:
  explicit PacedCarrier(std::unique_ptr<PanelCarrier> inner) : inner_(std::move(inner)) {}
  int Read(uint8_t* buffer, size_t capacity, int timeoutMs) override {
    const auto before = Clock::now();
    const int n = inner_->Read(buffer, std::min<size_t>(capacity, 256), timeoutMs);
    if (n > 0) Pace(readDone_, before, static_cast<size_t>(n));
    return n;
  }
  bool Write(const void* data, size_t length) override {
    Pace(writeDone_, Clock::now(), length);
    return inner_->Write(data, length);
  }
  uint32_t LineRate() override { return inner_->LineRate(); }

 private:
  // done: when the line finished the bytes before; asked: when these bytes
  // were asked for (a line that was idle then starts them when they came).
  void Pace(Clock::time_point& done, Clock::time_point asked, size_t bytes) {
    const uint32_t rate = std::max<uint32_t>(LineRate(), 300);
    const auto now = Clock::now();
    const bool waited = now - asked > std::chrono::milliseconds(1);
    if (waited || done < asked - std::chrono::milliseconds(20)) done = waited ? now : asked;
    done += std::chrono::microseconds(static_cast<int64_t>(bytes) * 10 * 1000000 / rate);
    std::this_thread::sleep_until(done);
  }
  std::unique_ptr<PanelCarrier> inner_;
  Clock::time_point readDone_{}, writeDone_{};
};

struct UpdateRun {
  bool ok = false;
  double seconds = 0;          // the whole session
  double transferSeconds = 0;  // from the first block to the end
  uint64_t lineBytes = 0;      // transfer bytes and their CRCs
  std::string failure;
};

UpdateRun RunUpdate(const Package& package, bool serial) {
  UpdateRun run;
  FakePanelConfig config;
  config.modelCode = kModel;
  std::unique_ptr<PanelCarrier> link;
  uint16_t port = 0;
  const int comPort = 9;
  if (serial) {
    std::string path;
    link = std::make_unique<PacedCarrier>(MakePtyCarrier(&path));
    SetComDevicePath(comPort, path);
    config.blockSize = 4096;
    config.rates = {9600, 19200, 38400, 57600, kLineRate};
  } else {
    link = MakeTcpCarrier(&port);
  }
  FakePanel panel(std::move(link), config);
  panel.Start();
  QuietHost host;
  CUpdateSessionDlg session(&host);
  session.mode = serial ? kModeCom : kModeEthernet;
  session.panelAddress = 0x7F000001;
  session.panelPort = port;
  session.comPort = comPort;
  session.firmwareTypes = &package.types();
  session.programFolder = package.folder();
  const auto start = Clock::now();
  session.Run();
  const auto end = Clock::now();
  panel.Stop();
  const FakePanelLog log = panel.Log();
  run.ok = session.Outcome() == SessionOutcome::kSucceeded && log.finished;
  run.failure = host.failure.empty() ? log.failure : host.failure;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.transferSeconds = std::chrono::duration<double>(end - host.transferStart).count();
  run.lineBytes = log.announcedTotal + 4 * log.blockLengths.size();
  if (serial) SetComDevicePath(comPort, "");
  return run;
}

void BM_UpdateOverLoopback(benchmark::State& state) {
  Package package(8u << 20);
  if (!package.ok()) return state.SkipWithError("no package (is fwpack beside the bench?)");
  UpdateRun run;
  for (auto _ : state) {
    run = RunUpdate(package, false);
    if (!run.ok) return state.SkipWithError(("update failed: " + run.failure).c_str());
    state.SetIterationTime(run.seconds);
  }
  // The session counts its handshake and the pauses the protocol asks for;
  // the blocks alone are what compares with the stop-and-wait loop.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(run.lineBytes) / 1e6 / run.seconds);
  state.counters["blocks_MB/s"] = benchmark::Counter(static_cast<double>(run.lineBytes) / 1e6 / run.transferSeconds);
}
BENCHMARK(BM_UpdateOverLoopback)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Sends all and reads exactly n bytes; false when the connection failed.
bool SendAll(int fd, const void* data, size_t n) {
  return send(fd, data, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}
bool ReadExactly(int fd, uint8_t* out, size_t n) {
  for (size_t have = 0; have < n;) {
    const ssize_t got = recv(fd, out + have, n - have, 0);
    if (got <= 0) return false;
    have += static_cast<size_t>(got);
  }
  return true;
}

// The same panel and the same blocks with nothing but a write and a wait for
// the answer each: the speed the link and the panel allow. Timed from the
// first block to the panel's last answer, like the session's blocks.
double StopAndWait(const std::vector<uint8_t>& stream) {
  uint16_t port = 0;
  FakePanelConfig config;
  config.modelCode = kModel;
  FakePanel panel(MakeTcpCarrier(&port), config);
  panel.Start();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  uint8_t reply[64];
  uint8_t options[8] = {0x11};
  const std::vector<uint8_t> first = CUpdateSessionDlg::BuildRequestPacket(9600, nullptr, 0, options);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SendAll(fd, "$", 1) &&
            ReadExactly(fd, reply, 4) && SendAll(fd, first.data(), first.size()) && ReadExactly(fd, reply, 59);
  options[0] |= 0x10;
  options[2] = 0x03;
  const std::vector<uint8_t> second = CUpdateSessionDlg::BuildRequestPacket(115200, reply + 30, kModel, options);
  const uint32_t total = static_cast<uint32_t>(stream.size());
  const uint8_t totalBytes[4] = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                                 static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
  ok = ok && SendAll(fd, second.data(), second.size()) && ReadExactly(fd, reply, 7) && SendAll(fd, totalBytes, 4);
  const auto start = Clock::now();
  std::vector<uint8_t> block(kBlock + 4);
  for (size_t done = 0; ok && done < stream.size();) {
    const size_t length = std::min(kBlock, stream.size() - done);
    std::copy(stream.begin() + static_cast<long>(done), stream.begin() + static_cast<long>(done + length),
              block.begin());
    const uLong crc = crc32(0L, block.data(), static_cast<uInt>(length));
    for (size_t i = 0; i < 4; ++i) block[length + i] = static_cast<uint8_t>(crc >> (8 * i));
    for (size_t at = 0; ok && at < length + 4; at += kPiece) {
      ok = SendAll(fd, block.data() + at, std::min(kPiece, length + 4 - at));
    }
    ok = ok && ReadExactly(fd, reply, 7) && memcmp(reply, "ACK", 3) == 0;
    done += length;
  }
  ok = ok && ReadExactly(fd, reply, 7) && memcmp(reply, "ACKPRN", 6) == 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  panel.Stop();
  return ok && panel.Log().finished ? seconds : 0;
}

void BM_StopAndWaitOverLoopback(benchmark::State& state) {
  const std::vector<uint8_t> stream = Pattern((8u << 20) + 32);
  double seconds = 0;
  for (auto _ : state) {
    seconds = StopAndWait(stream);
    if (seconds <= 0) return state.SkipWithError("the fake panel did not take the blocks");
    state.SetIterationTime(seconds);
  }
  const double blocks = static_cast<double>((stream.size() + kBlock - 1) / kBlock);
  state.counters["blocks_MB/s"] =
      benchmark::Counter((static_cast<double>(stream.size()) + 4 * blocks) / 1e6 / seconds);
}
BENCHMARK(BM_StopAndWaitOverLoopback)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// 256 KB at 115200 baud: the transfer's bytes a second as a share of the
// line's 11520; the whole session's share counts the handshake and the
// pauses the protocol asks for as well.
void BM_UpdateOverPseudoTerminal(benchmark::State& state) {
  Package package(256u << 10);
  if (!package.ok()) return state.SkipWithError("no package (is fwpack beside the bench?)");
  UpdateRun run;
  for (auto _ : state) {
    run = RunUpdate(package, true);
    if (!run.ok) return state.SkipWithError(("update failed: " + run.failure).c_str());
    state.SetIterationTime(run.seconds);
  }
  const double limit = kLineRate / 10.0;
  state.counters["baud"] = kLineRate;
  state.counters["transfer_share_%"] = 100.0 * static_cast<double>(run.lineBytes) / run.transferSeconds / limit;
  state.counters["session_share_%"] = 100.0 * static_cast<double>(run.lineBytes) / run.seconds / limit;
}
BENCHMARK(BM_UpdateOverPseudoTerminal)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

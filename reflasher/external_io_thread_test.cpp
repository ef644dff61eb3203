// The transports: Ethernet over loopback, and USB through the real helper
// program and the USB double, down to a killed helper and a late answer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/folders.h"
#include "reflasher/external_io.h"
#include "tools/panelsim/search_responder.h"

namespace {

// A loopback listener that accepts one connection.
class Listener {
 public:
  explicit Listener(uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 1) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) close(peer_);
    close(fd_);
  }
  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  int Accept() {
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, 2000) > 0) peer_ = accept(fd_, nullptr, nullptr);
    return peer_;
  }

 private:
  int fd_;
  int peer_ = -1;
  bool ok_ = false;
  uint16_t port_ = 0;
};

TEST(EthernetTransport, OpensHostAndPortAndMovesBytes) {
  Listener listener;
  ASSERT_TRUE(listener.ok());
  CExternalEthIO io;
  char buffer[16];
  EXPECT_EQ(io.WriteRaw("x", 1), 0);
  EXPECT_EQ(io.Read(buffer, sizeof buffer), 0);
  for (const char* bad : {"127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:12x", ""}) {
    EXPECT_EQ(io.Open(bad), 0) << bad;
  }
  ASSERT_EQ(io.Open("127.0.0.1:" + std::to_string(listener.port())), 1);
  EXPECT_EQ(io.Connect(), 1);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  EXPECT_EQ(io.Write("$", 1), 1);
  char got = 0;
  EXPECT_EQ(recv(peer, &got, 1, 0), 1);
  EXPECT_EQ(got, '$');
  EXPECT_EQ(io.Read(buffer, 7), 0);  // nothing within 5 ms
  ASSERT_EQ(send(peer, "ACK$", 4, 0), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(io.Read(buffer, 7), 4);
  EXPECT_EQ(std::string(buffer, 4), "ACK$");
  io.Close();
  EXPECT_EQ(io.WriteRaw("x", 1), 0);
}

TEST(EthernetTransport, HostWithoutPortUsesTheUpdatePort) {
  Listener listener(kDefaultUpdatePort);
  if (!listener.ok()) GTEST_SKIP() << "port 12346 is taken here";
  CExternalEthIO io;
  EXPECT_EQ(io.Open("127.0.0.1"), 1);
  EXPECT_GE(listener.Accept(), 0);
}

TEST(EthernetTransport, PanelSearchKeepsACopyOfEveryAnswer) {
  panelsim::SearchIdentity identity;
  identity.name = "Line 3";
  identity.model = "HMI-507";
  identity.servicePortA = 4000;
  identity.remotePort = 4001;
  panelsim::SearchResponder responder;
  ASSERT_TRUE(responder.Start("127.0.0.1", 0, identity));
  SearchOptions options;
  options.localAddresses = {"127.0.0.1"};
  options.probeTargets = {"127.0.0.1"};
  options.localPort = 0;
  options.panelPort = responder.Port();
  CExternalEthIO io;
  EXPECT_EQ(io.RunPanelSearch(options, 400), 1);
  const PanelSearchRecord* found = io.GetSearchResult(0);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->panelAddress, "127.0.0.1");
  EXPECT_STREQ(found->name, "Line 3");
  EXPECT_STREQ(found->model, "HMI-507");
  EXPECT_EQ(found->servicePortA, 4000);
  EXPECT_EQ(found->remotePort, 4001);
  EXPECT_EQ(io.GetSearchResult(1), nullptr);
  io.ClearSearchResults();
  EXPECT_EQ(io.SearchResultCount(), 0u);
  responder.Stop();
}

class UsbTransport : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("usbtest");
    helper_ = platform::JoinPath(platform::ProgramFolder(), "usb_double/Download");
    HelperTimings timings;
    timings.answerMs = 2000;
    timings.postMs = 2000;
    io_.SetTimings(timings);
  }
  void TearDown() override {
    io_.ReleaseHelper();
    if (listener_ >= 0) close(listener_);
    if (peer_ >= 0) close(peer_);
    platform::RemoveTree(folder_);
  }

  // The far end of the USB double: one packet is one transfer.
  void ListenAsPanel() {
    const std::string path = folder_ + "/usb.sock";
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    setenv("ZEBUSB_DOUBLE_SOCKET", path.c_str(), 1);
  }
  void AcceptPanel() {
    pollfd in{listener_, POLLIN, 0};
    ASSERT_GT(poll(&in, 1, 2000), 0);
    peer_ = accept(listener_, nullptr, nullptr);
    const int size = 1 << 20;
    setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  // The helper's mapping of the request block: memory without a name.
  static bool MapsUnnamedBlock(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
      if (line.find("/memfd:reflasher-helper-block") != std::string::npos) return true;
    }
    return false;
  }

  std::string folder_, helper_;
  CExternalUsbIO io_;
  int listener_ = -1;
  int peer_ = -1;
};

TEST_F(UsbTransport, HelperStartsOnceWithAPrivateBlock) {
  ASSERT_EQ(io_.Open(helper_), 1);
  const pid_t pid = io_.HelperProcess();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(io_.Open(helper_), 1);
  EXPECT_EQ(io_.HelperProcess(), pid);
  EXPECT_TRUE(MapsUnnamedBlock(pid));
  io_.ReleaseHelper();
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // reaped already
}

// The block once had one name for the whole machine: whatever holds that
// name now (another user's object, or anything else) cannot stop an update.
TEST_F(UsbTransport, SomethingUnderTheOldMachineWideNameDoesNotBlock) {
  const std::string old = "/dev/shm/QVAJS_EBD_EGVURAQ_XOZQVU";
  struct stat info {};
  const bool made = stat(old.c_str(), &info) != 0 && mkdir(old.c_str(), 0500) == 0;
  ListenAsPanel();
  EXPECT_EQ(io_.Open(helper_), 1);
  EXPECT_EQ(io_.Connect(), 0);
  AcceptPanel();
  const uint8_t data[4] = {'p', 'i', 'n', 'g'};
  EXPECT_EQ(io_.Write(data, 4), 4);
  io_.ReleaseHelper();
  if (made) rmdir(old.c_str());
}

TEST_F(UsbTransport, HelperFromASharedFolderIsRefused) {
  EXPECT_TRUE(IsSafeHelperPath(helper_));
  EXPECT_FALSE(IsSafeHelperPath("/tmp/Download"));
  EXPECT_FALSE(IsSafeHelperPath("Download"));
  EXPECT_EQ(io_.Open("/bin/../tmp/Download"), 0);
  EXPECT_FALSE(io_.IsStarted());
}

TEST_F(UsbTransport, DeviceThatDoesNotOpenLeavesEveryRequestRefused) {
  unsetenv("ZEBUSB_DOUBLE_SOCKET");
  ASSERT_EQ(io_.Open(helper_), 1);
  EXPECT_EQ(io_.Connect(), 0x2000000A);
  EXPECT_FALSE(io_.IsConnected());
  uint8_t buffer[8] = {};
  EXPECT_EQ(io_.Write(buffer, 8), 0);
  EXPECT_EQ(io_.Read(buffer, 8), 0);
  EXPECT_EQ(io_.QueryStatus(), 0);
}

TEST_F(UsbTransport, TransfersUpToTheBlockLimit) {
  ListenAsPanel();
  ASSERT_EQ(io_.Open(helper_), 1);
  ASSERT_EQ(io_.Connect(), 0);
  AcceptPanel();
  EXPECT_EQ(io_.Connect(), 0);  // already connected: no request
  EXPECT_EQ(io_.QueryStatus(), 1);

  std::vector<uint8_t> big(0x1FFF4);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(io_.WriteBlock(big.data(), 0x1FFF4), 0x1FFF4);
  std::vector<uint8_t> got(0x20000);
  EXPECT_EQ(recv(peer_, got.data(), got.size(), 0), 0x1FFF4);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin()));
  big.push_back(0);
  EXPECT_EQ(io_.WriteBlock(big.data(), 0x1FFF5), 0);

  ASSERT_EQ(send(peer_, "hello", 5, 0), 5);
  char text[3] = {};
  EXPECT_EQ(io_.Read(text, 3), 3);  // never more than the caller's buffer
  EXPECT_EQ(std::string(text, 3), "hel");
  // Nothing comes: the library (30 s of its own) is told to give up inside
  // the request's limit, so the answer is "nothing" and not a time-out.
  EXPECT_EQ(io_.Read(text, 3), 0);
  EXPECT_EQ(io_.HasTimedOut(), 0);
}

TEST_F(UsbTransport, LateAnswerIsNeverTakenForTheNextRequest) {
  ListenAsPanel();
  // The helper's transfers take 300 ms; the read alone is given 50 ms, so
  // its answer comes late however busy the machine, while the opening and
  // the connection keep the usual limits.
  HelperTimings timings;
  timings.transferMs = 300;
  io_.SetTimings(timings);
  ASSERT_EQ(io_.Open(helper_), 1);
  ASSERT_EQ(io_.Connect(), 0);
  AcceptPanel();
  timings.answerMs = 50;
  io_.SetTimings(timings);
  uint8_t buffer[16];
  EXPECT_EQ(io_.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(io_.HasTimedOut(), 1);
  // The send waits until the helper is done with the late read, so its data
  // is not overwritten by the read's answer.
  const uint8_t data[6] = {'b', 'l', 'o', 'c', 'k', '!'};
  EXPECT_EQ(io_.Write(data, 6), 6);
  char got[16] = {};
  EXPECT_EQ(recv(peer_, got, sizeof got, 0), 6);
  EXPECT_EQ(std::string(got, 6), "block!");
}

TEST_F(UsbTransport, KilledHelperMakesCallsFailAndIsCleanedUp) {
  ListenAsPanel();
  ASSERT_EQ(io_.Open(helper_), 1);
  ASSERT_EQ(io_.Connect(), 0);
  AcceptPanel();
  const pid_t pid = io_.HelperProcess();
  kill(pid, SIGKILL);
  uint8_t buffer[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(io_.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(io_.HasTimedOut(), 1);
  EXPECT_EQ(io_.Write(buffer, 4), 0);
  EXPECT_EQ(io_.QueryStatus(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  io_.Close();
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_FALSE(io_.IsStarted());
}

// A read that waits for a silent panel is given up as soon as the caller
// says so (the user's Stop), and the helper, still inside that transfer, is
// ended at the close instead of being waited for.
TEST_F(UsbTransport, GivenUpReadEndsAtOnceAndTheBusyHelperGoesAtTheClose) {
  ListenAsPanel();
  HelperTimings patient;
  patient.answerMs = 20000;
  patient.transferMs = 15000;
  io_.SetTimings(patient);
  ASSERT_EQ(io_.Open(helper_), 1);
  ASSERT_EQ(io_.Connect(), 0);
  AcceptPanel();
  const pid_t pid = io_.HelperProcess();
  const auto start = std::chrono::steady_clock::now();
  auto waited = [&start] { return std::chrono::steady_clock::now() - start; };
  io_.SetKeepWaiting([&waited] { return waited() < std::chrono::milliseconds(300); });
  uint8_t buffer[16];
  EXPECT_EQ(io_.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(io_.HasTimedOut(), 1);
  EXPECT_GE(waited(), std::chrono::milliseconds(300));
  EXPECT_LT(waited(), std::chrono::seconds(5));  // not the 15 s of the transfer
  const auto closing = std::chrono::steady_clock::now();
  io_.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // ended and reaped
  EXPECT_FALSE(io_.IsStarted());
}

// Whether the process ended: gone, or a zombie nobody reaped yet.
bool Ended(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("State:", 0) == 0) return line.find_first_of("ZX", 6) != std::string::npos;
  return true;
}

// The process that started the helper is killed (or crashes) while the
// helper waits inside a long transfer: the helper ends with it instead of
// finishing the transfer first.
TEST_F(UsbTransport, TheHelperEndsWithTheProcessThatStartedIt) {
  ListenAsPanel();
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  // No other thread runs here: the child may use the transport.
  const pid_t starter = fork();
  if (starter == 0) {
    CExternalUsbIO io;
    HelperTimings patient;
    patient.answerMs = 60000;
    patient.transferMs = 30000;
    io.SetTimings(patient);
    if (io.Open(helper_) != 1 || io.Connect() != 0) _exit(1);
    // Asked while the read waits: the helper is inside its transfer.
    bool told = false;
    io.SetKeepWaiting([&] {
      const pid_t helper = io.HelperProcess();
      if (!told) told = write(report[1], &helper, sizeof helper) == sizeof helper;
      return true;
    });
    uint8_t buffer[16];
    io.Read(buffer, sizeof buffer);
    _exit(0);
  }
  close(report[1]);
  pid_t helper = -1;
  pollfd in{report[0], POLLIN, 0};
  const bool reported = poll(&in, 1, 30000) > 0 && read(report[0], &helper, sizeof helper) == sizeof helper;
  close(report[0]);
  kill(starter, SIGKILL);
  waitpid(starter, nullptr, 0);
  ASSERT_TRUE(reported) << "the helper never began the read";
  const auto killed = std::chrono::steady_clock::now();
  while (!Ended(helper) && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Ended(helper)) << "the helper outlived the process that started it";
}

}  // namespace

// The start-up's check of the display: an X server that takes the
// connection but never answers (stopped with SIGSTOP, hung), by its socket
// or by TCP, is no display, said within seconds; one that answers the
// opening, refusal and all, is, and so is one that closes the connection on
// it (ssh's X11 forwarding closes an opening without its cookie). The check
// never becomes a server's client, whose leaving would reset a server that
// had no other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "platform/testing/x_display.h"

namespace {

// How a stand-in server meets the opening of its one connection.
enum class Opening {
  kRefused,  // a refusal, as a server answers a client of another protocol
  kClosed,   // the connection closed, as ssh's X11 forwarding does
  kSilent,   // nothing ever taken or said
};

// A listening socket at a path, as an X server's.
class StandInServer {
 public:
  StandInServer(const std::string& path, Opening opening) {
    const bool answers = opening != Opening::kSilent;
    const bool refuses = opening == Opening::kRefused;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0;
    if (listening_ && answers) {
      thread_ = std::thread([this, refuses] {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char opening[12];
        const bool whole = recv(client, opening, sizeof opening, MSG_WAITALL) == sizeof opening;
        // Byte order, then the protocol's major version in it.
        if (whole) major_ = opening[0] == 'l' ? opening[2] | opening[3] << 8 : opening[2] << 8 | opening[3];
        if (whole && refuses) {
          static constexpr char kFailed[8] = {0, 0, 11, 0, 0, 0, 0, 0};
          [[maybe_unused]] const ssize_t n = send(client, kFailed, sizeof kFailed, MSG_NOSIGNAL);
        }
        close(client);
      });
    }
  }
  ~StandInServer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;
  bool Listening() const { return listening_; }
  // The major protocol version the opening asked for; -1 before one came.
  int Major() const { return major_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<int> major_{-1};
  std::thread thread_;
};

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(DisplayCheck, AServerThatTakesTheConnectionButNeverAnswersIsNoDisplay) {
  const std::string folder = platform::MakePrivateTempFolder("display_check");
  ASSERT_FALSE(folder.empty());
  const struct {
    Opening opening;
    const char* name;
  } cases[] = {{Opening::kRefused, "R"}, {Opening::kClosed, "C"}, {Opening::kSilent, "S"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool answers = c.opening != Opening::kSilent;
    // A display named by its socket's path, as some systems hand it out.
    const std::string display = folder + "/" + c.name + ":0";
    const StandInServer server(display, c.opening);
    ASSERT_TRUE(server.Listening());
    const ScopedVariable platformName("QT_QPA_PLATFORM", "xcb");
    const ScopedVariable displayName("DISPLAY", display);
    const auto start = std::chrono::steady_clock::now();
    const std::string problem = platform::UnreachableDisplay();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answers ? "" : "no X server answers at " + display, problem);
    // Seconds, where a loaded machine answers the opening in milliseconds.
    EXPECT_LT(took, std::chrono::seconds(20));
    // Every X server speaks version 11 and would take such an opening as
    // its client.
    EXPECT_NE(11, server.Major()) << "the check opened a client";
  }
  platform::RemoveTree(folder);
}

// A listening socket that takes connections in the kernel and never
// accepts one: a stopped server. Closed when it goes.
int SilentListener(sockaddr* address, socklen_t size) {
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0 && (bind(fd, address, size) != 0 || listen(fd, 8) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// How many connections wait in a silent listener's queue.
int Queued(int listener) {
  int queued = 0;
  for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++queued) close(fd);
  return queued;
}

// A local X server listens on two names, the abstract one and the socket
// file: one that took the connection and never answered is not asked again
// at its second name, which would double the time.
TEST(DisplayCheck, ASilentLocalServerIsAskedOnceAtEitherName) {
  const platform::ReservedDisplay reserved;
  ASSERT_NE("", reserved.Name());
  // Where X servers make their socket files, made as they make it.
  if (mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
  const std::string name = "/tmp/.X11-unix/X" + reserved.Name().substr(1);
  int listeners[2] = {-1, -1};
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    listeners[abstract ? 0 : 1] = SilentListener(reinterpret_cast<sockaddr*>(&address), size);
  }
  ASSERT_GE(listeners[0], 0) << std::strerror(errno);
  ASSERT_GE(listeners[1], 0) << std::strerror(errno);
  const ScopedVariable platformName("QT_QPA_PLATFORM", "xcb");
  const ScopedVariable displayName("DISPLAY", reserved.Name());
  EXPECT_EQ("no X server answers at " + reserved.Name(), platform::UnreachableDisplay());
  EXPECT_EQ(1, Queued(listeners[0]) + Queued(listeners[1])) << "connections made";
  for (const int fd : listeners) close(fd);
  unlink(name.c_str());
}

// A display by host and number: the server at TCP port 6000 + number.
TEST(DisplayCheck, ATcpServerThatTakesTheConnectionButNeverAnswersIsNoDisplay) {
  int listener = -1, number = 0;
  for (number = 50; number < 400 && listener < 0; ++number) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener = SilentListener(reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ASSERT_GE(listener, 0) << "no free port from 6050 on";
  const std::string display = "127.0.0.1:" + std::to_string(number - 1);
  const ScopedVariable platformName("QT_QPA_PLATFORM", "xcb");
  const ScopedVariable displayName("DISPLAY", display);
  EXPECT_EQ("no X server answers at " + display, platform::UnreachableDisplay());
  EXPECT_EQ(1, Queued(listener));
  close(listener);
}

// A host name with two addresses, as localhost has where it names ::1 too
// (ssh's forwarded displays are localhost:10 and on): both silent, the
// check has the one time in all, so the second is not asked once it is spent.
TEST(DisplayCheck, AHostOfTwoSilentAddressesHasTheOneTimeInAll) {
  int listeners[2] = {-1, -1}, number = 0;
  for (number = 50; number < 400 && (listeners[0] < 0 || listeners[1] < 0); ++number) {
    for (int& fd : listeners) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_port = htons(static_cast<uint16_t>(6000 + number));
    four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_port = four.sin_port;
    six.sin6_addr = in6addr_loopback;
    listeners[0] = SilentListener(reinterpret_cast<sockaddr*>(&four), sizeof four);
    listeners[1] = SilentListener(reinterpret_cast<sockaddr*>(&six), sizeof six);
  }
  if (listeners[1] < 0) GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_GE(listeners[0], 0) << "no free port from 6050 on";
  const std::string display = "twice:" + std::to_string(number - 1);
  const std::string folder = platform::MakePrivateTempFolder("display_check_hosts");
  ASSERT_FALSE(folder.empty());
  const std::string hosts = folder + "/hosts";
  std::ofstream(hosts) << "127.0.0.1 twice\n::1 twice\n";
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
      return std::string("no hosts file of its own: ") + std::strerror(errno);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.c_str(), 1);
    return platform::UnreachableDisplay();
  });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  EXPECT_EQ("no X server answers at " + display, run.report);
  EXPECT_EQ(1, Queued(listeners[0]) + Queued(listeners[1])) << "connections made";
  for (const int fd : listeners) close(fd);
  platform::RemoveTree(folder);
}

}  // namespace

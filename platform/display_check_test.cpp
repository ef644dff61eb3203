// The start-up's check of the display: an X server that takes the
// connection but never answers (stopped with SIGSTOP, hung) is no display,
// said within seconds; one that answers the opening, refusal and all, is,
// and so is one that closes the connection on it (ssh's X11 forwarding
// closes an opening without its cookie).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/folders.h"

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
        if (recv(client, opening, sizeof opening, MSG_WAITALL) == sizeof opening && refuses) {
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

 private:
  int fd_ = -1;
  bool listening_ = false;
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
  }
  platform::RemoveTree(folder);
}

}  // namespace

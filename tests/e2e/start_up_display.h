// Starts of the GUI programs on displays that cannot be used, as the
// end-to-end tests and the start-up benchmark make them: the programs in run
// folders of their own, a stand-in before a server that cuts the GUI
// library's connection or, as ssh's X11 forwarding, closes an opening
// without its cookie, and how each start ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/vistell_process.h"
#include "vistell/core/standalone_archive.h"

extern char** environ;

namespace e2e {

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string PrivateFolder(const std::string& path) {
  std::filesystem::create_directories(path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The lines a start on a display that cannot be used may end with: the
// connection failed (refused, or dropped before it was made), it broke once
// made, or (a resetting server) nothing answered the program's own check.
inline bool IsDisplayFailureLine(const std::string& line, const std::string& program, const std::string& display) {
  const std::string hint = program == "vistell" ? "; QT_QPA_PLATFORM=offscreen draws it off screen" : "";
  // A connection that failed: with the reason the server gave, when it gave
  // one ("failed: Authorization required, ...").
  const std::string failed =
      program + ": no display to show the window on (the connection to the X server at " + display + " failed";
  const bool failedLine = line.rfind(failed, 0) == 0 && line.ends_with(")" + hint) &&
                          (line.size() == failed.size() + 1 + hint.size() || line.compare(failed.size(), 2, ": ") == 0);
  return failedLine ||
         line == program + ": lost the display the window was on (the connection to the X server at " + display +
                     " broke)" ||
         line == program + ": no display to show the window on (no X server answers at " + display + ")" + hint;
}

// One of the programs, to start on a display in folders of a run's own: a
// launcher is one Vistell's launcher maker made, whose Vistell says the lines.
class Program {
 public:
  Program(const std::string& name, const std::string& work) : name_(name == "launcher" ? "vistell" : name) {
    if (name == "reflasher") {
      if (e2e::ReflasherFolder(work + "/program", 64 * 1024)) folder_ = work + "/program";
      return;
    }
    folder_ = e2e::PrivateProgramFolder(work, "[Environment]\r\nLanguage=English\r\nnReconnect=7\r\n");
    if (name != "launcher") return;
    const std::string launch = work + "/launch";
    std::filesystem::create_directories(launch);
    if (MakeStandaloneExecutable(folder_, folder_ + "/vistell", launch + "/vistell", "", "English") != 0) {
      folder_.clear();
      return;
    }
    folder_ = launch;
  }
  bool Ready() const { return !folder_.empty(); }
  // The name its lines begin with.
  const std::string& Name() const { return name_; }
  std::string Path() const { return folder_ + "/" + name_; }

 private:
  std::string name_, folder_;
};

// How a start ended.
struct StartEnd {
  int status = -1;  // the exit status; 128 + the signal that ended it
  bool core = false;
  std::string errors;
  // From the spawn to the end, and to the program's first child (a
  // launcher's program; -1 when none was seen).
  long long ms = -1;
  long long childMs = -1;
};

// `work` is the current folder, where a core file lands with this machine's
// core_pattern "core"; no X authorisation of this user. The program is sent
// SIGTERM once `whenRunning` says true, and killed after two minutes.
inline StartEnd StartOnce(const Program& program, const std::string& work, const std::string& display,
                   const std::function<bool(pid_t)>& whenRunning = nullptr, bool throughStandIn = false,
                   const std::string& authority = "") {
  PrivateFolder(work);
  PrivateFolder(work + "/tmp");
  PrivateFolder(work + "/config");
  std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "HOME=" + work,
                                  "XAUTHORITY=" + (authority.empty() ? work + "/no-authority" : authority),
                                  "TMPDIR=" + work + "/tmp",
                                  "XDG_CONFIG_HOME=" + work + "/config", "XDG_RUNTIME_DIR=" + work,
                                  "CUPS_SERVER=" + work + "/no-print-server", AsanOptionsForX()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("PATH=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0) env.push_back(entry);
  }
  // The stand-in passes bytes, not the file descriptors of shared memory.
  if (throughStandIn) env.push_back("QT_XCB_NO_MITSHM=1");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string errors = work + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string shell = "/bin/sh", script = "ulimit -c unlimited 2>/dev/null; exec \"$0\"", path = program.Path();
  char* argv[] = {shell.data(), const_cast<char*>("-c"), script.data(), path.data(), nullptr};
  pid_t pid = -1;
  StartEnd end;
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    end.errors = "not started";
    return end;
  }
  const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  int status = 0;
  bool signalled = false;
  const bool ended = WaitUntil(
      [&] {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          end.ms = since();
          return true;
        }
        if (end.childMs < 0 && !ReadWhole(children).empty()) end.childMs = since();
        if (!signalled && whenRunning && whenRunning(pid)) {
          kill(pid, SIGTERM);
          signalled = true;
        }
        return false;
      },
      120000, 5);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end.core = WIFSIGNALED(status) && WCOREDUMP(status);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(work, error))
    if (entry.path().filename().string().rfind("core", 0) == 0) end.core = true;
  end.errors = ReadWhole(errors);
  return end;
}

// What was wrong with a start that was to end in one line; "" when nothing.
inline std::string FailedBadly(const StartEnd& end, const std::string& program, const std::string& display) {
  std::string wrong;
  if (end.status != 1) wrong += "status " + std::to_string(end.status) + "; ";
  if (end.core) wrong += "a core file; ";
  const std::vector<std::string> lines = Lines(end.errors);
  if (lines.size() != 1 || !IsDisplayFailureLine(lines[0], program, display))
    wrong += "standard error: " + end.errors;
  return wrong;
}

// A stand-in for an X server at a reserved display: it passes every
// connection on to the server listening at `server` (a socket file), but cuts
// the first that opens for version 11 (the GUI library's) after `cutAfter`
// bytes of the server's answer. The program's check asks for a version no
// server speaks, so it gets through. As a forwarder (`forwarder`), it closes
// an opening that carries no cookie, as ssh's X11 forwarding does, and passes
// one that does on without it.
class XStandIn {
 public:
  static constexpr size_t kNoCut = static_cast<size_t>(-1);

  XStandIn(const std::string& display, const std::string& server, size_t cutAfter, bool forwarder = false)
      : server_(server), cutAfter_(cutAfter), forwarder_(forwarder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || pipe2(wake_, O_CLOEXEC) != 0 ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        listen(listener_, 16) != 0) {
      problem_ = std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~XStandIn() {
    if (thread_.joinable()) {
      [[maybe_unused]] const ssize_t n = write(wake_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  XStandIn(const XStandIn&) = delete;
  XStandIn& operator=(const XStandIn&) = delete;
  bool Listening() const { return thread_.joinable(); }
  // Why it does not listen.
  const std::string& Problem() const { return problem_; }
  // How many bytes of the server's the GUI library's connection got.
  size_t Passed() const { return passed_.load(); }

 private:
  struct Pair {
    int client, server;
    bool target;
    // A forwarder's: the opening read so far, until it is whole.
    std::string opening;
    bool opened = false;
  };

  void Run() {
    std::vector<Pair> pairs;
    bool targetSeen = false;
    const auto drop = [&](size_t i) {
      close(pairs[i].client);
      if (pairs[i].server >= 0) close(pairs[i].server);
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const Pair& pair : pairs) {
        fds.push_back({pair.client, POLLIN, 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      // From the end: a pair that closes is taken out of the list.
      for (size_t i = pairs.size(); i-- > 0;) {
        const pollfd& fromClient = fds[2 + 2 * i];
        const pollfd& fromServer = fds[3 + 2 * i];
        char buffer[65536];
        bool closed = false;
        if (fromClient.revents != 0) {
          ssize_t n = read(pairs[i].client, buffer, sizeof buffer);
          std::string passed(buffer, n > 0 ? static_cast<size_t>(n) : 0);
          if (n > 0 && forwarder_ && !pairs[i].opened) {
            pairs[i].opening += passed;
            passed = WithoutCookie(pairs[i].opening);
            if (passed == "no cookie") {
              closed = true;
            } else if (!passed.empty()) {
              pairs[i].opened = true;
            }
          }
          if (!closed && !passed.empty() && !targetSeen && OpensVersion11(passed.data(), passed.size()))
            targetSeen = pairs[i].target = true;
          if (n <= 0 || closed || (pairs[i].target && cutAfter_ == 0) ||
              !WriteAll(pairs[i].server, passed.data(), static_cast<ssize_t>(passed.size())))
            closed = true;
        }
        if (!closed && fromServer.revents != 0) {
          ssize_t n = read(pairs[i].server, buffer, sizeof buffer);
          if (n > 0 && pairs[i].target && cutAfter_ != kNoCut)
            n = static_cast<ssize_t>(std::min<size_t>(static_cast<size_t>(n), cutAfter_ - passed_.load()));
          if (n > 0 && pairs[i].target) passed_ += static_cast<size_t>(n);
          if (n <= 0 || !WriteAll(pairs[i].client, buffer, n) ||
              (pairs[i].target && cutAfter_ != kNoCut && passed_.load() >= cutAfter_))
            closed = true;
        }
        if (closed) drop(i);
      }
      // A new connection last: the pairs above are those polled.
      if (fds[1].revents != 0) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          std::memcpy(address.sun_path, server_.data(), server_.size());
          const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (server >= 0) close(server);
          } else {
            pairs.push_back({client, server, false, "", false});
          }
        }
      }
    }
    while (!pairs.empty()) drop(pairs.size() - 1);
  }

  // An opening once it is whole ("" before): "no cookie" when it carries
  // none, else the same opening with none, and what followed it.
  static std::string WithoutCookie(const std::string& opening) {
    if (opening.size() < 12) return "";
    const auto number = [&](size_t at) {
      const auto byte = [&](size_t i) { return static_cast<unsigned char>(opening[i]); };
      return opening[0] == 'l' ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1);
    };
    const auto padded = [](size_t size) { return (size + 3) / 4 * 4; };
    const size_t name = number(6), data = number(8);
    const size_t whole = 12 + padded(name) + padded(data);
    if (opening.size() < whole) return "";
    if (data == 0) return "no cookie";
    std::string bare = opening.substr(0, 6) + std::string(4, '\0') + opening.substr(10, 2);
    return bare + opening.substr(whole);
  }

  // A connection's opening: its byte order, then the major version in it.
  static bool OpensVersion11(const char* data, size_t size) {
    if (size < 4) return false;
    if (data[0] == 'l') return data[2] == 11 && data[3] == 0;
    return data[0] == 'B' && data[2] == 0 && data[3] == 11;
  }

  static bool WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
      const ssize_t n = send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= n;
    }
    return true;
  }

  std::string server_, problem_;
  size_t cutAfter_;
  bool forwarder_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<size_t> passed_{0};
  std::thread thread_;
};

// A number whose lock file was free may still have its socket name taken by
// a server outside the tests: another number is tried then, and each number
// tried stays held until the stand-in is gone.
struct StandInDisplay {
  // `server` a display (":N") or the path of a socket that listens.
  StandInDisplay(const std::string& server, size_t cutAfter, bool forwarder = false) {
    const std::string socket = server[0] == ':' ? "/tmp/.X11-unix/X" + server.substr(1) : server;
    for (int attempt = 0; attempt < 64 && (!standIn || !standIn->Listening()); ++attempt) {
      standIn.reset();
      if (reserved) tried.push_back(std::move(reserved));
      reserved = std::make_unique<platform::ReservedDisplay>();
      if (reserved->Name().empty()) return;
      standIn = std::make_unique<XStandIn>(reserved->Name(), socket, cutAfter, forwarder);
    }
  }
  // "" when it listens.
  std::string Problem() const {
    if (!reserved || reserved->Name().empty()) return "no display reserved";
    return standIn->Listening() ? "" : "the stand-in does not listen: " + standIn->Problem();
  }
  const std::string& Name() const { return reserved->Name(); }

  // The reservations outlast the stand-in.
  std::vector<std::unique_ptr<platform::ReservedDisplay>> tried;
  std::unique_ptr<platform::ReservedDisplay> reserved;
  std::unique_ptr<XStandIn> standIn;
  ~StandInDisplay() { standIn.reset(); }
  StandInDisplay(const StandInDisplay&) = delete;
  StandInDisplay& operator=(const StandInDisplay&) = delete;
};

// An authority file in `work` with a cookie for `display`; "" when xauth
// failed.
inline std::string CookieFile(const std::string& work, const std::string& display) {
  const std::string authority = work + "/authority-" + display.substr(1);
  RunCommand("xauth -q -f '" + authority + "' add " + display + " . 00112233445566778899aabbccddeeff 2>/dev/null");
  return std::filesystem::exists(authority) ? authority : "";
}

}  // namespace e2e

// Real X displays for tests that click and type as a user does: Xvfb on a
// display of its own, the openbox window manager on a display when a test
// wants one, and xdotool to move the pointer, click and type. Each helper
// program is ended, and waited for, with the object that started it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/run_command.h"

extern char** environ;

namespace platform {

// A helper program of a test, with the test's environment and `extra`.
class HelperProgram {
 public:
  HelperProgram(std::vector<std::string> args, std::vector<std::string> extra) {
    // An extra replaces the test's own value of its name: a shell reads a
    // name given twice as the last one, so both in the list would give a
    // script the test's value (offscreen where the program is to draw on X).
    const size_t given = extra.size();
    const auto named = [&](const char* entry) {
      const std::string_view text(entry);
      const std::string_view name = text.substr(0, text.find('='));
      for (size_t i = 0; i < given; ++i) {
        const std::string_view other(extra[i]);
        if (other.substr(0, other.find('=')) == name) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
      if (!named(*e)) extra.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : extra) envp.push_back(s.data());
    envp.push_back(nullptr);
    // A process group of its own, ended with it: what it started inherits what
    // it holds (Xvfb's keymap compiler holds the display's sockets). An exec's
    // failure comes back through a pipe the exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      execve(args[0].c_str(), argv.data(), envp.data());
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    close(report[1]);
    if (pid_ > 0) {
      // Also here: the group must be there before End can signal it.
      setpgid(pid_, pid_);
      int error = 0;
      ssize_t n;
      while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
      if (n == sizeof error) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    } else {
      pid_ = -1;
    }
    close(report[0]);
  }
  ~HelperProgram() { End(SIGTERM); }
  // Ends the program and what it started by `signal` and waits until the
  // program is gone (a kill after 5 s when it is not); what it started and
  // still runs is killed then.
  void End(int signal) {
    if (pid_ <= 0) return;
    kill(-pid_, signal);
    // The program is left unreaped until its group is killed: its id, the
    // group's, cannot go to another process meanwhile.
    const auto exited = [&] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    };
    if (!PollUntil(exited, 5000, 10)) kill(-pid_, SIGKILL);
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  HelperProgram(const HelperProgram&) = delete;
  HelperProgram& operator=(const HelperProgram&) = delete;
  bool Started() const { return pid_ > 0; }
  // The program alone gets `signal` (SIGSTOP, SIGCONT).
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }

 private:
  pid_t pid_ = -1;
};

// xdotool on a display; its output. No --sync: it waits for a move, and a
// pointer already in place never moves; the move comes before the click anyway.
inline std::string Xdo(const std::string& display, const std::string& arguments) {
  return CommandOutput("DISPLAY=" + display + " " + InstalledProgram("xdotool") + " " + arguments + " 2>&1");
}

// Whether an X server takes clients at display number `n`: a socket file
// that refuses a connection was left by a server that died.
inline bool XServerListens(int n) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", n);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       (errno == ECONNREFUSED || errno == ENOENT);
  close(fd);
  return !refused;
}

// Gives `window` the keyboard, as a click on it would, once it can take it:
// a window manager maps a new window in its own time, the server refuses
// the focus to it until then, and keys typed meanwhile go to another window.
// False when it did not have the keyboard within a minute.
inline bool GiveKeyboard(const std::string& display, const std::string& window) {
  return PollUntil(
      [&] {
        Xdo(display, "windowfocus " + window);
        return Xdo(display, "getwindowfocus") == window + "\n";
      },
      60000, 50);
}

// An X display number reserved by its lock file, as X servers and xvfb-run
// do: a server that picks its own by -displayfd takes no lock and heeds none.
// Held until the object goes; with no socket there, nothing answers at it.
class ReservedDisplay {
 public:
  ReservedDisplay() {
    for (int n = 99; n < 1000 && name_.empty(); ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0) continue;
      // Servers read the holder's pid to tell a lock in use from a stale one.
      char holder[16];
      const int size = std::snprintf(holder, sizeof holder, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, holder, static_cast<size_t>(size)) == size;
      close(fd);
      // A socket file nobody listens on is a killed server's: with the lock
      // held it is ours to clear, unless another user's (a sticky folder).
      const std::string socketFile = "/tmp/.X11-unix/X" + std::to_string(n);
      struct stat info {};
      const bool socketLeft = stat(socketFile.c_str(), &info) == 0;
      if (!written || (socketLeft && (XServerListens(n) || unlink(socketFile.c_str()) != 0))) {
        unlink(lock.c_str());
        continue;
      }
      lock_ = lock;
      name_ = ":" + std::to_string(n);
    }
  }
  ~ReservedDisplay() {
    if (!lock_.empty()) unlink(lock_.c_str());
  }
  ReservedDisplay(const ReservedDisplay&) = delete;
  ReservedDisplay& operator=(const ReservedDisplay&) = delete;
  // ":N", or "" when no number was free.
  const std::string& Name() const { return name_; }

 private:
  std::string lock_, name_;
};

// Xvfb at the display `reserved` holds, or at a number it reserves itself and
// holds until the server is gone, so a program still looking for a killed
// server never finds another there. By default it does not reset when its
// last client leaves.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height, const ReservedDisplay* reserved = nullptr,
                const std::vector<std::string>& serverOptions = {"-noreset"}) {
    if (reserved != nullptr) {
      Start(width, height, reserved->Name(), serverOptions);
      return;
    }
    // A number where no server started (one outside the tests listening there,
    // lockless) stays held to the end, so no try is made at it again.
    std::vector<std::unique_ptr<ReservedDisplay>> tried;
    for (int attempt = 0; attempt < 4 && display_.empty(); ++attempt) {
      if (own_) tried.push_back(std::move(own_));
      own_ = std::make_unique<ReservedDisplay>();
      if (own_->Name().empty()) return;
      Start(width, height, own_->Name(), serverOptions);
    }
  }
  // A server killed outright leaves its socket file. On a reserved number
  // nobody else can have taken it, so it is cleared once the server is gone:
  // runs of the suite would otherwise use up the numbers reservations try.
  ~VirtualScreen() {
    Resume();
    program_.reset();
    if (!display_.empty()) unlink(("/tmp/.X11-unix/X" + display_.substr(1)).c_str());
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  // ":N", or "" when Xvfb did not start.
  const std::string& Display() const { return display_; }
  // As a crashed server or a closed remote desktop does.
  void Kill(int signal) {
    if (program_) program_->End(signal);
  }
  // Clients stay connected and new ones are still queued, as with a hung
  // remote display; a stopped server is resumed when it goes.
  void Pause() {
    if (program_) program_->Signal(SIGSTOP);
  }
  void Resume() {
    if (program_) program_->Signal(SIGCONT);
  }

 private:
  void Start(int width, int height, const std::string& name, const std::vector<std::string>& serverOptions) {
    program_.reset();
    int fds[2];
    if (name.empty() || pipe(fds) != 0) return;
    std::vector<std::string> args = {InstalledProgram("Xvfb"), name, "-nolock", "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp"};
    args.insert(args.end(), serverOptions.begin(), serverOptions.end());
    program_ = std::make_unique<HelperProgram>(args, std::vector<std::string>{});
    close(fds[1]);
    // A failing server closes the pipe at once; the minute is for a machine
    // whose every processor is busy.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char c = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd wait{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1) {
        number.clear();
        break;
      }
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty() && c == '\n' && ":" + number == name) {
      display_ = name;
    } else {
      program_.reset();
    }
  }

  // Declared first, so it goes last: after the server.
  std::unique_ptr<ReservedDisplay> own_;
  std::unique_ptr<HelperProgram> program_;
  std::string display_;
};

// openbox on a display, with its settings in `configFolder`; Started() once
// it manages the screen.
class WindowManager {
 public:
  WindowManager(const std::string& display, const std::string& configFolder)
      : program_({InstalledProgram("openbox"), "--sm-disable"},
                 {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + configFolder}) {
    // openbox names its desktops before it takes over the windows there and
    // before its event loop runs: a window mapped in that gap can be lost.
    // A desktop switch asked of it is done by that loop only, so once one
    // is seen done, openbox manages what is mapped from then on.
    const auto onDesktop = [&](int desktop) {
      return PollUntil(
          [&] {
            Xdo(display, "set_desktop " + std::to_string(desktop));
            return std::atoi(Xdo(display, "get_desktop").c_str()) == desktop;
          },
          60000);
    };
    started_ = program_.Started() &&
               PollUntil([&] { return std::atoi(Xdo(display, "get_num_desktops").c_str()) > 1; }, 60000) &&
               onDesktop(1) && onDesktop(0);
  }
  bool Started() const { return started_; }

 private:
  HelperProgram program_;
  bool started_ = false;
};

// Whether Xvfb, openbox and xdotool are all installed.
inline bool XToolsInstalled() {
  return !InstalledProgram("Xvfb").empty() && !InstalledProgram("openbox").empty() &&
         !InstalledProgram("xdotool").empty();
}

}  // namespace platform

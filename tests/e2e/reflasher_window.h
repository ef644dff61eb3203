// Reflasher as the end-to-end tests start it: a private copy of the build's
// program beside a firmware package of one type, and clicks on its dialogs
// placed in their templates' dialog units.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"

namespace e2e {

// FOLDER/reflasher with FOLDER/Firmware.bin holding `imageBytes` bytes of
// firmware for the QMX-B070 (model code B0000001); false when the build has
// no reflasher or fwpack, or the package could not be written.
inline bool ReflasherFolder(const std::string& folder, size_t imageBytes) {
  namespace fs = std::filesystem;
  const std::string reflasher = platform::JoinPath(platform::ProgramFolder(), "reflasher");
  const std::string fwpack = platform::JoinPath(platform::ProgramFolder(), "fwpack");
  if (access(reflasher.c_str(), X_OK) != 0 || access(fwpack.c_str(), X_OK) != 0) return false;
  fs::create_directories(folder);
  fs::copy_file(reflasher, folder + "/reflasher");
  fs::permissions(folder + "/reflasher", fs::perms::owner_all);
  const std::string image = folder + "/image.bin";
  std::ofstream(image, std::ios::binary) << std::string(imageBytes, '\x5A');
  const bool packed = RunCommand("'" + fwpack + "' '" + folder + "/Firmware.bin' 'B0000001,B070,1.02,R1|R2," + image +
                                 "' >/dev/null 2>&1; echo \"exit $?\"")
                          .find("exit 0") != std::string::npos;
  fs::remove(image);
  return packed;
}

// FOLDER/reflasher on an X display; `runtime` holds its single-instance lock,
// `errors` gets its standard error. Killed, if still running, when this goes.
class ReflasherProcess {
 public:
  ReflasherProcess(const std::string& folder, const std::string& display, const std::string& temp,
                   const std::string& runtime, const std::string& errors) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "TMPDIR=" + temp,
                                    "XDG_RUNTIME_DIR=" + runtime, AsanOptionsForX()};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("PATH=", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0)
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string path = folder + "/reflasher";
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ReflasherProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ReflasherProcess(const ReflasherProcess&) = delete;
  ReflasherProcess& operator=(const ReflasherProcess&) = delete;
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }

  // The exit status once the program ended (128 + the signal that ended
  // it); -1 when it still runs after timeoutMs.
  int WaitExit(int timeoutMs) {
    int status = 0;
    if (pid_ <= 0 || !WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// A window's size in pixels, as xdotool reports it.
struct WindowSize {
  int width = 0, height = 0;
};

inline WindowSize SizeOf(const std::string& xdotool, const std::string& display, const std::string& window) {
  std::istringstream shell(
      RunCommand("DISPLAY=" + display + " " + xdotool + " getwindowgeometry --shell " + window + " 2>/dev/null"));
  WindowSize size;
  for (std::string line; std::getline(shell, line);) {
    if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
  }
  return size;
}

// The controls are placed in dialog units, so their share of the window holds
// whatever the font. The point is relative to the window itself: xdotool's
// position of a framed window is off by the frame.
inline std::string ClickWords(const std::string& window, WindowSize size, int templateWidth, int templateHeight, int x,
                              int y) {
  return "mousemove --window " + window + " " + std::to_string(size.width * x / templateWidth) + " " +
         std::to_string(size.height * y / templateHeight) + " click 1";
}

inline void ClickInDialogUnits(const std::string& xdotool, const std::string& display, const std::string& window,
                               int templateWidth, int templateHeight, int x, int y) {
  RunCommand("DISPLAY=" + display + " " + xdotool + " " +
             ClickWords(window, SizeOf(xdotool, display, window), templateWidth, templateHeight, x, y));
}

}  // namespace e2e

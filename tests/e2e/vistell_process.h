// Vistell as a program for the end-to-end tests: started by its command line
// on the offscreen platform with a private settings folder, and driven
// through its test control folder (VISTELL_TEST_CONTROL: clicks at window
// points, grabbed pictures, status, close).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/run_command.h"

extern char** environ;

namespace e2e {

// A command's standard output.
inline std::string RunCommand(const std::string& command) { return platform::CommandOutput(command); }

// Polls until the condition holds; false when the time ran out first.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 50) {
  return platform::PollUntil(condition, timeoutMs, stepMs);
}

// The length in seconds of the video at `path` as ffprobe reads it; 0 when
// it cannot, with what ffprobe said in `said`.
inline double VideoSeconds(const std::string& path, std::string* said = nullptr) {
  const std::string duration =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>&1");
  if (said != nullptr) *said = duration;
  char* end = nullptr;
  const double seconds = std::strtod(duration.c_str(), &end);
  return end != duration.c_str() && seconds > 0 ? seconds : 0;
}

// A program folder of the test's own under `work`: the build's program (a
// real file, so that it finds its folder through its own path) beside links
// to its data, with the settings file given (none when empty). The data
// files named in `own` are left for the test to write there itself. With
// `programName` the program is put there under that name, for a script of
// the test's to start it as "vistell".
inline std::string PrivateProgramFolder(const std::string& work, const std::string& settings,
                                        const std::vector<std::string>& own = {},
                                        const std::string& programName = "vistell") {
  namespace fs = std::filesystem;
  const std::string folder = work + "/program";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(platform::ProgramFolder())) {
    const std::string name = entry.path().filename().string();
    const fs::path target = fs::path(folder) / (name == "vistell" ? programName : name);
    std::error_code error;
    if (name == "vistell") {
      fs::create_hard_link(entry.path(), target, error);
      if (error) fs::copy_file(entry.path(), target, error);
    } else if (name != "Vistell.env" && std::find(own.begin(), own.end(), name) == own.end()) {
      fs::create_symlink(entry.path(), target, error);
    }
  }
  if (!settings.empty()) std::ofstream(folder + "/Vistell.env", std::ios::binary) << settings;
  return folder;
}

class VistellProcess {
 public:
  // workFolder: the program's current folder (the web view's documents are
  // its "public"); the caller's own when empty.
  // programFolder: where the program runs from (its settings file and data
  // beside it); the build's own when empty.
  // environment: "NAME=VALUE" entries in place of the ones set here (a real
  // display instead of the offscreen platform).
  VistellProcess(const std::string& work, std::vector<std::string> args, const std::string& workFolder = "",
                 const std::string& programFolder = "", const std::vector<std::string>& environment = {})
      : control_(work + "/control") {
    std::filesystem::create_directories(control_);
    std::filesystem::create_directories(work + "/config");
    std::filesystem::create_directories(work + "/tmp");
    // CUPS_SERVER names a socket nobody listens on: the program sees no
    // printer, whatever this machine has set up.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + work + "/config",
                                    "TMPDIR=" + work + "/tmp", "VISTELL_TEST_CONTROL=" + control_,
                                    "XDG_RUNTIME_DIR=" + work, "CUPS_SERVER=" + work + "/no-print-server"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0 ||
          entry.rfind("PATH=", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
          entry.rfind("VISTELL_DEBUG=", 0) == 0)
        env.push_back(entry);
    }
    for (const std::string& entry : environment) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      env.push_back(entry);
    }
    const std::string program =
        platform::JoinPath(programFolder.empty() ? platform::ProgramFolder() : programFolder, "vistell");
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    EXPECT_EQ(0, posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()));
    posix_spawn_file_actions_destroy(&actions);
  }
  ~VistellProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // One command through the control folder; its reply, or "" on time-out.
  std::string Ask(const std::string& command, int timeoutMs = 10000) {
    std::filesystem::remove(control_ + "/reply");
    {
      std::ofstream out(control_ + "/cmd.tmp");
      out << command << "\n";
    }
    std::filesystem::rename(control_ + "/cmd.tmp", control_ + "/cmd");
    std::string reply;
    WaitUntil(
        [&] {
          std::ifstream in(control_ + "/reply");
          return in && std::getline(in, reply);
        },
        timeoutMs);
    return reply;
  }
  bool SessionOpen() { return Ask("status").rfind("session 1", 0) == 0; }
  void Signal(int signal) { kill(pid_, signal); }
  // The program's process: /proc/PID/root shows its files as it sees them,
  // through the mounts of its own namespace; /proc/PID/task its threads.
  pid_t Pid() const { return pid_; }

  // The exit status once the program ended; -1 on time-out.
  int WaitExit(int timeoutMs = 30000) {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string control_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace e2e

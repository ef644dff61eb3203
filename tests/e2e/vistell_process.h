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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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

// The default is a ceiling for what comes within a second or two on a quiet
// machine, also when six processes wait for every processor.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000, int stepMs = 50) {
  return platform::PollUntil(condition, timeoutMs, stepMs);
}

// Whether a watch of pictures goes on: for its time, then while those that
// judge it are still too few (a loaded machine takes few), a minute at most.
inline bool Watching(long long elapsedMs, long long timeMs, bool few) {
  return elapsedMs < timeMs || (few && elapsedMs < timeMs + 60000);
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

// The program's folder with its settings, where "vistell" starts the real
// program (beside it, so it finds its data) inside user and mount namespaces
// of its own with a tmpfs of `options` ("size=48k") over `disk`; it ends with
// 77 where they cannot be had.
inline std::string ProgramOnSmallDisk(const std::string& work, const std::string& settings, const std::string& disk,
                                      const std::string& options) {
  const std::string folder = PrivateProgramFolder(work, settings, {}, "vistell.bin");
  const std::string script = folder + "/vistell";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "exec unshare -rm sh -c 'mount -t tmpfs -o " << options
                        << " none \"$0\" || exit 77; exec \"$@\"' '" << disk << "' \"$(dirname \"$0\")/vistell.bin\" \"$@\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return folder;
}

class VistellProcess {
 public:
  // workFolder: the program's current folder (the web view's documents are its
  // "public"); the caller's own when empty. programFolder: where the program
  // runs from (its settings file and data beside it); the build's own when
  // empty. environment: "NAME=VALUE" entries in place of the ones set here (a
  // real display instead of the offscreen platform).
  VistellProcess(const std::string& work, std::vector<std::string> args, const std::string& workFolder = "",
                 const std::string& programFolder = "", const std::vector<std::string>& environment = {})
      : control_(work + "/control"), tagPrefix_("#" + std::to_string(getpid()) + "." + std::to_string(NextSerial()) + ".") {
    // An earlier program on this work folder may have left its last reply
    // (or a command it never took): neither belongs to this one.
    std::filesystem::create_directories(control_);
    for (const char* left : {"/cmd", "/cmd.tmp", "/reply", "/reply.tmp"}) {
      std::error_code ignored;
      std::filesystem::remove(control_ + left, ignored);
    }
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

  // "" on time-out. Each command is tagged, so a late reply, or one an earlier
  // program wrote in the same folder, is never taken for a later command's.
  std::string Ask(const std::string& command, int timeoutMs = 30000) {
    const std::string tag = tagPrefix_ + std::to_string(++asked_) + " ";
    {
      std::ofstream out(control_ + "/cmd.tmp");
      out << tag << command << "\n";
    }
    std::filesystem::rename(control_ + "/cmd.tmp", control_ + "/cmd");
    std::string reply;
    const bool answered = WaitUntil(
        [&] {
          std::ifstream in(control_ + "/reply");
          return in && std::getline(in, reply) && reply.rfind(tag, 0) == 0;
        },
        timeoutMs);
    return answered ? reply.substr(tag.size()) : "";
  }
  // "" when none comes within timeoutMs. Awaited with "peek": a "box" answered
  // after its wait gave up would close the box unseen.
  std::string AnswerBox(int timeoutMs = 60000) {
    std::string box;
    WaitUntil(
        [&] {
          if (Ask("peek", 1000).rfind("box ", 0) != 0) return false;
          box = Ask("box", 60000);
          return box.rfind("box ", 0) == 0;
        },
        timeoutMs, 100);
    return box.rfind("box ", 0) == 0 ? box : "";
  }
  bool SessionOpen() { return Ask("status").rfind("session 1", 0) == 0; }
  // The frames the window has shown so far ("session S frames N ..."); -1
  // when the program did not answer.
  long long FramesShown() {
    std::istringstream status(Ask("status"));
    std::string word;
    long long n = -1;
    status >> word >> word >> word >> n;
    return n;
  }
  void Signal(int signal) { kill(pid_, signal); }
  // The program's process: /proc/PID/root shows its files as it sees them,
  // through the mounts of its own namespace; /proc/PID/task its threads.
  pid_t Pid() const { return pid_; }

  // The exit status once the program ended; -1 on time-out.
  int WaitExit(int timeoutMs = 60000) {
    // Ended but not yet reaped, its main thread's counts are still there.
    siginfo_t info{};
    const bool ended = WaitUntil(
        [&] {
          return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
        },
        timeoutMs);
    if (!ended) return -1;
    queuedAtExitMs_ = QueuedMs();
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The kernel's count of the main thread's time ready but waiting for a
  // processor: most of any step on a busy machine, about nothing on a quiet
  // one; waits for a reply or a time-out are not in it.
  long long QueuedMs() const {
    if (exited_) return queuedAtExitMs_;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    unsigned long long running = 0, queued = 0;
    if (!(in >> running >> queued)) return 0;
    return static_cast<long long>(queued / 1000000);
  }

 private:
  static long long NextSerial() {
    static std::atomic<long long> serial{0};
    return ++serial;
  }

  std::string control_;
  std::string tagPrefix_;
  long long asked_ = 0;
  pid_t pid_ = -1;
  bool exited_ = false;
  long long queuedAtExitMs_ = 0;
};

// Times a step (an ending, say) less the time the program waited for a
// processor: what a busy machine adds is left out.
class OwnStopwatch {
 public:
  explicit OwnStopwatch(const VistellProcess& program)
      : program_(program), start_(std::chrono::steady_clock::now()), queuedMs_(program.QueuedMs()) {}
  long long Ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count() -
           QueuedMs();
  }
  // The time left out.
  long long QueuedMs() const { return program_.QueuedMs() - queuedMs_; }

 private:
  const VistellProcess& program_;
  std::chrono::steady_clock::time_point start_;
  long long queuedMs_;
};

}  // namespace e2e

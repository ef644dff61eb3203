// Vistell as a program for the end-to-end tests: started by its command line
// on the offscreen platform with a private settings folder, and driven
// through its test control folder (VISTELL_TEST_CONTROL: clicks at window
// points, grabbed pictures, status, close).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folders.h"

extern char** environ;

namespace e2e {

// A command's standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Polls until the condition holds; false when the time ran out first.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 50) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return true;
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
          entry.rfind("PATH=", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("LANG=", 0) == 0)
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

// The reflasher program itself, started as a user starts it: one copy at a
// time, and Ctrl-C or SIGTERM ends it without leaving its files behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/x_display.h"
#include "reflasher/gui/testing/gui_test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders.MakePackage({"B0000001,B070,1.02,R1,00"}));
    // The program reads the package that lies beside it.
    fs::copy_file(platform::JoinPath(platform::ProgramFolder(), "reflasher"), folders.program + "/reflasher");
    fs::permissions(folders.program + "/reflasher", fs::perms::owner_all);
    runtime = folders.temp + "/run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
  }

  // Off screen, or on the X display named (where a box waits for a person).
  pid_t Start(const std::string& display = "") {
    std::vector<std::string> env = {"TMPDIR=" + folders.temp, "XDG_RUNTIME_DIR=" + runtime,
                                    display.empty() ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM=xcb",
                                    "ASAN_OPTIONS=detect_leaks=0"};
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
          entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0 &&
          entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
        env.push_back(entry);
      }
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = folders.program + "/reflasher";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }

  // The private folders the running copies made in the temporary folder.
  std::vector<std::string> FilesFolders() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folders.temp)) {
      if (entry.path().filename().string().rfind("reflasher", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }

  // True once the program catches SIGINT, SIGTERM and SIGHUP (the caught-
  // signal mask the kernel shows for it): a signal sent earlier would end
  // it by the default action, which is not what these tests are about.
  static bool CatchesEndSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
      return (mask & wanted) == wanted;
    }
    return false;
  }

  static bool Eventually(const std::function<bool()>& condition, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }

  UpdaterFolders folders;
  std::string runtime;
};

TEST_F(ProgramTest, OneCopyAtATimeAndASignalLeavesNothingBehind) {
  const pid_t first = Start();
  ASSERT_TRUE(Eventually([&] {
    const auto made = FilesFolders();
    return made.size() == 1 && fs::exists(made[0] + "/Download") && fs::exists(made[0] + "/libzebusb.so") &&
           fs::exists(made[0] + "/70-zebusb.rules");
  }, 20000));

  // The second copy writes nothing; off screen, where nobody would see its
  // box, it says why in a line and ends.
  const pid_t second = Start();
  int secondStatus = 0;
  const bool secondEnded = Eventually([&] { return waitpid(second, &secondStatus, WNOHANG) == second; }, 30000);
  if (!secondEnded) {
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  }
  EXPECT_TRUE(secondEnded) << "it waits on a box nobody sees";
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 1) << secondStatus;
  EXPECT_EQ(FilesFolders().size(), 1u);

  kill(first, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(FilesFolders().empty());
  // Nor does the lock that kept the second copy out stay behind.
  EXPECT_EQ(fs::directory_iterator(runtime), fs::directory_iterator());
}

// The start-up's message box (here: another copy runs) waits for an
// answer on a display; a signal closes it and ends the program all the same.
TEST_F(ProgramTest, EachEndSignalClosesAStartUpMessageBox) {
  if (platform::InstalledProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  const platform::VirtualScreen screen(640, 480);
  ASSERT_NE("", screen.Display()) << "Xvfb did not start";
  const pid_t first = Start();
  // The first copy ends with the test, whatever fails.
  struct EndFirst {
    pid_t pid;
    ~EndFirst() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } endFirst{first};
  ASSERT_TRUE(Eventually([&] { return FilesFolders().size() == 1; }, 20000));
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t second = Start(screen.Display());
    ASSERT_TRUE(Eventually([&] { return CatchesEndSignals(second); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "its message box is open";
    kill(second, signal);
    int status = 0;
    const bool ended = Eventually([&] { return waitpid(second, &status, WNOHANG) == second; }, 10000);
    if (!ended) {
      kill(second, SIGKILL);
      waitpid(second, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the box outlasted the signal";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(FilesFolders().size(), 1u) << "the first copy's files stay";
  }
  kill(first, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  endFirst.pid = -1;
  EXPECT_TRUE(FilesFolders().empty());
}

TEST_F(ProgramTest, CtrlCEndsItToo) {
  const pid_t pid = Start();
  ASSERT_TRUE(Eventually([&] { return FilesFolders().size() == 1; }, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(FilesFolders().empty());
}

}  // namespace

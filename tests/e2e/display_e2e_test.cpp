// vistell and reflasher started against the display the environment names:
// with none there they say so in one line and end with status 1 (Qt would
// abort them, with a crash report), and on a real X server they start.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/folders.h"
#include "platform/testing/x_display.h"

namespace {

// A command's standard output and error, then "exit STATUS".
std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1; echo \"exit $?\"").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

const char* const kPrograms[] = {"vistell", "reflasher"};

TEST(NoReachableDisplay, EachProgramSaysSoInOneLineAndEndsWithStatusOne) {
  const platform::ReservedDisplay reserved;
  const std::string& display = reserved.Name();
  ASSERT_NE(display, "") << "no display number could be reserved";
  const struct {
    std::string environment;
    std::string reason;
  } cases[] = {
      {"-u DISPLAY -u QT_QPA_PLATFORM", "DISPLAY is not set"},
      {"-u QT_QPA_PLATFORM DISPLAY=" + display, "no X server answers at " + display},
      {"QT_QPA_PLATFORM=xcb DISPLAY=" + display, "no X server answers at " + display},
  };
  for (const char* program : kPrograms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.environment);
      const std::string out = RunShell("env -u WAYLAND_DISPLAY " + c.environment + " timeout 60 '" +
                                  platform::JoinPath(platform::ProgramFolder(), program) + "'");
      EXPECT_EQ(0u, out.find(std::string(program) + ": no display to show the window on (" + c.reason + ")")) << out;
      EXPECT_EQ(2, std::count(out.begin(), out.end(), '\n')) << "one line, then the status: " << out;
      EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
    }
  }
}

// On the test's own Xvfb each program runs until it is asked to end.
TEST(ReachableDisplay, EachProgramStartsOnARealXServer) {
  if (RunShell("command -v Xvfb >/dev/null").find("exit 0") == std::string::npos) GTEST_SKIP() << "no Xvfb";
  const std::string work = platform::MakePrivateTempFolder("display");
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string path = platform::JoinPath(platform::ProgramFolder(), program);
    // Its window shows within two minutes: Vistell's frame once the start-up
    // is done (a loaded machine can hold that past the ending's bound),
    // Reflasher's box (no package here). SIGTERM then ends it with status 0.
    const std::string title = std::string(program) == "vistell" ? " --name \"^Vistell$\"" : "";
    const std::string out =
        RunShell(platform::JoinPath(platform::ProgramFolder(), "with_xvfb") + " 1024x768x24 env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "
            "XDG_CONFIG_HOME='" + work + "' ASAN_OPTIONS=detect_leaks=0 sh -c '\"" + path +
            "\" & pid=$!; i=0; until xdotool search --all --onlyvisible --pid $pid" + title +
            " >/dev/null 2>&1; do kill -0 $pid || exit 9; i=$((i+1)); [ $i -lt 1200 ] || exit 8; sleep 0.1; done; "
            "kill -0 $pid || exit 9; kill -TERM $pid; wait $pid'");
    EXPECT_EQ(std::string::npos, out.find("no display")) << out;
    EXPECT_NE(std::string::npos, out.find("exit 0\n")) << out;
  }
  platform::RemoveTree(work);
}

// A Ctrl-C or a signal to the test's group does not reach a helper's own
// group: it still ends with the test's process, leaving no server running.
TEST(HelperProgramEnd, AHelperEndsWithTheTestThatStartedIt) {
  const std::string work = platform::MakePrivateTempFolder("vistell_helper_end");
  ASSERT_FALSE(work.empty());
  const std::string pidFile = work + "/pid";
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    // The test's process: its own group, as a shell's job, default Ctrl-C.
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    platform::HelperProgram helper({"/bin/sh", "-c", "echo $$ >'" + pidFile + ".new' && mv '" + pidFile + ".new' '" +
                                                         pidFile + "' && exec sleep 60"},
                                   {});
    for (;;) pause();
  }
  setpgid(test, test);
  pid_t helper = 0;
  ASSERT_TRUE(platform::PollUntil(
      [&] {
        FILE* in = std::fopen(pidFile.c_str(), "r");
        if (in == nullptr) return false;
        const bool read = std::fscanf(in, "%d", &helper) == 1;
        std::fclose(in);
        return read;
      },
      30000, 10));
  kill(-test, SIGINT);
  waitpid(test, nullptr, 0);
  // Gone once whoever adopted it reaped it.
  const bool ended = platform::PollUntil([&] { return kill(helper, 0) != 0; }, 10000, 10);
  if (!ended) kill(helper, SIGKILL);
  EXPECT_TRUE(ended) << "the helper outlived the test";
  platform::RemoveTree(work);
}

}  // namespace

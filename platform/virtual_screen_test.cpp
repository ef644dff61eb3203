// The tests' X servers, each at a number reserved by its lock file and held
// until the server is gone: another run of the suite beside this one, or a
// test reserving a number, never meets a server that took its number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/testing/x_display.h"

namespace {

// Whether this process holds the display's lock: the lock names its holder.
// (Once given back, another run may take the number at once.)
bool LockedByUs(const std::string& display) {
  std::ifstream lock("/tmp/.X" + display.substr(1) + "-lock");
  long holder = 0;
  return static_cast<bool>(lock >> holder) && holder == static_cast<long>(getpid());
}

// A socket file that no server listens on.
bool SocketLeft(const std::string& display) {
  struct stat info {};
  const int number = std::stoi(display.substr(1));
  return lstat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &info) == 0 && !platform::XServerListens(number);
}

TEST(VirtualScreen, EachServerHoldsALockedNumberOfItsOwnUntilItEnds) {
  if (platform::InstalledProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  std::string first;
  {
    const platform::ReservedDisplay reserved;
    platform::VirtualScreen screen(64, 48);
    platform::VirtualScreen other(64, 48);
    platform::VirtualScreen onReserved(64, 48, &reserved);
    ASSERT_NE("", screen.Display()) << "Xvfb did not start";
    ASSERT_NE("", other.Display()) << "Xvfb did not start";
    ASSERT_EQ(reserved.Name(), onReserved.Display()) << "Xvfb did not start at the reserved number";
    EXPECT_EQ(3u, std::set<std::string>({screen.Display(), other.Display(), reserved.Name()}).size());
    for (const std::string& display : {screen.Display(), other.Display()}) {
      EXPECT_TRUE(LockedByUs(display)) << display << " runs without its number's lock";
      EXPECT_TRUE(platform::XServerListens(std::stoi(display.substr(1)))) << display;
    }
    first = screen.Display();
    // A server killed outright keeps its number until the screen goes.
    screen.Kill(SIGKILL);
    EXPECT_TRUE(LockedByUs(first));
    const platform::ReservedDisplay meanwhile;
    EXPECT_NE(first, meanwhile.Name());
  }
  EXPECT_FALSE(LockedByUs(first)) << "the number is held after its server ended";
  EXPECT_FALSE(SocketLeft(first)) << "a killed server's socket file is left at a free number";
}

}  // namespace

// A temporary folder is removed only by its lock: a folder whose lock a
// live process holds stays, whatever the number its name carries (the same
// process id may be another process's in another PID namespace sharing the
// folder); one whose lock nobody holds goes at the next sweep; a process
// that ends without its owners removes its own held folders and no other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

class HeldFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = platform::MakePrivateTempFolder("held_folders_test");
    ASSERT_FALSE(temp_.empty());
    const char* old = getenv("TMPDIR");
    oldTemp_ = old != nullptr ? old : "";
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTemp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTemp_.c_str(), 1);
    platform::RemoveTree(temp_);
  }

  // A folder as another process leaves it: named with `number`, its lock's
  // file there (held by the returned descriptor, or by nobody: -1).
  int Folder(const std::string& name, bool lockFile, bool held) {
    const std::string path = temp_ + "/" + name;
    fs::create_directories(path);
    std::ofstream(path + "/b0.cin") << "x";
    if (!lockFile) return -1;
    const int fd = open((path + "/.held").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (!held) {
      close(fd);
      return -1;
    }
    EXPECT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
    return fd;
  }
  void Age(const std::string& name, int seconds) {
    const timespec when[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (temp_ + "/" + name).c_str(), when, 0));
  }
  bool There(const std::string& name) const { return fs::exists(temp_ + "/" + name); }

  std::string temp_, oldTemp_;
};

TEST_F(HeldFolders, TheSweepRemovesOnlyWhatNoLiveProcessHolds) {
  const std::string mine = std::to_string(getpid());
  const struct {
    const char* what;
    std::string name;
    bool lockFile, held;
    int ageSeconds;
    bool stays;
  } cases[] = {
      {"held by a process with this process's number", "up-" + mine + "-aaaaaa", true, true, 600, true},
      {"held, a number no process has", "up-999999999-bbbbbb", true, true, 600, true},
      {"its lock free: left by a killed run", "up-" + mine + "-cccccc", true, false, 0, false},
      {"no lock file, an hour old", "up-1-dddddd", false, false, 3600, false},
      {"no lock file, being made now", "up-1-eeeeee", false, false, 0, true},
      {"not a name of ours", "up-x-ffffff", true, false, 600, true},
      {"another prefix", "other-1-gggggg", true, false, 600, true},
  };
  std::vector<int> holds;
  for (const auto& c : cases) {
    holds.push_back(Folder(c.name, c.lockFile, c.held));
    if (c.ageSeconds > 0) Age(c.name, c.ageSeconds);
  }
  EXPECT_EQ(2, platform::RemoveUnheldFolders(temp_, "up-"));
  for (const auto& c : cases) EXPECT_EQ(c.stays, There(c.name)) << c.what;
  for (int fd : holds)
    if (fd >= 0) close(fd);
}

// Root may remove any folder: one left over by another user, its lock free
// and an hour old, still stays theirs.
TEST_F(HeldFolders, TheSweepLeavesAnotherUsersFolder) {
  const std::string name = "up-1-hhhhhh";
  Folder(name, true, false);
  Age(name, 3600);
  if (::chown((temp_ + "/" + name).c_str(), 4321, 4321) != 0)
    GTEST_SKIP() << "no other owner can be given here (only root outside a user namespace can)";
  EXPECT_EQ(0, platform::RemoveUnheldFolders(temp_, "up-"));
  EXPECT_TRUE(There(name));
}

// A launcher's program tells its folder by the lock the launcher holds.
TEST_F(HeldFolders, AFolderIsHeldWhileItsLockIsHeld) {
  int hold = -1;
  const std::string mine = platform::MakeHeldTempFolder(platform::ProcessFolderPrefix("up-"), &hold);
  ASSERT_FALSE(mine.empty());
  EXPECT_TRUE(platform::IsHeldFolder(mine));
  const int other = Folder("up-1-iiiiii", true, true);
  EXPECT_TRUE(platform::IsHeldFolder(temp_ + "/up-1-iiiiii")) << "held by another descriptor";
  close(other);
  EXPECT_FALSE(platform::IsHeldFolder(temp_ + "/up-1-iiiiii")) << "its lock let go";
  Folder("up-1-jjjjjj", false, false);
  EXPECT_FALSE(platform::IsHeldFolder(temp_ + "/up-1-jjjjjj")) << "no lock file";
  EXPECT_FALSE(platform::IsHeldFolder(temp_)) << "a plain folder";
  EXPECT_TRUE(platform::RemoveHeldFolder(mine));
  EXPECT_FALSE(platform::IsHeldFolder(mine));
}

// A process that ends without its windows removes the folders it holds,
// never one another process holds under the same name's number, as a
// process of another PID namespace with this process's id does.
TEST_F(HeldFolders, AProcessRemovesOnlyTheFoldersItHolds) {
  const std::string prefix = platform::ProcessFolderPrefix("up-");
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  // The twin: another live process whose folder bears this process's number.
  const pid_t twin = fork();
  if (twin == 0) {
    close(pipeFds[1]);
    int hold = -1;
    const std::string folder = platform::MakeHeldTempFolder(prefix, &hold);
    std::ofstream(temp_ + "/twin-ready") << folder;
    char byte;
    [[maybe_unused]] const ssize_t n = read(pipeFds[0], &byte, 1);
    _exit(folder.empty() ? 1 : 0);
  }
  close(pipeFds[0]);
  std::string twinFolder;
  for (int i = 0; i < 2000 && twinFolder.empty(); ++i) {
    std::ifstream in(temp_ + "/twin-ready");
    std::getline(in, twinFolder);
    if (twinFolder.empty()) usleep(10000);
  }
  ASSERT_FALSE(twinFolder.empty()) << "the twin made no folder";
  int hold = -1;
  const std::string first = platform::MakeHeldTempFolder(prefix, &hold);
  const std::string second = platform::MakeHeldTempFolder(prefix);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_GE(hold, 0);
  EXPECT_EQ(0, platform::RemoveUnheldFolders(temp_, "up-")) << "a held folder was swept";

  EXPECT_TRUE(platform::RemoveHeldFolder(first));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(-1, fcntl(hold, F_GETFD)) << "its lock is still open";
  EXPECT_EQ(1, platform::RemoveHeldFolders());
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(twinFolder + "/.held")) << "the twin's folder went";

  // Once the twin ended, its folder is left over: the next sweep takes it.
  close(pipeFds[1]);
  int status = 0;
  waitpid(twin, &status, 0);
  EXPECT_EQ(1, platform::RemoveUnheldFolders(temp_, "up-"));
  EXPECT_FALSE(fs::exists(twinFolder));
}

}  // namespace

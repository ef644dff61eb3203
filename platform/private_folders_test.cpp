// The settings folder with no home in the environment: the home the system
// keeps for the user when the user may write it, else a folder of the
// user's alone in the temporary folder, never one another user could have
// put there or may enter. Run in user and mount namespaces of its own, with
// a passwd file of the test's over the system's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"
#include "platform/testing/another_user.h"
#include "platform/testing/private_mount.h"

namespace {

namespace fs = std::filesystem;

class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("private_folders_test");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override { platform::RemoveTree(work_); }
  std::string work_;
};

TEST_F(PrivateFolders, OnlyAWritableHomeOrAFolderOfTheUsersAloneKeepsTheSettings) {
  const std::string others = platform::AnotherUsersPrivateFolder(work_ + "/others");
  const std::string home = work_ + "/home", tmp = work_ + "/tmp";
  const struct {
    const char* what;
    const char* plant;  // a shell line run first, in the namespaces; $1 the home, $2 the fallback
    bool homeTaken;
    const char* fault;  // what is said of the fallback folder; "" when it is taken
  } cases[] = {
      {"a home the user may write", "mkdir \"$1\"", true, ""},
      {"a home on a read-only mount", "mkdir \"$1\" && mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"",
       false, ""},
      {"no home there", "", false, ""},
      {"a file as the home", "echo x > \"$1\"", false, ""},
      {"a fallback made before, private", "mkdir -m 700 \"$2\"", false, ""},
      {"a fallback open to others", "mkdir -m 755 \"$2\"", false, "other users may enter the folder"},
      {"a fallback open to the group", "mkdir -m 750 \"$2\"", false, "other users may enter the folder"},
      {"a link to a private folder", "mkdir -m 700 \"$1.real\" && ln -s \"$1.real\" \"$2\"", false,
       "a link is there, not a folder"},
      {"a file at the fallback", "echo x > \"$2\"", false, "a file is there, not a folder"},
      {"a pipe at the fallback", "mkfifo \"$2\"", false, "no folder is there"},
      {"another user's fallback", "mkdir -m 700 \"$2\" && mount --bind \"$3\" \"$2\"", false,
       "another user's folder is there"},
  };
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    std::ofstream(work_ + "/passwd") << "root:x:0:0:root:" << home << ":/bin/sh\n";
    if (::mount((work_ + "/passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip");
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::string fallback = platform::PrivateFallbackFolder();
    std::string report;
    for (const auto& c : cases) {
      if (std::string(c.what) == "another user's fallback" && others.empty()) continue;
      ::umount2(home.c_str(), MNT_DETACH);
      ::umount2(fallback.c_str(), MNT_DETACH);
      fs::remove_all(home);
      fs::remove_all(home + ".real");
      fs::remove_all(tmp);
      fs::create_directories(tmp);
      const std::string plant = std::string("sh -c '") + c.plant + "' sh '" + home + "' '" + fallback + "' '" +
                                others + "'";
      if (std::system(plant.c_str()) != 0) return std::string("cannot plant: ") + c.what;
      const std::string taken = platform::AppDataFolder();
      report += std::string(c.what) + ": ";
      if (taken == home + "/.config") {
        report += "home";
      } else if (taken == fallback) {
        struct stat st {};
        report += ::lstat(fallback.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700
                      ? "fallback"
                      : "fallback as it is";
      } else {
        report += "'" + taken + "', " + platform::PrivateFolderFault(fallback);
      }
      report += "\n";
    }
    return report;
  });
  if (!run.skipped.empty() || run.report == "skip") GTEST_SKIP() << "no user and mount namespaces here";
  std::string expected;
  for (const auto& c : cases) {
    if (std::string(c.what) == "another user's fallback" && others.empty()) continue;
    expected += std::string(c.what) + ": " +
                (c.homeTaken ? "home" : *c.fault == '\0' ? "fallback" : "'', " + std::string(c.fault)) + "\n";
  }
  EXPECT_EQ(expected, run.report);
  if (others.empty()) GTEST_SKIP() << "no private folder of another user on this machine: the rest tested";
}

}  // namespace

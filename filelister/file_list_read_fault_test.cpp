// A folder whose reading fails part way (a disk's I/O error, a /proc folder
// whose process ends while it is read) must not pass for a folder read
// whole. The kernel gives no such failure on demand, so readdir has a
// stand-in here: it answers as the system's does, except that for the one
// folder a test names it fails with an I/O error after a number of entries.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filelister/file_list.h"

namespace {

ino_t g_failingFolder = 0;      // the folder whose read fails, by inode
size_t g_entriesBeforeFault = 0;  // entries it gives first
size_t g_given = 0;
bool g_killedAtFault = false;  // the process is killed there instead

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
  using Readdir = dirent* (*)(DIR*);
  static const auto next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
  struct stat info {};
  if (g_failingFolder != 0 && fstat(dirfd(dir), &info) == 0 && info.st_ino == g_failingFolder) {
    if (g_given == g_entriesBeforeFault) {
      if (g_killedAtFault) raise(SIGKILL);
      errno = EIO;
      return nullptr;
    }
    ++g_given;
  }
  return next(dir);
}

namespace {

namespace fs = std::filesystem;

class ReadFault : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/filelister-fault-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The failing folder, and a folder after it whose walk goes on.
    for (const char* folder : {"/a", "/a/sub", "/b"}) fs::create_directory(root_ + folder);
    for (const char* file : {"/a/1", "/a/2", "/a/3", "/a/4", "/b/5"}) std::ofstream(root_ + file) << "x";
    struct stat info {};
    ASSERT_EQ(stat((root_ + "/a").c_str(), &info), 0);
    g_failingFolder = info.st_ino;
    g_entriesBeforeFault = 3;
    g_given = 0;
  }
  void TearDown() override {
    g_failingFolder = 0;
    fs::remove_all(root_);
  }

  std::string root_;
};

// What the walk had read of the folder is kept, the failure is named with
// the folder and the system's word, and the walk goes on with the rest.
TEST_F(ReadFault, AFolderWhoseReadFailsPartWayIsNamedAndTheWalkGoesOn) {
  std::vector<std::string> folders, files, skipped;
  filelister::ListFolderTree(root_, folders, files, &skipped);
  EXPECT_EQ(g_given, 3u) << "the fault came part way through the folder";
  EXPECT_EQ(skipped, std::vector<std::string>{root_ + "/a: cannot read the whole folder: Input/output error"});
  EXPECT_NE(std::find(files.begin(), files.end(), root_ + "/b/5"), files.end()) << "the walk went on";
  // Three entries of /a were read ('.' and '..' among them, in the
  // folder's own order): fewer than its five.
  const auto inA = std::count_if(files.begin(), files.end(), [&](const std::string& f) { return f.rfind(root_ + "/a/", 0) == 0; }) +
                   std::count_if(folders.begin(), folders.end(), [&](const std::string& f) { return f == root_ + "/a/sub"; });
  EXPECT_LT(inA, 5);
}

// The program keeps the list as written, names the gap on standard error
// and says by its status that the list is not the whole tree.
TEST_F(ReadFault, TheProgramSaysTheListIsNotWhole) {
  const std::string list = "list.txt";
  const char* argv[] = {"filelister", list.c_str(), root_.c_str(), nullptr};
  testing::internal::CaptureStderr();
  const int status = filelister::RunFileLister(3, argv);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "filelister: left out " + root_ + "/a: cannot read the whole folder: Input/output error\n");
  std::ifstream in(root_ + "/" + list, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(written.find(root_ + "/b/5\r\n"), std::string::npos) << written;
}

// A lister killed part way through its walk leaves no list under the
// list's name (not an empty one), and nothing else beside the tree.
TEST_F(ReadFault, AListerKilledDuringTheWalkLeavesNoList) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_killedAtFault = true;
    const char* argv[] = {"filelister", "list.txt", root_.c_str(), nullptr};
    filelister::RunFileLister(3, argv);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed during the walk";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace

#include "platform/replace_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/private_mount.h"

namespace {

// Every fsync of this program is seen here: what it flushed (by inode) and
// what the watched path held then, so a test sees that the folder is flushed
// after the rename. A test may fail a file's flush, as a lost device would.
struct Flush {
  bool folder;
  ino_t inode;
  ino_t watchedInode;  // 0 when the watched path was missing
};
std::vector<Flush> g_flushes;
std::string g_watched;
bool g_fileFlushFails = false;
// The errno that giving the unnamed new file its name fails with, as a
// full quota or a lost device would; 0: it does not fail.
int g_nameFails = 0;
// Whether this program cannot make a file without a name, as where /proc
// is not mounted: the new file is then named at once.
bool g_noUnnamedFiles = false;
// The names the unnamed new files were given.
std::vector<std::string> g_givenNames;

}  // namespace

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  g_givenNames.push_back(to);
  if (g_nameFails != 0) {
    errno = g_nameFails;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

extern "C" int access(const char* path, int mode) {
  if (g_noUnnamedFiles && std::strcmp(path, "/proc/self/fd") == 0) {
    errno = ENOENT;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_faccessat, AT_FDCWD, path, mode));
}

extern "C" int fsync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    struct stat watched {};
    const bool there = !g_watched.empty() && ::stat(g_watched.c_str(), &watched) == 0;
    g_flushes.push_back({S_ISDIR(st.st_mode), st.st_ino, there ? watched.st_ino : 0});
    if (g_fileFlushFails && !S_ISDIR(st.st_mode)) {
      errno = EIO;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

// Every write passes here too: a test may name a descriptor whose writes the
// kernel would cut short (a full pipe, a signal) or, past a point, refuse.
namespace {
int g_shortFd = -1;
size_t g_shortMost = 0;
size_t g_shortCalls = 0;
size_t g_shortTakeUpTo = SIZE_MAX;  // bytes in all after which a write takes none
size_t g_shortTaken = 0;
}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (g_shortFd >= 0 && fd == g_shortFd && count > 0) {
    if (++g_shortCalls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    count = std::min({count, g_shortMost, g_shortTakeUpTo - g_shortTaken});
    if (count == 0) return 0;
    const ssize_t n = static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, count));
    if (n > 0) g_shortTaken += static_cast<size_t>(n);
    return n;
  }
  return static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, count));
}

namespace {

// Writes to `fd` cut to at most `most` bytes each while this lives.
struct ShortWrites {
  ShortWrites(int fd, size_t most) {
    g_shortFd = fd;
    g_shortMost = most;
    g_shortCalls = 0;
    g_shortTaken = 0;
  }
  ~ShortWrites() { g_shortFd = -1; }
  ShortWrites(const ShortWrites&) = delete;
  ShortWrites& operator=(const ShortWrites&) = delete;
};

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("replace");
    ASSERT_FALSE(folder_.empty());
    path_ = platform::JoinPath(folder_, "settings.ini");
    g_flushes.clear();
    g_watched = path_;
    g_fileFlushFails = false;
  }
  void TearDown() override {
    g_watched.clear();
    g_fileFlushFails = false;
    platform::RemoveTree(folder_);
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::string folder_, path_;
};

TEST_F(ReplaceFileTest, TheNewFileTakesThePlaceOfTheOldOneWhole) {
  EXPECT_TRUE(platform::ReplaceWholeFile(path_, "first"));
  EXPECT_EQ(Get(path_), "first");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  const std::string big(300000, 'x');
  EXPECT_TRUE(platform::ReplaceWholeFile(path_, [&](int fd) {
    return platform::WriteWhole(fd, "second ", 7) && platform::WriteWhole(fd, big.data(), big.size());
  }));
  EXPECT_EQ(Get(path_), "second " + big);
  EXPECT_TRUE(platform::ReplaceWholeFile(path_, ""));
  EXPECT_EQ(Get(path_), "") << "an empty file is a file too";
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// The file's bytes are flushed before the rename, and the folder after it:
// only then does the new name survive a power cut.
TEST_F(ReplaceFileTest, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
  Put(path_, "old");
  const ino_t old = Inode(path_);
  ASSERT_TRUE(platform::ReplaceWholeFile(path_, "new"));
  const ino_t now = Inode(path_);
  ASSERT_NE(now, old);
  ASSERT_EQ(g_flushes.size(), 2u);
  EXPECT_FALSE(g_flushes[0].folder);
  EXPECT_EQ(g_flushes[0].inode, now) << "the new file's bytes";
  EXPECT_EQ(g_flushes[0].watchedInode, old) << "while the old file is still in place";
  EXPECT_TRUE(g_flushes[1].folder);
  EXPECT_EQ(g_flushes[1].inode, Inode(folder_));
  EXPECT_EQ(g_flushes[1].watchedInode, now) << "after the rename";
}

TEST_F(ReplaceFileTest, AnyFailureLeavesTheOldFileAndNoTemporaryOne) {
  Put(path_, "old");
  const struct {
    const char* name;
    std::function<bool(int)> write;
    bool flushFails;
    int why;  // errno after: the failed step's own, EIO when it gave none
    int nameFails = 0;
  } cases[] = {
      {"the writer gives up", [](int) { return false; }, false, EIO},
      {"the writer gives up half way",
       [](int fd) {
         platform::WriteWhole(fd, "ne", 2);
         return false;
       },
       false, EIO},
      {"a write that takes nothing",
       [](int fd) {
         const ShortWrites nothing(fd, 0);
         return platform::WriteWhole(fd, "new", 3);
       },
       false, EIO},
      {"a write that says why",
       [](int) {
         errno = ENOSPC;
         return false;
       },
       false, ENOSPC},
      {"the flush fails", [](int fd) { return platform::WriteWhole(fd, "new", 3); }, true, EIO},
      {"the new file cannot be named", [](int fd) { return platform::WriteWhole(fd, "new", 3); }, false, EDQUOT,
       EDQUOT},
  };
  const int unnamed = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) ::close(unnamed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a file made without a name is named after the writing.
    if (c.nameFails != 0 && unnamed < 0) continue;
    g_fileFlushFails = c.flushFails;
    g_nameFails = c.nameFails;
    EXPECT_FALSE(platform::ReplaceWholeFile(path_, c.write));
    EXPECT_EQ(c.why, errno);
    g_fileFlushFails = false;
    g_nameFails = 0;
    EXPECT_EQ(Get(path_), "old");
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
  }
  EXPECT_FALSE(platform::ReplaceWholeFile("", "x"));
  EXPECT_FALSE(platform::ReplaceWholeFile(platform::JoinPath(folder_, "missing/settings.ini"), "x"));
  // A folder in the file's place: the rename fails, the folder stays as it was.
  const std::string taken = platform::JoinPath(folder_, "taken");
  ASSERT_TRUE(platform::MakeFolders(taken));
  EXPECT_FALSE(platform::ReplaceWholeFile(taken, "x"));
  EXPECT_TRUE(std::filesystem::is_directory(taken));
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"settings.ini", "taken"}));
  if (unnamed < 0) GTEST_SKIP() << "no file without a name here: a failed naming not tested";
}

// The temporary name beside it stays within the folder's name limit (255
// bytes here) however long the file's own name is, and a name shortened for
// it ends where a character ends: a listing shows no broken character.
TEST_F(ReplaceFileTest, EveryNameTheFolderTakesCanBeWritten) {
  const long most = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
  ASSERT_GE(most, 255) << "a folder with a shorter name limit";
  const auto repeated = [](const std::string& piece, size_t bytes) {
    std::string name;
    while (name.size() + piece.size() <= bytes) name += piece;
    return name;
  };
  std::vector<std::string> names;
  for (const size_t bytes : {240, 244, 245, 250, 254, 255}) names.push_back(repeated("n", bytes));
  names.push_back(repeated("\xc3\xa9", 254));      // é, two bytes each
  names.push_back(repeated("\xe8\xa8\xad", 255));  // 設, three bytes each
  names.push_back("x" + repeated("\xe8\xa8\xad", 254));
  for (const bool unnamedFirst : {true, false}) {
    g_noUnnamedFiles = !unnamedFirst;
    for (const std::string& name : names) {
      SCOPED_TRACE(std::to_string(name.size()) + " bytes" + (unnamedFirst ? "" : ", named at once"));
      const std::string path = platform::JoinPath(folder_, name);
      g_givenNames.clear();
      EXPECT_TRUE(platform::ReplaceWholeFile(path, "first")) << std::strerror(errno);
      EXPECT_TRUE(platform::ReplaceWholeFile(path, "second")) << std::strerror(errno);
      EXPECT_EQ(Get(path), "second");
      for (const std::string& given : g_givenNames) {
        const std::string base = given.substr(given.rfind('/') + 1);
        const std::string kept = base.substr(0, base.rfind(".tmp"));
        EXPECT_LE(base.size(), static_cast<size_t>(most)) << base;
        EXPECT_EQ(name.substr(0, kept.size()), kept);
        EXPECT_TRUE(kept.size() == name.size() || (static_cast<unsigned char>(name[kept.size()]) & 0xC0) != 0x80)
            << "the name is cut within a character: " << kept.size() << " of " << name.size() << " bytes kept";
      }
      EXPECT_EQ(g_givenNames.empty(), !unnamedFirst) << "no name was given to an unnamed file";
      EXPECT_EQ(Names(folder_), std::vector<std::string>{name}) << "a temporary file stayed";
      ::unlink(path.c_str());
    }
  }
  g_noUnnamedFiles = false;
}

// A program killed while it writes the file (SIGKILL, which it cannot
// catch) leaves the old file whole and nothing beside it.
TEST_F(ReplaceFileTest, AWriterKilledPartWayLeavesTheOldFileAndNothingElse) {
  Put(path_, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::ReplaceWholeFile(path_, [](int fd) {
      platform::WriteWhole(fd, "ne", 2);
      raise(SIGKILL);
      return true;
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Get(path_), "old");
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// A write that takes nothing at all fails rather than trying for ever.
TEST_F(ReplaceFileTest, ShortAndInterruptedWritesAreWrittenOn) {
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  const auto shortWrites = [&](int fd) {
    const ShortWrites seven(fd, 7);
    return platform::WriteWhole(fd, bytes.data(), bytes.size());
  };
  EXPECT_TRUE(platform::ReplaceWholeFile(path_, shortWrites));
  EXPECT_EQ(Get(path_), bytes);
  EXPECT_GT(g_shortCalls, bytes.size() / 7 * 2) << "the writes were cut and interrupted";

  Put(path_, "old");
  g_shortTakeUpTo = 500;
  EXPECT_FALSE(platform::ReplaceWholeFile(path_, shortWrites));
  g_shortTakeUpTo = SIZE_MAX;
  EXPECT_EQ(Get(path_), "old");
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// A private settings file stays private; the file a link leads to takes the
// new content, however many links lead there and whether it is there yet.
TEST_F(ReplaceFileTest, AFileKeepsItsModeAndOwnerAndALinkStaysALink) {
  Put(path_, "old");
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  ASSERT_TRUE(platform::ReplaceWholeFile(path_, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(platform::ReplaceWholeFile(path_, "newer"));
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Another owner, where this run may give one (root outside a namespace).
  if (::chown(path_.c_str(), 4321, 8765) == 0) {
    ASSERT_TRUE(platform::ReplaceWholeFile(path_, "theirs"));
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }

  const std::string real = platform::JoinPath(folder_, "real");
  ASSERT_TRUE(platform::MakeFolders(real));
  const auto isLink = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, where it leads (as written)
    std::string file;                                         // the file at the end
    bool there;
  } cases[] = {
      {"a link to a file", {{"a.ini", "real/a.ini"}}, "real/a.ini", true},
      {"a link that leads nowhere yet", {{"b.ini", "real/b.ini"}}, "real/b.ini", false},
      {"a chain of links, one absolute", {{"c.ini", "c2.ini"}, {"c2.ini", folder_ + "/real/c3.ini"},
                                           {"real/c3.ini", "c.ini"}}, "real/c.ini", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = platform::JoinPath(folder_, c.file);
    if (c.there) {
      Put(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    for (const auto& [link, to] : c.links) ASSERT_EQ(::symlink(to.c_str(), platform::JoinPath(folder_, link).c_str()), 0);
    const std::string path = platform::JoinPath(folder_, c.links.front().first);
    ASSERT_TRUE(platform::ReplaceWholeFile(path, "new"));
    for (const auto& link : c.links) EXPECT_TRUE(isLink(platform::JoinPath(folder_, link.first))) << link.first;
    EXPECT_EQ(Get(file), "new");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.there ? 0600u : 0666u & ~mask);
  }
  // Nothing but the links and their files: no temporary file anywhere.
  EXPECT_EQ(Names(real), (std::vector<std::string>{"a.ini", "b.ini", "c.ini", "c3.ini"}));
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"a.ini", "b.ini", "c.ini", "c2.ini", "real", "settings.ini"}));

  // A loop of links leads to no file: nothing is written.
  ASSERT_EQ(::symlink("loop2", platform::JoinPath(folder_, "loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", platform::JoinPath(folder_, "loop2").c_str()), 0);
  EXPECT_FALSE(platform::ReplaceWholeFile(platform::JoinPath(folder_, "loop1"), "x"));
  EXPECT_TRUE(isLink(platform::JoinPath(folder_, "loop1")));
}

// A write clears them unless the writer may keep them (CAP_FSETID): the save
// runs without that capability, so root's run meets the same.
TEST_F(ReplaceFileTest, TheSetIdBitsOfAFileSurviveTheWrite) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2] = {};
  ASSERT_EQ(::syscall(SYS_capget, &header, caps), 0);
  const __user_cap_data_struct held[2] = {caps[0], caps[1]};
  caps[CAP_FSETID / 32].effective &= ~(1u << (CAP_FSETID % 32));
  ASSERT_EQ(::syscall(SYS_capset, &header, caps), 0);
  std::string results;
  for (const mode_t mode : {04700u, 02750u, 06755u}) {
    Put(path_, "old");
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    const bool saved = platform::ReplaceWholeFile(path_, std::string(5000, 'n'));
    struct stat st {};
    ::stat(path_.c_str(), &st);
    char line[64];
    std::snprintf(line, sizeof line, "%o: %s %o\n", static_cast<unsigned>(mode), saved ? "saved" : "not saved",
                  static_cast<unsigned>(st.st_mode & 07777));
    results += line;
  }
  ASSERT_EQ(::syscall(SYS_capset, &header, held), 0);
  EXPECT_EQ(results, "4700: saved 4700\n2750: saved 2750\n6755: saved 6755\n");
}

// A settings file linked to /dev/null keeps no settings: the save fails
// before anything is made, and nothing is added beside the link. A device of
// the test's own needs root outside any user namespace.
TEST_F(ReplaceFileTest, ALinkToAPipeAFolderOrADeviceFailsAndLeavesItAsItWas) {
  const std::string others = platform::JoinPath(folder_, "others");
  ASSERT_TRUE(platform::MakeFolders(others));
  ASSERT_EQ(::mkfifo(platform::JoinPath(others, "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(others, "folder")));
  const bool device = ::mknod(platform::JoinPath(others, "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  std::vector<std::string> names = {"folder", "pipe"};
  if (device) names.insert(names.begin() + 1, "null");
  const auto type = [](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::string("missing");
    if (S_ISFIFO(st.st_mode)) return std::string("pipe");
    if (S_ISDIR(st.st_mode)) return std::string("folder");
    if (S_ISCHR(st.st_mode))
      return "char " + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
    return std::string("other");
  };
  const std::map<std::string, std::string> expected = {
      {"pipe", "pipe"}, {"folder", "folder"}, {"null", "char 1,3"}};
  // What the user is told: what stands there, where no system text is true.
  const std::map<std::string, std::string> told = {{"pipe", "a named pipe is there, not a file"},
                                                   {"folder", "Is a directory"},
                                                   {"null", "a device is there, not a file"}};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string link = platform::JoinPath(folder_, name + ".ini");
    ASSERT_EQ(::symlink(platform::JoinPath(others, name).c_str(), link.c_str()), 0);
    // errno tells why, for the caller to say so.
    const int why = name == "folder" ? EISDIR : EEXIST;
    errno = 0;
    EXPECT_FALSE(platform::ReplaceWholeFile(link, "settings"));
    EXPECT_EQ(why, errno);
    EXPECT_EQ(told.at(name), platform::ReplaceFailureText(link, errno));
    EXPECT_EQ(type(platform::JoinPath(others, name)), expected.at(name));
    // The name itself, not through a link, fails alike.
    errno = 0;
    EXPECT_FALSE(platform::ReplaceWholeFile(platform::JoinPath(others, name), "settings"));
    EXPECT_EQ(why, errno);
    EXPECT_EQ(type(platform::JoinPath(others, name)), expected.at(name));
  }
  EXPECT_EQ(Names(others), names);
  if (!device) GTEST_SKIP() << "no device of the test's own (needs root outside a user namespace): pipe and folder tested";
}

// The test never risks them: it runs where the folder of devices is mounted
// read-only (its own mount namespace).
TEST_F(ReplaceFileTest, ALinkToASystemDeviceLeavesTheDeviceADevice) {
  const std::string link = platform::JoinPath(folder_, "settings.ini");
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    // Recursive: /dev holds mounts of its own, which a user namespace may
    // only take along with it.
    if (::mount("/dev", "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        ::mount(nullptr, "/dev", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return std::string("no read-only /dev: ") + std::strerror(errno);
    // A disk's device too, where the system has one.
    std::vector<std::string> devices{"/dev/null", "/dev/zero", "/dev/full"};
    std::string block;
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        block = entry.path();
        devices.push_back(block);
        break;
      }
    }
    std::string out;
    for (const std::string& device : devices) {
      struct stat before {};
      if (::lstat(device.c_str(), &before) != 0 || (!S_ISCHR(before.st_mode) && !S_ISBLK(before.st_mode)))
        return device + " is no device here";
      ::unlink(link.c_str());
      if (::symlink(device.c_str(), link.c_str()) != 0) return std::string("no link");
      const bool saved = platform::ReplaceWholeFile(link, "settings");
      out += (device == block ? "block" : device) + (saved ? " saved" : " not saved: ") +
             (saved ? "" : platform::ReplaceFailureText(link, errno));
      struct stat after {};
      const bool same = ::lstat(device.c_str(), &after) == 0 && after.st_mode == before.st_mode &&
                        after.st_rdev == before.st_rdev && after.st_ino == before.st_ino;
      out += same ? ", same;" : ", changed;";
    }
    return out;
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
  const std::string told = " not saved: a device is there, not a file, same;";
  const bool block = run.report.find("block") != std::string::npos;
  EXPECT_EQ(run.report, "/dev/null" + told + "/dev/zero" + told + "/dev/full" + told + (block ? "block" + told : ""));
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// A socket at the path, as a program that listens there leaves it: the
// save fails, the socket stays, and the user is told what stands there.
TEST_F(ReplaceFileTest, ASocketAtThePathIsNamedAndLeftAsItIs) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path_.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  errno = 0;
  EXPECT_FALSE(platform::ReplaceWholeFile(path_, "settings"));
  EXPECT_EQ("a socket is there, not a file", platform::ReplaceFailureText(path_, errno));
  ::close(listener);
  struct stat st {};
  EXPECT_TRUE(::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode));
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// A full disk and a read-only folder, as they come, for root as well: in a
// mount namespace of the test's own.
TEST_F(ReplaceFileTest, AFullDiskOrAReadOnlyFolderKeepsTheOldFile) {
  const std::string tiny = platform::JoinPath(folder_, "tiny");
  ASSERT_TRUE(platform::MakeFolders(tiny));
  const std::string path = platform::JoinPath(tiny, "settings.ini");
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (!platform::MountTinyFileSystem(tiny, 64 * 1024)) return std::string("no tmpfs");
    std::string out;
    out += platform::ReplaceWholeFile(path, "old") ? "saved;" : "not saved;";
    // Fill it to the last byte.
    const int filler = ::open((tiny + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char block[4096] = {};
    while (::write(filler, block, sizeof block) > 0) {
    }
    while (::write(filler, block, 1) > 0) {
    }
    ::close(filler);
    const std::string big(8192, 'n');
    // The write's own cause is the one told.
    out += platform::ReplaceWholeFile(path, big) ? "full: saved;"
                                                 : "full: not saved: " + platform::ReplaceFailureText(path, errno) + ";";
    out += Get(path) + ";";
    for (const std::string& name : Names(tiny)) out += name + " ";
    ::unlink((tiny + "/filler").c_str());
    if (!platform::MountReadOnly(tiny)) return out + "no read-only mount";
    out += platform::ReplaceWholeFile(path, "new")
               ? ";read-only: saved;"
               : ";read-only: not saved: " + platform::ReplaceFailureText(path, errno) + ";";
    return out + Get(path);
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
  EXPECT_EQ(run.report,
            "saved;full: not saved: No space left on device;old;filler settings.ini ;"
            "read-only: not saved: Read-only file system;old");
}

// What a path names, as the tests below check it.
std::string TypeAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISFIFO(st.st_mode)) return "pipe";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISCHR(st.st_mode)) return "char " + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
  return S_ISREG(st.st_mode) ? "file" : "other";
}

// The path is looked at again just before the rename. (A device of the
// test's own needs root outside any user namespace.)
TEST_F(ReplaceFileTest, APipeAFolderADeviceOrALinkPutThereWhileTheSaveWritesIsLeftAsItIs) {
  const struct {
    const char* name;
    std::function<bool(const char*)> put;
    const char* type;
  } cases[] = {
      {"pipe", [](const char* path) { return ::mkfifo(path, 0600) == 0; }, "pipe"},
      {"folder", [](const char* path) { return ::mkdir(path, 0700) == 0; }, "folder"},
      {"link to /dev/null", [](const char* path) { return ::symlink("/dev/null", path) == 0; }, "link"},
      {"device", [](const char* path) { return ::mknod(path, S_IFCHR | 0666, makedev(1, 3)) == 0; }, "char 1,3"},
  };
  bool device = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path_, "old");
    bool put = false;
    const bool saved = platform::ReplaceWholeFile(path_, [&](int fd) {
      put = ::unlink(path_.c_str()) == 0 && c.put(path_.c_str());
      return platform::WriteWhole(fd, "new", 3);
    });
    if (!put && std::string(c.name) == "device") {
      device = false;
      continue;
    }
    ASSERT_TRUE(put);
    EXPECT_FALSE(saved);
    EXPECT_EQ(TypeAt(path_), c.type);
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
    if (TypeAt(path_) == "folder")
      ::rmdir(path_.c_str());
    else
      ::unlink(path_.c_str());
  }
  if (!device) GTEST_SKIP() << "no device of the test's own (needs root outside a user namespace): the rest tested";
}

// A writer that gives the file a mode of its own keeps it: the old file's
// mode, set-id bits included, only stands where the writer gave none. The
// new file is never open to the group or to others where the old one was
// closed to them (a launcher, which holds passwords, over a private file).
TEST_F(ReplaceFileTest, AModeTheWriterGivesTheFileStaysButOpensItToNobodyNew) {
  const struct {
    mode_t there;  // 0: no file yet
    mode_t given;
    mode_t kept;
  } cases[] = {{0644, 0600, 0600}, {04755, 0700, 0700}, {02750, 0640, 0640}, {0, 0600, 0600}, {0, 0755, 0755},
               {0600, 0644, 0600}, {0600, 0755, 0700}, {0700, 0755, 0700}, {0640, 0755, 0740}, {0604, 0666, 0604}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.there) + " given " + std::to_string(c.given));
    ::unlink(path_.c_str());
    if (c.there != 0) {
      Put(path_, "old");
      ASSERT_EQ(::chmod(path_.c_str(), c.there), 0);
    }
    ASSERT_TRUE(platform::ReplaceWholeFile(path_, [&](int fd) {
      return ::fchmod(fd, c.given) == 0 && platform::WriteWhole(fd, "new", 3);
    }));
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.kept);
    EXPECT_EQ(Get(path_), "new");
  }
}

}  // namespace

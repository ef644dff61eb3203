// filelister runs as a separate program on trees made here; what it lists is
// held against find(1), which walks directories in the same entry order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/private_mount.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string TempBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

class TempTree {
 public:
  TempTree() {
    std::string pattern = TempBase() + "/filelister-test-XXXXXX";
    root_ = mkdtemp(pattern.data());
  }
  ~TempTree() { fs::remove_all(root_); }
  const std::string& Root() const { return root_; }
  void File(const std::string& relative) { std::ofstream(root_ + "/" + relative) << "x"; }
  void Folder(const std::string& relative) { fs::create_directory(root_ + "/" + relative); }

 private:
  std::string root_;
};

int RunLister(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(FILELISTER_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, FILELISTER_PATH, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FindLines(const std::string& arguments, const std::string& wrapper = "") {
  std::vector<std::string> lines;
  FILE* pipe = popen((wrapper + " find " + arguments).c_str(), "r");
  if (!pipe) return lines;
  char line[8192];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  pclose(pipe);
  return lines;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(FileLister, ListsFilesInWalkOrderThenFoldersInnermostFirstAsFindWalks) {
  TempTree tree;
  tree.File("a.txt");
  tree.Folder("b");
  tree.File("b/b1.txt");
  tree.Folder("b/c");
  tree.File("b/c/c1.txt");
  tree.File("b/c/c2.txt");
  tree.File("z.txt");
  tree.Folder("empty");
  ASSERT_EQ(RunLister({"list.txt", tree.Root()}), 0);

  const std::string root = tree.Root();
  // The new list names itself where the folder holds it, as find sees it.
  std::vector<std::string> expected{"[FILE]"};
  for (const std::string& f : FindLines(root + " -mindepth 1 ! -type d")) expected.push_back(f);
  expected.push_back("[DIR]");
  std::vector<std::string> dirs = FindLines(root + " -mindepth 1 -type d");
  expected.insert(expected.end(), dirs.rbegin(), dirs.rend());
  ASSERT_EQ(dirs.size(), 3u);

  const std::string listed = ReadFile(root + "/list.txt");
  EXPECT_EQ(listed, CrLfLines(expected));
  // c comes before b.
  EXPECT_LT(listed.find(root + "/b/c\r\n"), listed.find(root + "/b\r\n"));
}

TEST(FileLister, EmptyFolderListsOnlyTheListFile) {
  TempTree tree;
  ASSERT_EQ(RunLister({"out.lst", tree.Root()}), 0);
  EXPECT_EQ(ReadFile(tree.Root() + "/out.lst"), "[FILE]\r\n" + tree.Root() + "/out.lst\r\n[DIR]\r\n");
}

// Named once on its first run and again over the list it left; a list
// outside the folder is no file of the tree.
TEST(FileLister, TheListIsNamedOnceByItsWalkedPathWhateverItsNameHolds) {
  const struct {
    const char* name;
    const char* listedAs;  // below the root; nullptr: not listed
    const char* writtenAt;
  } cases[] = {
      {"./list.txt", "/list.txt", "/list.txt"},
      {"sub/../list.txt", "/list.txt", "/list.txt"},
      {"sub/list.txt", "/sub/list.txt", "/sub/list.txt"},
      {"../outside.txt", nullptr, "/../outside.txt"},
  };
  for (const auto& c : cases) {
    TempTree tree;
    tree.Folder("sub");
    tree.File("a.txt");
    const std::string root = tree.Root();
    for (int run = 1; run <= 2; ++run) {
      ASSERT_EQ(RunLister({c.name, root}), 0) << c.name;
      const std::string listed = ReadFile(root + c.writtenAt);
      const std::string name = std::string(c.name).substr(std::string(c.name).find_last_of('/') + 1);
      size_t lines = 0;
      for (size_t at = listed.find(name + "\r\n"); at != std::string::npos; at = listed.find(name + "\r\n", at + 1))
        ++lines;
      EXPECT_EQ(lines, c.listedAs ? 1u : 0u) << c.name << " run " << run << ":\n" << listed;
      if (c.listedAs) {
        EXPECT_NE(listed.find("\n" + root + c.listedAs + "\r\n"), std::string::npos) << listed;
      }
    }
    std::remove((root + "/../outside.txt").c_str());
  }
}

// As find walks: after the files met before its folder, also where that
// folder holds nothing else.
TEST(FileLister, AListInAFolderBelowStandsWhereTheWalkMeetsIt) {
  const struct {
    const char* name;
    std::vector<const char*> entries;  // in the order made; a name ending in '/' is a folder
  } cases[] = {
      {"sub/list.txt", {"a", "b", "sub/", "c", "d"}},
      {"sub/inner/list.txt", {"a", "b", "sub/", "sub/inner/", "c", "d"}},
      {"sub/inner/list.txt", {"a", "sub/", "sub/f", "sub/inner/", "sub/g", "c"}},
      {"sub/list.txt", {"a", "sub/", "sub/f", "sub/g", "c"}},
  };
  for (const auto& c : cases) {
    TempTree tree;
    for (const std::string entry : c.entries) {
      if (entry.back() == '/')
        tree.Folder(entry.substr(0, entry.size() - 1));
      else
        tree.File(entry);
    }
    const std::string root = tree.Root();
    ASSERT_EQ(RunLister({c.name, root}), 0) << c.name;
    std::vector<std::string> expected{"[FILE]"};
    for (const std::string& f : FindLines(root + " -mindepth 1 ! -type d")) expected.push_back(f);
    expected.push_back("[DIR]");
    const std::vector<std::string> dirs = FindLines(root + " -mindepth 1 -type d");
    expected.insert(expected.end(), dirs.rbegin(), dirs.rend());
    EXPECT_EQ(ReadFile(root + "/" + c.name), CrLfLines(expected)) << c.name;
  }
}

// A list name of any length the folder takes: up to its 255 bytes, in
// characters of one byte or of several.
TEST(FileLister, AListNameOfEveryLengthTheFolderTakesIsWritten) {
  std::vector<std::string> names;
  for (const size_t bytes : {200, 244, 245, 250, 254, 255}) names.push_back(std::string(bytes, 'l'));
  std::string wide;
  while (wide.size() + 3 <= 255) wide += "\xe8\xa8\xad";  // 設
  names.push_back(wide);
  for (const std::string& name : names) {
    TempTree tree;
    tree.File("a.txt");
    const std::string root = tree.Root();
    ASSERT_EQ(RunLister({name, root}), 0) << name.size() << " bytes";
    const std::string listed = ReadFile(root + "/" + name);
    EXPECT_NE(listed.find("\n" + root + "/" + name + "\r\n"), std::string::npos) << name.size() << " bytes";
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(root)) count += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(count, 2u) << "a temporary file stayed";
  }
}

TEST(FileLister, TrailingSeparatorIsKeptAndFurtherArgumentsIgnored) {
  TempTree tree;
  tree.Folder("d");
  tree.File("d/f");
  ASSERT_EQ(RunLister({"l.txt", tree.Root() + "/", "ignored", "also"}), 0);
  const std::string r = tree.Root();
  const std::string listed = ReadFile(r + "//l.txt");
  const std::string a = "[FILE]\r\n" + r + "//d/f\r\n" + r + "//l.txt\r\n[DIR]\r\n" + r + "//d\r\n";
  const std::string b = "[FILE]\r\n" + r + "//l.txt\r\n" + r + "//d/f\r\n[DIR]\r\n" + r + "//d\r\n";
  EXPECT_TRUE(listed == a || listed == b) << listed;
}

// The program's two streams and status, for arguments that give no list.
struct Said {
  int status;
  std::string out, err;
};

// `wrapper`: a command to run under (one that drops root's capabilities).
Said RunListerSaying(const std::string& arguments, const std::string& wrapper = "") {
  std::string outName = TempBase() + "/filelister-out-XXXXXX";
  std::string errName = TempBase() + "/filelister-err-XXXXXX";
  close(mkstemp(outName.data()));
  close(mkstemp(errName.data()));
  const std::string command = wrapper + " '" + FILELISTER_PATH + "' " + arguments + " >" + outName + " 2>" + errName;
  const int raw = std::system(command.c_str());
  Said said{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(outName), ReadFile(errName)};
  std::remove(outName.c_str());
  std::remove(errName.c_str());
  return said;
}

TEST(FileLister, AFailureSaysSoWithAStatusAndWritesNothing) {
  TempTree tree;
  const struct {
    std::string arguments;
    int status;
    const char* errorText;  // in standard error; null: the usage goes to standard output
  } cases[] = {
      {"", 2, "usage: filelister"},
      {"only-name.txt", 2, "usage: filelister"},
      {"--bogus x.txt " + tree.Root(), 2, "unknown option --bogus"},
      {"x.txt '" + tree.Root() + "/missing'", 1, "is not a folder"},
      {"no-such-folder/x.txt '" + tree.Root() + "'", 1, "x.txt failed: No such file or directory"},
      {"--help", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Said said = RunListerSaying(c.arguments);
    EXPECT_EQ(said.status, c.status);
    if (c.errorText != nullptr) {
      EXPECT_NE(said.err.find(c.errorText), std::string::npos) << said.err;
      EXPECT_EQ(said.out, "");
    } else {
      EXPECT_EQ(said.out.rfind("usage: filelister LIST-FILE-NAME FOLDER\n", 0), 0u) << said.out;
    }
  }
  EXPECT_TRUE(fs::is_empty(tree.Root()));
  EXPECT_FALSE(fs::exists("only-name.txt"));
}

// A full device: the list cannot be written whole, and the status says so.
TEST(FileLister, AFailedWriteIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempTree tree;
  fs::create_symlink("/dev/full", tree.Root() + "/list.txt");
  const Said said = RunListerSaying("list.txt '" + tree.Root() + "'");
  EXPECT_EQ(said.status, 1);
  // A device is never written over: what stands there is named.
  EXPECT_EQ("filelister: writing " + tree.Root() + "/list.txt failed: a device is there, not a file\n", said.err);
}

// The list find(1) makes of the tree (under `wrapper`, without paths longer
// than maxPath), as filelister writes it: files, then folders innermost first.
std::string FindList(const std::string& root, const std::string& wrapper = "", size_t maxPath = SIZE_MAX) {
  const auto find = [&](const std::string& test) {
    std::vector<std::string> kept;
    for (const std::string& line : FindLines("'" + root + "' -mindepth 1 " + test + " 2>/dev/null", wrapper))
      if (line.size() <= maxPath) kept.push_back(line);
    return kept;
  };
  std::vector<std::string> lines{"[FILE]"};
  const std::vector<std::string> files = find("! -type d");
  lines.insert(lines.end(), files.begin(), files.end());
  lines.push_back("[DIR]");
  const std::vector<std::string> dirs = find("-type d");
  lines.insert(lines.end(), dirs.rbegin(), dirs.rend());
  return CrLfLines(lines);
}

// As find walks it; a folder that cannot be read, a path longer than the
// walk forms, each named on standard error.
TEST(FileLister, EntriesLeftOutAreNamedAndTheStatusIsOne) {
  {
    SCOPED_TRACE("a path longer than 4095 characters");
    TempTree tree;
    tree.File("a.txt");
    // Made a step at a time from inside, as no single path may be this long:
    // each folder holds a file "f" and the next folder.
    const std::string name(200, 'd');
    int at = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 24 && at >= 0; ++i) {
      ASSERT_EQ(mkdirat(at, name.c_str(), 0700), 0);
      const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
      close(at);
      at = next;
      ASSERT_GE(at, 0);
      const int file = openat(at, "f", O_WRONLY | O_CREAT, 0600);
      ASSERT_GE(file, 0);
      close(file);
    }
    close(at);
    const Said said = RunListerSaying("l.txt '" + tree.Root() + "'");
    EXPECT_EQ(said.status, 1);
    EXPECT_NE(said.err.find("the path is longer than 4095 characters"), std::string::npos) << said.err.substr(0, 300);
    EXPECT_EQ(std::count(said.err.begin(), said.err.end(), '\n'), 1) << said.err.substr(0, 300);
    const std::string listed = ReadFile(tree.Root() + "/l.txt");
    EXPECT_EQ(listed, FindList(tree.Root(), "", 4095));
    EXPECT_NE(listed.find("/f\r\n"), std::string::npos);
    // std::filesystem cannot remove what is deeper than a path may be long.
    ASSERT_EQ(std::system(("rm -rf '" + tree.Root() + "/" + name + "'").c_str()), 0);
  }
  {
    SCOPED_TRACE("a folder that cannot be read");
    TempTree tree;
    tree.File("a.txt");
    tree.Folder("locked");
    tree.File("locked/hidden.txt");
    tree.Folder("open");
    tree.File("open/b.txt");
    const std::string locked = tree.Root() + "/locked";
    // Root, and the root of a user namespace whose owner it maps, read a
    // folder whatever its mode: the lister runs without capabilities there.
    const std::string wrapper = geteuid() == 0 ? "setpriv --bounding-set=-all --inh-caps=-all" : "";
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    if (std::system((wrapper + " test -r '" + locked + "/hidden.txt' 2>/dev/null").c_str()) == 0 ||
        std::system((wrapper + " true 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "no way to deny reading a folder here";
    const Said said = RunListerSaying("l.txt '" + tree.Root() + "'", wrapper);
    EXPECT_EQ(said.status, 1);
    EXPECT_NE(said.err.find(locked + ": cannot read the folder"), std::string::npos) << said.err;
    EXPECT_EQ(std::count(said.err.begin(), said.err.end(), '\n'), 1) << said.err;
    const std::string listed = ReadFile(tree.Root() + "/l.txt");
    EXPECT_NE(listed.find(tree.Root() + "/open/b.txt\r\n"), std::string::npos) << listed;
    EXPECT_EQ(listed, FindList(tree.Root(), wrapper));
    EXPECT_NE(listed.find("[DIR]\r\n"), std::string::npos);
    EXPECT_NE(listed.find(locked + "\r\n"), std::string::npos) << "the folder itself is listed";
    chmod(locked.c_str(), 0700);
  }
}

TEST(FileLister, LinksAreListedAsFilesAndNeverFollowed) {
  TempTree tree;
  tree.Folder("loop");
  fs::create_directory_symlink(tree.Root(), tree.Root() + "/loop/up");
  ASSERT_EQ(RunLister({"l.txt", tree.Root()}), 0);
  const std::string r = tree.Root();
  const std::string listed = ReadFile(r + "/l.txt");
  EXPECT_NE(listed.find(r + "/loop/up\r\n"), std::string::npos);
  EXPECT_EQ(listed.find(r + "/loop/up/"), std::string::npos);
  EXPECT_NE(listed.find("[DIR]\r\n" + r + "/loop\r\n"), std::string::npos);
}

// In a mount namespace of the test's own: with no earlier list none is left
// behind, not an empty one; an earlier list stays as it was.
TEST(FileLister, AFullDiskLeavesNoListOrTheEarlierOne) {
  TempTree tree;
  const std::string tiny = tree.Root() + "/tiny";
  tree.Folder("tiny");
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (!platform::MountTinyFileSystem(tiny, 64 * 1024)) return std::string("no tmpfs");
    std::string out;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(tiny + "/" + name) << "x";
    for (const char* earlier : {"", "an earlier list\r\n"}) {
      ::unlink((tiny + "/list.txt").c_str());
      if (*earlier != '\0') std::ofstream(tiny + "/list.txt", std::ios::binary) << earlier;
      // Filled to the last byte.
      const int filler = ::open((tiny + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      char block[4096] = {};
      while (::write(filler, block, sizeof block) > 0) {
      }
      while (::write(filler, block, 1) > 0) {
      }
      ::close(filler);
      const Said said = RunListerSaying("list.txt '" + tiny + "'");
      const int status = said.status;
      if (said.err != "filelister: writing " + tiny + "/list.txt failed: No space left on device\n")
        out += "said " + said.err;
      struct stat info {};
      out += std::string(*earlier != '\0' ? "earlier" : "none") + ": status " + std::to_string(status) + ", " +
             (::stat((tiny + "/list.txt").c_str(), &info) != 0 ? "no list"
                                                                : "list of \"" + ReadFile(tiny + "/list.txt") + "\"") +
             "; ";
      ::unlink((tiny + "/filler").c_str());
    }
    return out;
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
  EXPECT_EQ(run.report, "none: status 1, no list; earlier: status 1, list of \"an earlier list\r\n\"; ");
}

}  // namespace

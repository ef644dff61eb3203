// filelister runs as a separate program on trees made here; what it lists is
// held against find(1), which walks directories in the same entry order.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> FindLines(const std::string& arguments) {
  std::vector<std::string> lines;
  FILE* pipe = popen(("find " + arguments).c_str(), "r");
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
  std::vector<std::string> expected{"[FILE]"};
  for (const std::string& f : FindLines(root + " -mindepth 1 ! -type d")) expected.push_back(f);
  expected.push_back("[DIR]");
  std::vector<std::string> dirs = FindLines(root + " -mindepth 1 -type d");
  expected.insert(expected.end(), dirs.rbegin(), dirs.rend());
  ASSERT_EQ(dirs.size(), 3u);

  const std::string listed = ReadFile(root + "/list.txt");
  EXPECT_EQ(listed, CrLfLines(expected));
  // The list file was made before the walk and names itself; c comes before b.
  EXPECT_NE(listed.find(root + "/list.txt\r\n"), std::string::npos);
  EXPECT_LT(listed.find(root + "/b/c\r\n"), listed.find(root + "/b\r\n"));
}

TEST(FileLister, EmptyFolderListsOnlyTheListFile) {
  TempTree tree;
  ASSERT_EQ(RunLister({"out.lst", tree.Root()}), 0);
  EXPECT_EQ(ReadFile(tree.Root() + "/out.lst"), "[FILE]\r\n" + tree.Root() + "/out.lst\r\n[DIR]\r\n");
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

// What the program says on its two streams and its status, for arguments
// that give no list.
struct Said {
  int status;
  std::string out, err;
};

Said RunListerSaying(const std::string& arguments) {
  std::string outName = TempBase() + "/filelister-out-XXXXXX";
  std::string errName = TempBase() + "/filelister-err-XXXXXX";
  close(mkstemp(outName.data()));
  close(mkstemp(errName.data()));
  const int raw = std::system((std::string("'") + FILELISTER_PATH + "' " + arguments + " >" + outName + " 2>" + errName).c_str());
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
      {"no-such-folder/x.txt '" + tree.Root() + "'", 1, "cannot create"},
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
  EXPECT_NE(said.err.find("writing"), std::string::npos) << said.err;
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

}  // namespace

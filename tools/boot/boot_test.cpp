#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "vistell/core/standalone_archive.h"

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Stands in for the program: notes the arguments on the pipe the launcher
// names, its command line, its folder and the files beside it; ends with 7.
constexpr char kStandIn[] =
    "#!/bin/sh\n"
    "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
    "tr '\\0' '\\n' < \"/dev/fd/$VISTELL_ARGUMENTS_FD\" > \"$BOOT_TEST_OUT/args\"\n"
    "tr '\\0' '\\n' < /proc/$$/cmdline > \"$BOOT_TEST_OUT/cmdline\"\n"
    "echo \"$here\" > \"$BOOT_TEST_OUT/folder\"\n"
    "cat \"$here/Language/English.lng\" \"$here/Panel.dat\" > \"$BOOT_TEST_OUT/files\"\n"
    "exit 7\n";

constexpr char kParameters[] = "127.0.0.1 12348 \"two words\" -lkey -FullScr";

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::MakePrivateTempFolder("boottest");
    ASSERT_FALSE(dir_.empty());
    for (const char* sub : {"/src", "/tmp", "/res"}) platform::MakeFolders(dir_ + sub);
    WriteFile(dir_ + "/src/Panel.dat", "[AE801001]\r\nWidth=800\r\n");
    WriteFile(dir_ + "/src/English.lng", "english strings\n");
    WriteFile(dir_ + "/src/vistell", kStandIn);
    sources_ = {BOOT_STUB_PATH, dir_ + "/src/Panel.dat", dir_ + "/src/English.lng", dir_ + "/src/vistell"};
    CExtractor maker(launcher());
    maker.SetStubFile(BOOT_STUB_PATH);
    for (const auto& s : sources_) maker.AddFile(s);
    ASSERT_EQ(maker.SetMainFile(dir_ + "/src/vistell", kParameters), 1);
    ASSERT_EQ(maker.CreateArchive(nullptr, 0), kArchiveDone);
  }
  void TearDown() override { platform::RemoveTree(dir_); }

  std::string launcher() const { return dir_ + "/launcher"; }

  // A launcher at `path` whose program is the script `program` alone.
  void MakeLauncherOf(const std::string& path, const std::string& program) {
    WriteFile(dir_ + "/src/vistell", program);
    CExtractor maker(path);
    maker.SetStubFile(BOOT_STUB_PATH);
    maker.AddFile(dir_ + "/src/vistell");
    ASSERT_EQ(maker.CreateArchive(nullptr, 0), kArchiveDone);
  }

  // Runs the launcher with its own temporary folder; its exit status.
  int Run(const std::string& path) { return Wait(Spawn(path)); }

  pid_t Spawn(const std::string& path, std::vector<std::string> wrapper = {}) {
    const std::string tmp = "TMPDIR=" + dir_ + "/tmp", out = "BOOT_TEST_OUT=" + dir_ + "/res";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
      if (strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    }
    env.push_back(const_cast<char*>(tmp.c_str()));
    env.push_back(const_cast<char*>(out.c_str()));
    env.push_back(nullptr);
    wrapper.push_back(path);
    std::vector<char*> argv;
    for (std::string& word : wrapper) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    return pid;
  }

  static int Wait(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool TempFolderEmpty() const { return std::filesystem::is_empty(dir_ + "/tmp"); }

  std::string dir_;
  std::vector<std::string> sources_;
};

TEST_F(LauncherTest, StartsTheProgramWithTheStoredArgumentsAndCleansUp) {
  struct stat st{};
  ASSERT_EQ(stat(launcher().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Run(launcher()), 7);  // the program's exit code comes through
  EXPECT_EQ(ReadFile(dir_ + "/res/args"), "127.0.0.1\n12348\ntwo words\n-lkey\n-FullScr\n");
  // None of them on the command line, which every local user can read.
  std::string folder = ReadFile(dir_ + "/res/folder");
  ASSERT_FALSE(folder.empty());
  folder.pop_back();
  EXPECT_EQ(ReadFile(dir_ + "/res/cmdline"), "/bin/sh\n" + folder + "/vistell\n");
  EXPECT_EQ(ReadFile(dir_ + "/res/files"), "english strings\n[AE801001]\r\nWidth=800\r\n");
  EXPECT_EQ(folder.rfind(dir_ + "/tmp/vistell-", 0), 0u) << folder;
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(TempFolderEmpty());
}

// A temporary folder that is full, that has too few inodes for the files,
// none for a folder, that is read-only or missing. Nothing of it stays.
TEST_F(LauncherTest, AFailedUnpackingNamesTheFolderAndTheCause) {
  // The program is larger than the smallest file system below.
  MakeLauncherOf(launcher(), std::string(kStandIn) + "#" + std::string(256 * 1024, 'x') + "\n");
  const std::string tmp = dir_ + "/t";
  const struct {
    const char* what;
    const char* options;  // the tmpfs mounted on the folder; null: none
    bool readOnly;
    int error;
    bool folderMade;  // the launcher's own folder was made inside
  } cases[] = {
      {"a full folder", "size=64k", false, ENOSPC, true},
      {"too few inodes for the files", "size=4m,nr_inodes=3", false, ENOSPC, true},
      {"no inode left", "size=4m,nr_inodes=1", false, ENOSPC, false},
      {"a read-only folder", nullptr, true, EROFS, false},
      {"a missing folder", nullptr, false, ENOENT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = tmp + std::to_string(&c - cases);
    if (c.error != ENOENT) platform::MakeFolders(folder);
    const std::string errors = dir_ + "/errors.txt";
    const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
      if (c.options != nullptr && ::mount("none", folder.c_str(), "tmpfs", 0, c.options) != 0)
        return std::string("no tmpfs: ") + std::strerror(errno);
      if (c.readOnly && !platform::MountReadOnly(folder)) return std::string("no read-only mount");
      const std::string command = "TMPDIR='" + folder + "' '" + launcher() + "' 2>'" + errors + "'";
      const int status = system(command.c_str());
      std::error_code gone;
      const bool empty = !std::filesystem::exists(folder) || std::filesystem::is_empty(folder, gone);
      return "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + (empty ? "" : ", left files");
    });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ("status 1", run.report);
    const std::string line = ReadFile(errors);
    const std::string cause = std::string(": ") + std::strerror(c.error) + "\n";
    const std::string head = c.folderMade ? "Boot: cannot unpack the program into " + folder + "/vistell-boot-"
                                          : "Boot: cannot make a temporary folder in " + folder + cause;
    EXPECT_EQ(0u, line.rfind(head, 0)) << line;
    EXPECT_TRUE(line.ends_with(cause) && std::count(line.begin(), line.end(), '\n') == 1) << line;
  }
}

TEST_F(LauncherTest, AnIndependentReaderFindsEveryFile) {
  std::string cmd = std::string("python3 ") + CHECK_ARCHIVE_SCRIPT + " '" + launcher() + "' '" + kParameters + "'";
  for (const auto& s : sources_) cmd += " '" + s + "'";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  // And it notices a wrong expectation, so its agreement means something.
  EXPECT_NE(system((cmd + " '" + sources_[1] + "' 2>/dev/null").c_str()), 0);
}

TEST_F(LauncherTest, ADamagedLauncherStartsNothingAndLeavesNothing) {
  const std::string good = ReadFile(launcher());
  CExtractor reader;
  ASSERT_EQ(reader.ReadDirectory(launcher()), kArchiveDone);
  const ArchiveEntry& program = reader.entries().front();

  std::string damaged = good;
  damaged[program.offset + program.packedSize / 2] ^= 0x40;
  const std::string truncated = good.substr(0, good.size() - 5);
  for (const std::string* bytes : std::vector<const std::string*>{&damaged, &truncated}) {
    const std::string path = dir_ + "/bad";
    WriteFile(path, *bytes);
    chmod(path.c_str(), 0755);
    EXPECT_EQ(Run(path), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/res/args"));
    EXPECT_TRUE(TempFolderEmpty());
  }
}

// The files of a folder as "name=content;" in name order (a long content
// as its size and first byte); "none" when there is no folder.
std::string Listing(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return "none";
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string bytes = ReadFile(entry.path().string());
    entries.push_back(entry.path().filename().string() + "=" +
                      (bytes.size() > 32 ? std::to_string(bytes.size()) + " of " + bytes.substr(0, 1) : bytes) + ";");
  }
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const std::string& e : entries) text += e;
  return text;
}

// The program records into its own folder, which goes with the launcher:
// the recordings are moved beside the launcher first, never over a file
// there; where that cannot be, they stay whole in a temporary folder of
// their own, which one line names and no later launcher removes.
TEST_F(LauncherTest, RecordingsMadeInTheProgramFolderAreKept) {
  const std::string big = "40960";  // larger than the room a full disk leaves
  MakeLauncherOf(launcher(),
                 "#!/bin/sh\n"
                 "v=\"$(cd \"$(dirname \"$0\")\" && pwd)/RecordVideo\"\n"
                 "mkdir -p \"$v\"\n"
                 "if [ -n \"$BIG\" ]; then head -c " + big + " /dev/zero | tr '\\0' a > \"$v/20261218093000.avi\";\n"
                 "  head -c " + big + " /dev/zero | tr '\\0' b > \"$v/20261218093100.avi\";\n"
                 "else printf 'first video' > \"$v/20261218093000.avi\"; printf 'second' > \"$v/20261218093100.avi\"; fi\n");
  const std::string both = "20261218093000.avi=first video;20261218093100.avi=second;";
  const struct {
    const char* what;
    const char* mine;    // a file of that name beside the launcher already
    const char* tmpfs;   // mounted over the folder beside the launcher; null: none
    bool readOnly;       // the launcher's folder is read-only
    const char* cause;   // what the line names; null: no line
  } cases[] = {
      {"nothing there yet", nullptr, nullptr, false, nullptr},
      {"a name taken there", "mine", nullptr, false, nullptr},
      {"a disk there too full for one", nullptr, "size=64k", false, "No space left on device"},
      {"a read-only folder", nullptr, nullptr, true, "Read-only file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = dir_ + "/at" + std::to_string(&c - cases);
    const std::string beside = at + "/RecordVideo";
    platform::MakeFolders(c.mine != nullptr || c.tmpfs != nullptr ? beside : at);
    if (c.mine != nullptr) WriteFile(beside + "/20261218093000.avi", c.mine);
    std::filesystem::copy_file(launcher(), at + "/launcher");
    const std::string errors = dir_ + "/errors.txt";
    const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
      if (c.tmpfs != nullptr && ::mount("none", beside.c_str(), "tmpfs", 0, c.tmpfs) != 0)
        return std::string("no tmpfs: ") + std::strerror(errno);
      if (c.readOnly && !platform::MountReadOnly(at)) return std::string("no read-only mount");
      const std::string command = std::string(c.tmpfs != nullptr ? "BIG=1 " : "") + "TMPDIR='" + dir_ + "/tmp' '" +
                                  at + "/launcher' 2>'" + errors + "'";
      const int status = system(command.c_str());
      return "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ", beside " + Listing(beside);
    });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/tmp")) left.push_back(entry.path().string());
    const std::string line = ReadFile(errors);
    if (c.cause == nullptr) {
      EXPECT_EQ("", line);
      EXPECT_TRUE(left.empty()) << left.front();
      EXPECT_EQ(c.mine == nullptr ? "status 0, beside " + both
                                  : "status 0, beside 20261218093000.avi=mine;20261218093100.avi=second;"
                                    "RecordVideo0000000000.avi=first video;",
                run.report);
      continue;
    }
    ASSERT_EQ(1u, left.size()) << "the unpacked folder stayed, or no recording was kept";
    const std::string kept = left.front();
    EXPECT_EQ(0u, kept.rfind(dir_ + "/tmp/vistell-recordings-", 0)) << kept;
    EXPECT_EQ("Boot: cannot move the recordings to " + beside + ": " + c.cause + "; they are kept in " + kept + "\n",
              line);
    if (c.readOnly) {
      EXPECT_EQ("status 0, beside none", run.report);
      EXPECT_EQ(both, Listing(kept));
    } else {
      // One fits, the other is kept whole: nothing is cut, nothing lost.
      const std::string a = "20261218093000.avi=" + big + " of a;", b = "20261218093100.avi=" + big + " of b;";
      const bool aMoved = run.report == "status 0, beside " + a;
      EXPECT_TRUE(aMoved || run.report == "status 0, beside " + b) << run.report;
      EXPECT_EQ(aMoved ? b : a, Listing(kept));
    }
    // The next launcher leaves them.
    EXPECT_EQ(Run(launcher()), 0);
    EXPECT_TRUE(std::filesystem::exists(kept));
    platform::RemoveTree(kept);
    platform::RemoveTree(dir_ + "/RecordVideo");
  }
}

// A launcher whose program notes its folder (and pid to `pidFile`) and waits.
class WaitingLauncherTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    MakeLauncherOf(waiting(),
                   "#!/bin/sh\n"
                   // A program that does not end on SIGTERM, as one whose display hangs.
                   "[ -z \"$BOOT_TEST_DEAF\" ] || trap '' TERM\n"
                   "echo \"$(cd \"$(dirname \"$0\")\" && pwd) $$\" > \"$BOOT_TEST_OUT/folder.tmp\"\n"
                   "mv \"$BOOT_TEST_OUT/folder.tmp\" \"$BOOT_TEST_OUT/folder\"\n"
                   "exec sleep 60\n");
  }
  std::string waiting() const { return dir_ + "/waiting"; }

  // `wrapper`: a command that runs its last word. Bounded: 30 s.
  pid_t StartWaiting(std::string& folder, pid_t& program, const std::vector<std::string>& wrapper = {}) {
    std::filesystem::remove(dir_ + "/res/folder");
    const pid_t pid = Spawn(waiting(), wrapper);
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir_ + "/res/folder"); ++i) usleep(10000);
    std::istringstream said(ReadFile(dir_ + "/res/folder"));
    long id = -1;
    said >> folder >> id;
    program = static_cast<pid_t>(id);
    return pid;
  }
  // Whether the process is gone (bounded: 30 s); not a child of ours.
  static bool Gone(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH) return true;
      usleep(10000);
    }
    return false;
  }
};

// Every ending signal a user, a script or a supervisor sends the launcher
// is passed to the program; the launcher waits for it and cleans up.
TEST_F(WaitingLauncherTest, EveryEndingSignalEndsTheProgramAndTheFolderGoes) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::string folder;
    pid_t program = -1;
    const pid_t pid = StartWaiting(folder, program);
    ASSERT_GT(pid, 0);
    ASSERT_GT(program, 0) << "the program did not start";
    EXPECT_EQ(folder.rfind(dir_ + "/tmp/vistell-boot-" + std::to_string(pid) + "-", 0), 0u) << folder;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);  // the program was ended by the signal
    EXPECT_TRUE(Gone(program));
    EXPECT_TRUE(TempFolderEmpty());
  }
}

// A killed launcher cannot clean up: its program ends with it.
TEST_F(WaitingLauncherTest, AKilledLaunchersFolderGoesAtTheNextStartARunningOnesStays) {
  std::string killedFolder, runningFolder;
  pid_t killedProgram = -1, runningProgram = -1;
  const pid_t killed = StartWaiting(killedFolder, killedProgram);
  ASSERT_GT(killedProgram, 0) << "the program did not start";
  kill(killed, SIGKILL);
  ASSERT_EQ(Wait(killed), -1);
  EXPECT_TRUE(Gone(killedProgram)) << "the program runs on without its launcher";
  ASSERT_TRUE(std::filesystem::exists(killedFolder));

  const pid_t running = StartWaiting(runningFolder, runningProgram);
  ASSERT_GT(runningProgram, 0) << "the program did not start";
  EXPECT_FALSE(std::filesystem::exists(killedFolder)) << "the killed launcher's folder stayed";
  EXPECT_EQ(Run(launcher()), 7);
  EXPECT_TRUE(std::filesystem::exists(runningFolder + "/vistell")) << "a running launcher's folder was removed";
  kill(running, SIGTERM);
  EXPECT_EQ(Wait(running), 128 + SIGTERM);
  EXPECT_TRUE(TempFolderEmpty());
}

// The program does not end on the signal its launcher's death sends, as when
// its display hangs.
TEST_F(WaitingLauncherTest, AFolderStaysWhileTheProgramOfAKilledLauncherRuns) {
  setenv("BOOT_TEST_DEAF", "1", 1);
  std::string folder;
  pid_t program = -1;
  const pid_t killed = StartWaiting(folder, program);
  unsetenv("BOOT_TEST_DEAF");
  ASSERT_GT(program, 0) << "the program did not start";
  kill(killed, SIGKILL);
  ASSERT_EQ(Wait(killed), -1);
  EXPECT_EQ(Run(launcher()), 7);
  EXPECT_TRUE(std::filesystem::exists(folder + "/vistell")) << "the running program's folder was removed";
  kill(program, SIGKILL);
  ASSERT_TRUE(Gone(program));
  EXPECT_EQ(Run(launcher()), 7);
  EXPECT_TRUE(TempFolderEmpty());
}

// A folder left over whose lock's file is a named pipe, which nobody ever
// opens for writing: the launcher still starts its program.
TEST_F(LauncherTest, ALeftOverFolderWhoseLockIsAPipeHoldsNoStartUp) {
  const std::string leftOver = dir_ + "/tmp/vistell-boot-999999999-left";
  platform::MakeFolders(leftOver);
  ASSERT_EQ(mkfifo((leftOver + "/.held").c_str(), 0600), 0);
  const pid_t pid = Spawn(launcher());
  ASSERT_GT(pid, 0);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 2000 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the launcher hangs on the pipe";
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The launcher is held before the program starts by the many files of
// earlier launchers' folders it removes, stopped there, and Ctrl-C typed on
// its terminal reaches it alone.
TEST_F(WaitingLauncherTest, ACtrlCBeforeTheProgramRunsEndsItOnceItRuns) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string leftOver = dir_ + "/tmp/vistell-boot-999999999-left";
    platform::MakeFolders(leftOver);
    for (int i = 0; i < 20000; ++i) WriteFile(leftOver + "/" + std::to_string(i), "");
    // Older than any folder still being made.
    const timeval old[2] = {{1, 0}, {1, 0}};
    utimes(leftOver.c_str(), old);
    std::filesystem::remove(dir_ + "/res/folder");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const std::string tmp = "TMPDIR=" + dir_ + "/tmp", out = "BOOT_TEST_OUT=" + dir_ + "/res";
    const std::string path = waiting();
    const pid_t pid = fork();
    if (pid == 0) {
      // The launcher leads a session whose terminal is the pseudo-terminal.
      setsid();
      const int tty = open(slave.c_str(), O_RDWR);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(120);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
      char* env[] = {const_cast<char*>(tmp.c_str()), const_cast<char*>(out.c_str()),
                     const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      execve(path.c_str(), argv, env);
      _exit(121);
    }
    ASSERT_GT(pid, 0);
    // Stopped once it catches SIGINT, if its program has not started yet.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    bool caught = false;
    for (int i = 0; i < 200000 && !caught; ++i) {
      std::istringstream lines(ReadFile(status));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SigCgt:", 0) == 0) caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
      }
    }
    kill(pid, SIGSTOP);
    siginfo_t stopped{};
    waitid(P_PID, static_cast<id_t>(pid), &stopped, WSTOPPED);
    const bool early = caught && ReadFile(children).empty() && std::filesystem::exists(leftOver);
    if (early) {
      EXPECT_EQ(write(master, "\x03", 1), 1);
    }
    kill(pid, SIGCONT);
    if (!early) {
      kill(pid, SIGTERM);
      Wait(pid);
      close(master);
      continue;
    }
    // Ended by the Ctrl-C, not by the program's own minute.
    const auto start = std::chrono::steady_clock::now();
    int ended = 0;
    while (waitpid(pid, &ended, WNOHANG) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
      usleep(10000);
    const bool done = std::chrono::steady_clock::now() - start < std::chrono::seconds(20);
    if (!done) {
      kill(pid, SIGKILL);
      Wait(pid);
    }
    close(master);
    ASSERT_TRUE(done) << "the launcher did not end on a Ctrl-C typed before its program ran";
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 128 + SIGINT) << ended;
    for (int i = 0; i < 300 && !TempFolderEmpty(); ++i) usleep(10000);
    EXPECT_TRUE(TempFolderEmpty());
    return;
  }
  GTEST_SKIP() << "the launcher was never caught before its program ran";
}

// Containers or sandboxes: neither sees the other's process ids, and the later
// one's id is not the running one's, so a look at that id sees none.
TEST_F(WaitingLauncherTest, ARunningLaunchersFolderStaysForALauncherInAnotherPidNamespace) {
  std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--kill-child", "--mount-proc"};
  if (getuid() != 0) unshare.insert(unshare.begin() + 1, "--map-root-user");
  std::string probe;
  for (const std::string& word : unshare) probe += word + " ";
  if (system((probe + "true >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "this user may not make PID namespaces here (" << probe << "true failed)";
  std::vector<std::string> first = unshare, second = unshare;
  first.insert(first.end(), {"sh", "-c", "\"$0\"; :"});
  second.insert(second.end(), {"sh", "-c", "/bin/true; \"$0\""});
  std::string folder;
  pid_t program = -1;
  const pid_t running = StartWaiting(folder, program, first);
  ASSERT_GT(program, 0) << "the program did not start";
  EXPECT_EQ(Wait(Spawn(launcher(), second)), 7);
  EXPECT_TRUE(std::filesystem::exists(folder + "/vistell")) << "the running launcher's folder was removed";
  // The namespace goes with its first process, each of its processes in
  // the kernel's own time: the folder goes at a start once they are gone.
  kill(running, SIGKILL);
  Wait(running);
  for (int i = 0; i < 300 && !TempFolderEmpty(); ++i) {
    EXPECT_EQ(Run(launcher()), 7);
    usleep(100000);
  }
  EXPECT_TRUE(TempFolderEmpty()) << "the folder of the launcher that ended stayed";
}

// A UTF-8 locale gets pé 密碼 as UTF-8 bytes (written here by hand); one that
// cannot write them starts nothing, with one line and status 2.
TEST_F(LauncherTest, HandsTheArgumentsOverInTheLocalesEncoding) {
  CExtractor maker(dir_ + "/text");
  maker.SetStubFile(BOOT_STUB_PATH);
  for (const auto& s : sources_) maker.AddFile(s);
  ASSERT_EQ(maker.SetMainFile(dir_ + "/src/vistell", "127.0.0.1 12348 p\xC3\xA9 \xE5\xAF\x86\xE7\xA2\xBC"), 1);
  ASSERT_EQ(maker.CreateArchive(nullptr, 0), kArchiveDone);
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(Run(dir_ + "/text"), 7);
  EXPECT_EQ(ReadFile(dir_ + "/res/args"), "127.0.0.1\n12348\np\xC3\xA9\n\xE5\xAF\x86\xE7\xA2\xBC\n");
  std::filesystem::remove(dir_ + "/res/args");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Run(dir_ + "/text"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/res/args"));
  EXPECT_TRUE(TempFolderEmpty());
  if (before)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}


// A launcher whose program notes how each SIGINT and SIGTERM reached it:
// the signal, si_code, the sender and the value sent with it, a line each,
// and is busy a moment after each.
class RecordingLauncherTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    MakeLauncherOf(recording(),
                   "#!/usr/bin/env python3\n"
                   "import ctypes, os, signal, struct, time\n"
                   "out = os.environ['BOOT_TEST_OUT']\n"
                   "ends = {signal.SIGINT, signal.SIGTERM}\n"
                   "signal.pthread_sigmask(signal.SIG_BLOCK, ends)\n"
                   "libc = ctypes.CDLL(None, use_errno=True)\n"
                   "mask = ctypes.create_string_buffer(128)\n"
                   "libc.sigemptyset(mask)\n"
                   "for s in ends: libc.sigaddset(mask, s)\n"
                   "open(out + '/ready.tmp', 'w').write(str(os.getpid()))\n"
                   "os.rename(out + '/ready.tmp', out + '/ready')\n"
                   "info = ctypes.create_string_buffer(128)\n"
                   "while True:\n"
                   "    if libc.sigwaitinfo(mask, info) < 0: continue\n"
                   // siginfo_t: signo, errno, code, a gap, then pid, uid, value.
                   "    signo, _, code, pid, _, value = struct.unpack_from('iii4xiii', info)\n"
                   "    with open(out + '/got', 'a') as f: f.write('%d %d %d %d\\n' % (signo, code, pid, value))\n"
                   "    if signo == signal.SIGTERM: break\n"
                   // Busy a moment after each: the next one's twin waits.
                   "    time.sleep(0.2)\n");
  }
  std::string recording() const { return dir_ + "/recording"; }

  // The lines the program noted, once there are `lines` of them (bounded:
  // 10 s); fewer when they do not come.
  std::vector<std::string> Got(size_t lines) {
    std::vector<std::string> got;
    for (int i = 0; i < 1000; ++i) {
      got.clear();
      std::istringstream text(ReadFile(dir_ + "/res/got"));
      for (std::string line; std::getline(text, line);) got.push_back(line);
      if (got.size() >= lines) break;
      usleep(10000);
    }
    return got;
  }
};

// The program can tell the one passed on for a kill of the whole group from
// the one it got itself, and pair them; the passed-on one is never swallowed
// by its twin still waiting in the program (busy a moment after the one
// before). Also with the launcher the first process of a PID namespace that
// sees the system's /proc (plain unshare), signalled from outside, where
// every sender shows as none: it passes on for an unseen sender.
TEST_F(RecordingLauncherTest, PassesEachEndSignalOnWithItsSender) {
  const std::string me = std::to_string(getpid());
  const struct {
    const char* where;
    // Leads a group of its own (setsid runs it in its own process).
    std::vector<std::string> wrapper;
    bool ownNamespace;
  } cases[] = {
      {"in this PID namespace", {"setsid"}, false},
      // unshare waits outside, blocking SIGINT and SIGTERM.
      {"the first of a PID namespace", {"setsid", "unshare", "--pid", "--fork", "--kill-child"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    if (c.ownNamespace && system("unshare --pid --fork true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "this user may not make PID namespaces here";
    for (const char* file : {"/res/ready", "/res/got"}) std::filesystem::remove(dir_ + file);
    const pid_t top = Spawn(recording(), c.wrapper);
    ASSERT_GT(top, 0);
    // A failed step leaves none running.
    struct Ender {
      pid_t group;
      ~Ender() {
        if (kill(-group, SIGKILL) == 0) waitpid(group, nullptr, 0);
      }
    } ender{top};
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir_ + "/res/ready"); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/res/ready")) << "the program did not start";
    ASSERT_EQ(top, getpgid(top));
    long launcher = top;
    if (c.ownNamespace) {
      const std::string waiting = std::to_string(top);
      std::istringstream(ReadFile("/proc/" + waiting + "/task/" + waiting + "/children")) >> launcher;
    }
    const std::string direct = "2 " + std::to_string(SI_USER) + (c.ownNamespace ? " 0 0" : " " + me + " 0");
    const std::string passedOn =
        " " + std::to_string(SI_QUEUE) + (c.ownNamespace ? " 1 -1" : " " + std::to_string(launcher) + " " + me);
    std::vector<std::string> wanted;
    kill(static_cast<pid_t>(launcher), SIGINT);
    wanted.push_back("2" + passedOn);
    EXPECT_EQ(wanted, Got(wanted.size())) << "to the launcher alone";
    for (int round = 0; round < 5; ++round) {
      kill(-top, SIGINT);
      wanted.push_back(direct);
      wanted.push_back("2" + passedOn);
      ASSERT_EQ(wanted, Got(wanted.size())) << "to the group, round " << round + 1;
    }
    kill(static_cast<pid_t>(launcher), SIGTERM);
    wanted.push_back("15" + passedOn);
    EXPECT_EQ(wanted, Got(wanted.size()));
    EXPECT_EQ(0, Wait(top));
  }
}

}  // namespace

// Its program notes each end signal from the first moment its own code runs;
// on a pseudo-terminal of its own, held before it starts its program by the
// folders of earlier launchers it removes, stopped there.
class HeldLauncherTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    MakeLauncherOf(notes(), ReadFile(SIGNAL_NOTES_PATH));
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait(pid_);
    }
    if (master_ >= 0) close(master_);
    LauncherTest::TearDown();
  }
  std::string notes() const { return dir_ + "/notes"; }

  // Starts the launcher and stops it once it catches SIGINT; true when its
  // program has not started by then.
  bool StartHeld() {
    leftOver_ = dir_ + "/tmp/vistell-boot-999999999-left";
    platform::MakeFolders(leftOver_);
    for (int i = 0; i < 20000; ++i) WriteFile(leftOver_ + "/" + std::to_string(i), "");
    // Older than any folder still being made.
    const timeval old[2] = {{1, 0}, {1, 0}};
    utimes(leftOver_.c_str(), old);
    if (!StartOnTerminal()) return false;
    bool caught = false;
    for (int i = 0; i < 200000 && !caught; ++i) caught = InStatus("SigCgt:", SIGINT);
    return caught && Stop();
  }
  // Starts the launcher and waits until its program runs (bounded: 30 s).
  bool StartRunning() {
    if (!StartOnTerminal()) return false;
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir_ + "/res/ready"); ++i) usleep(10000);
    return std::filesystem::exists(dir_ + "/res/ready");
  }
  // Starts the launcher as a session whose terminal is the test's pty.
  bool StartOnTerminal() {
    for (const char* file : {"/res/ready", "/res/got"}) std::filesystem::remove(dir_ + file);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const std::string slave = ptsname(master_);
    const std::string tmp = "TMPDIR=" + dir_ + "/tmp", out = "BOOT_TEST_OUT=" + dir_ + "/res";
    const std::string path = notes();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int tty = open(slave.c_str(), O_RDWR);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(120);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
      char* env[] = {const_cast<char*>(tmp.c_str()), const_cast<char*>(out.c_str()),
                     const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      execve(path.c_str(), argv, env);
      _exit(121);
    }
    return pid_ > 0;
  }
  // Stops the launcher; true when its program has not started yet.
  bool Stop() {
    kill(pid_, SIGSTOP);
    siginfo_t stopped{};
    waitid(P_PID, static_cast<id_t>(pid_), &stopped, WSTOPPED);
    const std::string children = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
    return ReadFile(children).empty() && std::filesystem::exists(leftOver_);
  }
  // Lets the stopped launcher take what waits for it, and stops it again;
  // true when its program has not started yet.
  bool TakeAndStop() {
    kill(pid_, SIGCONT);
    for (int i = 0; i < 3000 && (InStatus("SigPnd:", SIGINT) || InStatus("ShdPnd:", SIGINT)); ++i) usleep(1000);
    return Stop();
  }
  // A terminal raises its Ctrl-C's SIGINT in its own time, after the write
  // returned; the stopped launcher keeps it pending (bounded: 5 s).
  void UntilSigIntPends() const {
    for (int i = 0; i < 5000 && !InStatus("SigPnd:", SIGINT) && !InStatus("ShdPnd:", SIGINT); ++i) usleep(1000);
  }
  bool InStatus(const char* head, int sig) const {
    std::istringstream lines(ReadFile("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(head, 0) == 0) return (std::stoull(line.substr(std::strlen(head)), nullptr, 16) >> (sig - 1)) & 1;
    return false;
  }
  // The program's notes once it noted the SIGTERM that ends it (30 s at most),
  // passed on after every request that came before the program ran.
  std::vector<std::string> NotesUntilTheEnd() {
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir_ + "/res/ready"); ++i) usleep(10000);
    kill(pid_, SIGTERM);
    std::vector<std::string> got;
    for (int i = 0; i < 3000; ++i) {
      got.clear();
      std::istringstream text(ReadFile(dir_ + "/res/got"));
      for (std::string line; std::getline(text, line);) got.push_back(line);
      if (!got.empty() && got.back().rfind("15 ", 0) == 0) break;
      usleep(10000);
    }
    return got;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string leftOver_;
};

// A Ctrl-C typed while the program runs reaches it from the terminal alone:
// the launcher passing it on as well would make it a second request.
TEST_F(HeldLauncherTest, ACtrlCTypedWhileTheProgramRunsReachesItOnce) {
  ASSERT_TRUE(StartRunning());
  EXPECT_EQ(1, write(master_, "\x03", 1));
  // The terminal delivers its SIGINT in its own time: the SIGTERM that ends
  // the run comes after the program noted it.
  for (int i = 0; i < 1000 && ReadFile(dir_ + "/res/got").rfind("2 ", 0) != 0; ++i) usleep(10000);
  const std::string launcher = std::to_string(pid_);
  const std::vector<std::string> got = NotesUntilTheEnd();
  EXPECT_EQ(0, Wait(pid_));
  pid_ = -1;
  const std::vector<std::string> wanted = {
      "2 " + std::to_string(SI_KERNEL) + " 0 0",
      "15 " + std::to_string(SI_QUEUE) + " " + launcher + " " + std::to_string(getpid())};
  EXPECT_EQ(wanted, got);
}

// Two Ctrl-Cs typed are two (the second ends a program at once); one sender's
// signals within moments (GNU timeout's to launcher and group) are one.
TEST_F(HeldLauncherTest, RequestsBeforeTheProgramRunsReachItOnceEach) {
  const pid_t me = getpid();
  const auto byAnother = [](pid_t to) {
    const pid_t other = fork();
    if (other == 0) _exit(kill(to, SIGINT) == 0 ? 0 : 1);
    Wait(other);
  };
  const struct {
    const char* what;
    std::function<void(pid_t launcher, int terminal)> first, second;
    size_t requests;
  } cases[] = {
      {"two Ctrl-Cs typed", [](pid_t, int terminal) { EXPECT_EQ(1, write(terminal, "\x03", 1)); },
       [](pid_t, int terminal) { EXPECT_EQ(1, write(terminal, "\x03", 1)); }, 2},
      {"one sender twice", [](pid_t to, int) { kill(to, SIGINT); }, [](pid_t to, int) { kill(to, SIGINT); }, 1},
      {"two senders", [](pid_t to, int) { kill(to, SIGINT); }, [&](pid_t to, int) { byAnother(to); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool early = false;
    for (int attempt = 0; attempt < 20 && !early; ++attempt) {
      early = StartHeld();
      if (early) {
        c.first(pid_, master_);
        UntilSigIntPends();
        early = TakeAndStop();
        if (early) {
          c.second(pid_, master_);
          UntilSigIntPends();
        }
      }
      kill(pid_, SIGCONT);
      const std::vector<std::string> got = NotesUntilTheEnd();
      const std::string launcher = std::to_string(pid_);
      EXPECT_EQ(0, Wait(pid_)) << "the program did not end on the SIGTERM passed on";
      pid_ = -1;
      close(master_);
      master_ = -1;
      if (!early) continue;
      const std::string passedOn = " " + std::to_string(SI_QUEUE) + " " + launcher + " ";
      std::vector<std::string> wanted(c.requests, "2" + passedOn + "0");
      wanted.push_back("15" + passedOn + std::to_string(me));
      EXPECT_EQ(wanted, got);
    }
    if (!early) ADD_FAILURE() << "the launcher was never caught before its program ran";
  }
}

// The stand-alone launcher of the built program: its files checked against
// what the running program opens from its folder (strace), and run on a real
// display, ended as users and their scripts end it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte for byte, a megabyte at a time: the program is a hundred megabytes in
// a sanitizer build, where reading it whole into a string takes a minute.
bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::vector<char> bytesA(1 << 20), bytesB(1 << 20);
  for (;;) {
    inA.read(bytesA.data(), static_cast<std::streamsize>(bytesA.size()));
    inB.read(bytesB.data(), static_cast<std::streamsize>(bytesB.size()));
    if (inA.gcount() != inB.gcount()) return false;
    if (inA.gcount() == 0) return true;
    if (std::memcmp(bytesA.data(), bytesB.data(), static_cast<size_t>(inA.gcount())) != 0) return false;
  }
}

// What the build places beside the program for it to read: every plain file
// that is not a program, the stub, and the language files.
std::set<std::string> ProgramFolderFiles(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
    if (!program || name == "Boot.bin") names.insert(name);
  }
  return names;
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_launcher");
    ASSERT_FALSE(work_.empty());
    program_ = platform::ProgramFolder();
  }
  void TearDown() override { platform::RemoveTree(work_); }
  // The names the launcher carries, from its directory.
  std::set<std::string> Packed() {
    const std::string launcher = work_ + "/vistell.run";
    if (MakeStandaloneExecutable(program_, platform::JoinPath(program_, "vistell"), launcher,
                                 "127.0.0.1 1 secret -FullScr", "English") != 0)
      return {};
    CExtractor reader;
    if (reader.ReadDirectory(launcher) != kArchiveDone) return {};
    std::set<std::string> names;
    for (const ArchiveEntry& e : reader.entries()) names.insert(e.path);
    return names;
  }
  std::string work_;
  std::string program_;
};

TEST_F(Launcher, ExtractedLauncherHoldsEveryFileOfTheProgramFolder) {
  const std::string launcher = work_ + "/vistell.run";
  ASSERT_EQ(MakeStandaloneExecutable(program_, platform::JoinPath(program_, "vistell"), launcher,
                                     "127.0.0.1 1 secret -FullScr", "English"),
            0);
  const std::string out = work_ + "/out";
  fs::create_directories(out);
  CExtractor reader;
  ASSERT_EQ(reader.ExtractAll(launcher, out, nullptr, 0), kArchiveDone);
  std::set<std::string> wanted = ProgramFolderFiles(program_);
  ASSERT_TRUE(wanted.count("Panel.dat")) << "the data files are not beside the tests";
  wanted.insert("vistell");
  for (const std::string& name : wanted) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(out + "/" + name));
    EXPECT_TRUE(SameFile(out + "/" + name, program_ + "/" + name));
  }
  EXPECT_TRUE(SameFile(out + "/Language/English.lng", program_ + "/Language/English.lng"));
}

// The program, run through a session against panelsim, opens only files of
// its folder that a launcher carries.
TEST_F(Launcher, EveryFileTheProgramOpensFromItsFolderIsPacked) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n"
                                            "[Element]\nType=5\nSubType=1\nX=10\nY=10\nWidth=60\nHeight=20\n"
                                            "ReadMemLen=3\nReadVar=0100A0\n",
                                            sim));

  fs::create_directories(work_ + "/config");
  fs::create_directories(work_ + "/tmp");
  fs::create_directories(work_ + "/control");
  const std::string trace = work_ + "/opens.txt";
  // Run in the background under strace; closed by the control folder later.
  std::ostringstream command;
  command << "cd '" << work_ << "' && env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" << work_
          << "/config' TMPDIR='" << work_ << "/tmp' VISTELL_TEST_CONTROL='" << work_ << "/control' XDG_RUNTIME_DIR='"
          << work_ << "' strace -f -q -e trace=open,openat -o '" << trace << "' '" << program_
          << "/vistell' 127.0.0.1 " << sim->Port() << " secret >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(command.str().c_str()), 0);
  const std::string control = work_ + "/control";
  auto ask = [&](const std::string& text) {
    fs::remove(control + "/reply");
    {
      std::ofstream out(control + "/cmd.tmp");
      out << text << "\n";
    }
    fs::rename(control + "/cmd.tmp", control + "/cmd");
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(control + "/reply");
      std::string reply;
      if (in && std::getline(in, reply)) return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  };
  bool open = false;
  for (int i = 0; i < 60 && !open; ++i) {
    open = ask("status").rfind("session 1", 0) == 0;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(open) << "no session";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ask("close"), "ok");
  // The main thread's exit is the trace's last line.
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    const std::string text = ReadAll(trace);
    ended = text.size() > 1 && text.rfind("+++ exited with", text.size() - 2) != std::string::npos &&
            text.rfind("+++ exited with") > text.rfind("openat(");
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended) << "the program did not end";

  const std::set<std::string> packed = Packed();
  ASSERT_FALSE(packed.empty());
  std::set<std::string> opened;
  std::istringstream lines(ReadAll(trace));
  const std::string prefix = program_ + "/";
  for (std::string line; std::getline(lines, line);) {
    const size_t quote = line.find('"');
    if (quote == std::string::npos || line.find("= -1") != std::string::npos) continue;
    const size_t end = line.find('"', quote + 1);
    const std::string path = line.substr(quote + 1, end - quote - 1);
    if (path.rfind(prefix, 0) != 0) continue;
    std::string name = path.substr(prefix.size());
    if (name.rfind("Language/", 0) == 0) name = name.substr(9);
    if (name.empty() || name.find('/') != std::string::npos || name == "vistell") continue;
    opened.insert(name);
  }
  EXPECT_TRUE(opened.count("Panel.dat")) << "the trace shows no data file: " << ReadAll(trace).size() << " bytes";
  for (const std::string& name : opened) EXPECT_TRUE(packed.count(name)) << name << " is opened but not packed";
}

// The launcher of a program folder of the test's own (the panel's address
// in its settings), its stored command line connecting to panelsim, run
// with its temporary folder in the work folder.
class LauncherEndings : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_launcher_endings"));
    const std::string program = e2e::ProgramFolderFor(work_, sim_->Port());
    fs::create_directories(work_ + "/launch");
    // Making it packs 100 MB of a sanitizer build's program: once for the test.
    ASSERT_EQ(0, MakeStandaloneExecutable(program, platform::JoinPath(program, "vistell"), work_ + "/launch/vistell",
                                          "127.0.0.1 " + std::to_string(sim_->Port()) + " secret -lKey42", "English"));
  }

  // A screen, the window manager on it when asked for, and no launcher yet.
  void Screen(bool withWindowManager) { NewScreen(1024, 768, withWindowManager); }

  // The launcher started (as `vistell_`, driven through the program it
  // runs) with its session open: the program's process id. `from`: a folder
  // whose "vistell" starts it.
  pid_t Launch(const std::string& from = "") {
    vistell_ = std::make_unique<e2e::VistellProcess>(
        work_, std::vector<std::string>{}, "", from.empty() ? work_ + "/launch" : from,
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
    EXPECT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << "no session: " << vistell_->Ask("status");
    std::ifstream children("/proc/" + std::to_string(vistell_->Pid()) + "/task/" + std::to_string(vistell_->Pid()) +
                           "/children");
    long program = -1;
    children >> program;
    EXPECT_GT(program, 0) << "the launcher runs no program";
    return static_cast<pid_t>(program);
  }

  // The folders launchers unpacked into.
  std::vector<std::string> Unpacked() {
    std::vector<std::string> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(work_ + "/tmp", error))
      if (entry.path().filename().string().rfind("vistell-boot-", 0) == 0) folders.push_back(entry.path().string());
    return folders;
  }

  // Not a child of ours: gone once it ended and was reaped.
  static bool Gone(pid_t pid) {
    return WaitUntil([pid] { return kill(pid, 0) != 0 && errno == ESRCH; });
  }
};

// INT (kill -INT, timeout -s INT, a supervisor's stop), TERM and HUP (a
// closed terminal).
TEST_F(LauncherEndings, EveryEndingSignalEndsTheProgramAndTheLauncherAndTheUnpackedFolderGoes) {
  for (const bool withWindowManager : {false, true}) {
    ASSERT_NO_FATAL_FAILURE(Screen(withWindowManager));
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (withWindowManager ? ", with a window manager" : ", no window manager"));
      const pid_t program = Launch();
      ASSERT_GT(program, 0);
      ASSERT_EQ(1u, Unpacked().size());
      vistell_->Signal(sig);
      EXPECT_EQ(0, vistell_->WaitExit()) << "the launcher or its program did not end as a close ends it";
      EXPECT_TRUE(Gone(program)) << "the program runs on";
      EXPECT_TRUE(Unpacked().empty()) << "the unpacked folder stayed";
    }
  }
}

// No other local user can read them: neither command line (what ps shows
// everyone) holds them, nor the program's environment.
TEST_F(LauncherEndings, ThePasswordsReachTheProgramButNoCommandLine) {
  constexpr int kLockScreen = 32784, kUnlockScreen = 32785;
  ASSERT_NO_FATAL_FAILURE(Screen(false));
  const pid_t program = Launch();
  ASSERT_GT(program, 0);
  const std::string launcher = std::to_string(vistell_->Pid());
  const std::string shown = e2e::RunCommand("ps -ww -o pid=,args= -p " + launcher + "," + std::to_string(program));
  EXPECT_NE(std::string::npos, shown.find("/vistell")) << shown;
  for (const std::string& pid : {launcher, std::to_string(program)}) {
    SCOPED_TRACE(pid);
    for (const char* seen : {"/cmdline", "/environ"}) {
      const std::string bytes = ReadAll("/proc/" + pid + seen);
      EXPECT_FALSE(bytes.empty()) << seen;
      for (const char* secret : {"secret", "Key42"}) {
        EXPECT_EQ(std::string::npos, bytes.find(secret)) << seen << " holds " << secret;
        EXPECT_EQ(std::string::npos, shown.find(secret)) << "ps shows " << secret << ": " << shown;
      }
    }
  }
  // The unlock password came through: locked, the screen takes it back.
  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kLockScreen)));
  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kUnlockScreen)));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
  TypeAndEnter("Key42");
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
  EXPECT_EQ("none", vistell_->Ask("peek")) << "the unlock password was not the one kept";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// A killed launcher takes its program with it; the folder it could not
// remove goes when the next launcher starts.
TEST_F(LauncherEndings, AKilledLaunchersProgramEndsAndTheNextStartRemovesItsFolder) {
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "with a window manager" : "no window manager");
    ASSERT_NO_FATAL_FAILURE(Screen(withWindowManager));
    const pid_t program = Launch();
    ASSERT_GT(program, 0);
    const std::vector<std::string> left = Unpacked();
    ASSERT_EQ(1u, left.size());
    vistell_->Signal(SIGKILL);
    EXPECT_EQ(128 + SIGKILL, vistell_->WaitExit());
    EXPECT_TRUE(Gone(program)) << "the program runs on without its launcher";
    EXPECT_EQ(left, Unpacked());

    const pid_t next = Launch();
    ASSERT_GT(next, 0);
    const std::vector<std::string> now = Unpacked();
    EXPECT_EQ(1u, now.size());
    EXPECT_TRUE(std::find(now.begin(), now.end(), left.front()) == now.end()) << "the killed launcher's folder stayed";
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
    EXPECT_TRUE(Unpacked().empty());
  }
}

// The program records into its own folder, which goes with the launcher:
// a recording made during the run is found beside the launcher afterwards,
// a video of the run. Beside a launcher on a read-only disk it stays whole
// in a temporary folder, which one line of the launcher names.
TEST_F(LauncherEndings, ARecordingOfTheRunOutlivesTheLauncher) {
  constexpr int kStartRecording = 32798, kStopRecording = 32799;
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  // Starts the launcher with its folder read-only, its standard error kept.
  const std::string readOnly = work_ + "/read-only", said = work_ + "/launcher-said.txt";
  fs::create_directories(readOnly);
  std::ofstream(readOnly + "/vistell") << "#!/bin/sh\n"
                                       << "exec unshare -rm sh -c 'mount --bind \"$0\" \"$0\" && "
                                       << "mount -o remount,bind,ro \"$0\" || exit 77; exec \"$0/vistell\" 2>\"$1\"' '"
                                       << work_ << "/launch' '" << said << "'\n";
  ::chmod((readOnly + "/vistell").c_str(), 0700);
  ASSERT_NO_FATAL_FAILURE(Screen(false));
  for (const bool onReadOnly : {false, true}) {
    SCOPED_TRACE(onReadOnly ? "on a read-only disk" : "on a writable disk");
    ASSERT_GT(Launch(onReadOnly ? readOnly : ""), 0);
    const std::vector<std::string> unpacked = Unpacked();
    ASSERT_EQ(1u, unpacked.size());
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kStartRecording)));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("enabled 32799") == "enabled 1"; })) << "never recorded";
    // Two frames after the file's headers: the video has a length.
    std::set<uintmax_t> sizes;
    ASSERT_TRUE(WaitUntil([&] {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(unpacked.front() + "/RecordVideo", error))
        sizes.insert(fs::file_size(entry.path(), error));
      return sizes.size() >= 3;
    })) << "the recording does not grow";
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kStopRecording)));
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
    EXPECT_TRUE(Unpacked().empty()) << "the unpacked folder stayed";

    std::vector<std::string> videos, kept;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(work_ + "/tmp", error))
      if (entry.path().filename().string().rfind("vistell-recordings-", 0) == 0) kept.push_back(entry.path().string());
    const std::string found = onReadOnly ? (kept.size() == 1 ? kept.front() : "") : work_ + "/launch/RecordVideo";
    EXPECT_EQ(onReadOnly ? 1u : 0u, kept.size());
    for (const auto& entry : fs::directory_iterator(found, error)) videos.push_back(entry.path().string());
    ASSERT_EQ(1u, videos.size()) << "in " << found;
    EXPECT_EQ(".avi", fs::path(videos.front()).extension());
    std::string probed;
    EXPECT_GT(e2e::VideoSeconds(videos.front(), &probed), 0) << probed;
    if (onReadOnly) {
      const std::string text = ReadAll(said);
      EXPECT_NE(std::string::npos, text.find("Boot: cannot move the recordings to " + work_ +
                                             "/launch/RecordVideo: Read-only file system; they are kept in " + found +
                                             "\n"))
          << text;
    }
    platform::RemoveTree(found);
  }
}

// A launcher's program runs with the settings the launcher carries and
// records into its temporary folder, which goes with it: neither reaches the
// user's own settings. After two launcher runs they hold only what the user
// set, and a plain Vistell shows that, with its own record folder.
TEST_F(LauncherEndings, LauncherRunsLeaveTheUserOnlyWhatTheUserSet) {
  constexpr int kSettings = 32797;
  ASSERT_NO_FATAL_FAILURE(Screen(false));
  const auto saved = [this] {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(work_ + "/config", error))
      if (entry.path().filename() == "Vistell.env") return ReadAll(entry.path().string());
    return std::string("none");
  };
  const auto openSettings = [this] {
    EXPECT_EQ("ok", vistell_->Ask("command " + std::to_string(kSettings)));
    EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 501"; })) << vistell_->Ask("dialog");
  };

  // The first run sets nothing: it records beside its program, and keeps nothing.
  ASSERT_GT(Launch(), 0);
  openSettings();
  const std::vector<std::string> unpacked = Unpacked();
  ASSERT_EQ(1u, unpacked.size());
  EXPECT_EQ("field " + unpacked.front() + "/RecordVideo", vistell_->Ask("field 1009"));
  ASSERT_EQ("ok", vistell_->Ask("dismiss"));
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
  EXPECT_EQ("none", saved()) << "a run that set nothing kept something";

  // The second sets the refresh period with keys: that alone is kept, with
  // every other key as no file gives it.
  ASSERT_GT(Launch(), 0);
  openSettings();
  EXPECT_EQ("field 100", vistell_->Ask("field 1004")) << "the launcher's own settings";
  ASSERT_EQ("ok", vistell_->Ask("focus 1004"));
  ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a", "type --delay 20 250", "key Return"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
  EXPECT_EQ(
      "[Environment]\r\nSearchIP=0\r\nStaticIP=\r\nNetPort=12348\r\nLanguage=\r\nRefreshTimeSpan=250\r\n"
      "bAlarmRecord=0\r\nRecordPath=\r\nCommDelayTime=0\r\nbReconnect=0\r\nnReconnect=3\r\nHttpPort=80\r\n"
      "FileMakerPassword=90517306\r\n",
      saved());

  // A plain Vistell shows what the user set, and records beside itself.
  const std::string plain = e2e::PrivateProgramFolder(work_ + "/plain", "[Environment]\r\n");
  vistell_ = std::make_unique<e2e::VistellProcess>(
      work_, std::vector<std::string>{}, "", plain,
      std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
  ASSERT_EQ("ok", vistell_->Ask("dismiss"));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
  openSettings();
  EXPECT_EQ("field 250", vistell_->Ask("field 1004"));
  EXPECT_EQ("field " + plain + "/RecordVideo", vistell_->Ask("field 1009"));
  ASSERT_EQ("ok", vistell_->Ask("dismiss"));
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// The program runs in user and mount namespaces of its own, with a full disk,
// no inodes left and a read-only folder, each holding an earlier launcher, and
// a folder, /dev/null and a pipe at other paths: each keeps what was there,
// and a box names the path and the cause in the system's words.
class LauncherMaker : public e2e::RealWindowTest {
 protected:
  // The program folder whose "vistell" starts the program inside the
  // namespaces (it ends with 77 where they cannot be had).
  std::string ProgramInNamespaces() {
    const std::string folder = e2e::PrivateProgramFolder(
        work_,
        "[Environment]\r\nSearchIP=0\r\nStaticIP=127.0.0.1\r\nNetPort=" + std::to_string(sim_->Port()) +
            "\r\nLanguage=English\r\n",
        {}, "vistell.bin");
    for (const char* disk : {"full", "inodes", "readonly"}) fs::create_directories(work_ + "/disks/" + disk);
    const std::string script = folder + "/vistell";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "exec unshare -rm sh -c 'd=$0\n"
                          << "mount -t tmpfs -o size=64k none \"$d/full\" && echo earlier >\"$d/full/out.exe\" &&\n"
                          << "mount -t tmpfs -o nr_inodes=2 none \"$d/inodes\" && echo earlier >\"$d/inodes/out.exe\" &&\n"
                          << "mount -t tmpfs none \"$d/readonly\" && echo earlier >\"$d/readonly/out.exe\" &&\n"
                          << "mount -o remount,ro \"$d/readonly\" || exit 77\n"
                          << "exec \"$@\"' '" << work_ << "/disks' \"$(dirname \"$0\")/vistell.bin\" \"$@\"\n";
    ::chmod(script.c_str(), 0700);
    return folder;
  }

  // The screen, with the window manager when asked for, and no program yet.
  void Screen(bool withWindowManager) { NewScreen(1280, 800, withWindowManager); }

  // The program from that folder on the screen, the connection dialog put
  // away; false when it ended first with `status`.
  bool StartWithoutSession(const std::string& program, int* status) {
    vistell_ = std::make_unique<e2e::VistellProcess>(
        work_, std::vector<std::string>{}, "", program,
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
    if (!WaitUntil([&] { return vistell_->Ask("dialog", 1000) == "dialog 500"; }, 30000)) {
      *status = vistell_->WaitExit(1000);
      return false;
    }
    EXPECT_EQ("ok", vistell_->Ask("dismiss"));
    EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
    return true;
  }

  // The maker's dialog filled with keys as a user fills it (the connection
  // password "secret", the unlock password "abc123") and the output path
  // typed: the box that answers, "" when none came.
  std::string MakeWithKeys(const std::string& output) {
    EXPECT_EQ("ok", vistell_->Ask("command 32786"));
    EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 140"; })) << vistell_->Ask("dialog");
    // The fields in their tab order, each typed over; the search button
    // and the unlock box are passed over.
    KeysToTheDialog({"key ctrl+a", "type --delay 20 '127.0.0.1'", "key Tab", "key ctrl+a",
                     "type --delay 20 '" + std::to_string(sim_->Port()) + "'", "key Tab", "key ctrl+a",
                     "type --delay 20 secret", "key Tab Tab Tab", "key ctrl+a", "type --delay 20 abc123", "key Tab",
                     "key ctrl+a"});
    TypeAndEnter(output);
    std::string box;
    // Making the launcher packs the program folder, a hundred megabytes
    // in a sanitizer build, before the write can fail.
    EXPECT_TRUE(WaitUntil(
        [&] {
          box = vistell_->Ask("peek");
          return box.rfind("box ", 0) == 0;
        },
        180000))
        << "no box: " << vistell_->Ask("dialog");
    KeysToTheDialog({"key Return"});
    EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask("peek") == "none"; })) << "the box stayed";
    return box;
  }
};

TEST_F(LauncherMaker, AFileItCannotWriteIsKeptAndABoxNamesTheCause) {
  ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_launcher_maker"));
  fs::create_directories(work_ + "/folder.exe/inside");
  fs::create_symlink("/dev/null", work_ + "/null.exe");
  ASSERT_EQ(0, ::mkfifo((work_ + "/pipe").c_str(), 0600));
  fs::create_symlink(work_ + "/pipe", work_ + "/fifo.exe");
  const std::string program = ProgramInNamespaces();
  // What stands at each path afterwards, as the program sees it.
  const auto kept = [this](const std::string& path) {
    const std::string seen = "/proc/" + std::to_string(vistell_->Pid()) + "/root" + path;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(seen, error);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(seen, error).string();
    if (fs::is_directory(status)) return std::string(fs::exists(seen + "/inside") ? "the folder" : "an empty folder");
    return ReadAll(seen);
  };
  const struct {
    const char* what;
    std::string path;
    const char* cause;  // strerror's words, or what stands there
    std::string before;
  } cases[] = {
      {"a full disk", work_ + "/disks/full/out.exe", "No space left on device", "earlier\n"},
      {"no inodes left", work_ + "/disks/inodes/out.exe", "No space left on device", "earlier\n"},
      {"a read-only folder", work_ + "/disks/readonly/out.exe", "Read-only file system", "earlier\n"},
      {"a folder at the path", work_ + "/folder.exe", "Is a directory", "the folder"},
      {"a link to /dev/null", work_ + "/null.exe", "a device is there, not a file", "link to /dev/null"},
      {"a link to a pipe", work_ + "/fifo.exe", "a named pipe is there, not a file", "link to " + work_ + "/pipe"},
  };
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "with a window manager" : "no window manager");
    ASSERT_NO_FATAL_FAILURE(Screen(withWindowManager));
    int status = 0;
    if (!StartWithoutSession(program, &status)) {
      if (status == 77) GTEST_SKIP() << "no private mount namespace here: not tested";
      FAIL() << "the connection dialog did not open: " << vistell_->Ask("dialog");
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(c.before, kept(c.path)) << "the test's own files are not in place";
      EXPECT_EQ("box The executable file could not be written to " + c.path + ": " + c.cause, MakeWithKeys(c.path));
      EXPECT_EQ(c.before, kept(c.path)) << "what stood there was not kept";
    }
    // Nothing half-written is left beside them.
    for (const char* disk : {"full", "inodes", "readonly"}) {
      std::vector<std::string> names;
      for (const auto& entry :
           fs::directory_iterator("/proc/" + std::to_string(vistell_->Pid()) + "/root" + work_ + "/disks/" + disk))
        names.push_back(entry.path().filename().string());
      EXPECT_EQ(std::vector<std::string>{"out.exe"}, names) << disk;
    }
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

// Whether a user other than this one (nobody) can open the file for
// reading, whatever the folders above it allow (the file is reopened
// through a descriptor this process holds); none when this process cannot
// act as another user (inside a user namespace that maps no other).
std::optional<bool> AnotherUserReads(const std::string& path) {
  const int file = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  const std::string reopened = "/proc/self/fd/" + std::to_string(file);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(::open(reopened.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(file);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// The launcher holds the connection password and the unlock password: made
// under any umask, also over an earlier file open to others, it is its
// maker's alone (0700), and no other user reads it.
TEST_F(LauncherMaker, ALauncherIsItsMakersAloneWhateverTheUmask) {
  ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_launcher_private"));
  std::ofstream(work_ + "/open.txt") << "x";
  ASSERT_EQ(0, ::chmod((work_ + "/open.txt").c_str(), 0644));
  const std::optional<bool> probe = AnotherUserReads(work_ + "/open.txt");
  ASSERT_TRUE(probe.value_or(true)) << "another user reads nothing at all: the check below would prove nothing";
  const std::string program = e2e::ProgramFolderFor(work_, sim_->Port());
  const struct {
    mode_t umask;
    mode_t earlier;  // 0: no earlier file
    const char* name;
  } cases[] = {{077, 0, "a.run"}, {022, 0, "b.run"}, {022, 0600, "c.run"}, {022, 0755, "d.run"}};
  ASSERT_NO_FATAL_FAILURE(Screen(false));
  std::optional<mode_t> running;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", umask " + std::to_string(c.umask) + ", earlier " + std::to_string(c.earlier));
    if (running != c.umask) {
      if (vistell_) {
        EXPECT_EQ("ok", vistell_->Ask("close"));
        EXPECT_EQ(0, vistell_->WaitExit());
      }
      // The program takes the umask it starts with.
      const mode_t before = ::umask(c.umask);
      int status = 0;
      const bool started = StartWithoutSession(program, &status);
      ::umask(before);
      ASSERT_TRUE(started) << "the connection dialog did not open: " << status;
      running = c.umask;
    }
    const std::string output = work_ + "/" + c.name;
    if (c.earlier != 0) {
      std::ofstream(output) << "earlier";
      ASSERT_EQ(0, ::chmod(output.c_str(), c.earlier));
    }
    EXPECT_EQ("box The executable file is done", MakeWithKeys(output));
    struct stat st {};
    ASSERT_EQ(0, ::stat(output.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_EQ(::geteuid(), st.st_uid);
    CExtractor reader;
    ASSERT_EQ(kArchiveDone, reader.ReadDirectory(output));
    EXPECT_NE(std::string::npos, reader.parameters().find(" secret -labc123")) << "it holds the passwords";
    if (probe) {
      EXPECT_EQ(false, AnotherUserReads(output)) << "another user reads the passwords";
    }
  }
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
  if (!probe) GTEST_SKIP() << "this process cannot act as another user: the modes alone were checked";
}

// A file the launcher carries missing from the program's folder is named in
// the box, not the output file, which is not written. (Every such file is
// tried in the dialog's own tests; here the first, a bezel picture, the
// settings, the language file and the last.)
TEST_F(LauncherMaker, AMissingFileTheLauncherCarriesIsNamed) {
  ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_launcher_missing"));
  const std::string program = e2e::ProgramFolderFor(work_, sim_->Port());
  ASSERT_NO_FATAL_FAILURE(Screen(true));
  int status = 0;
  ASSERT_TRUE(StartWithoutSession(program, &status)) << "the connection dialog did not open: " << status;
  const std::string output = work_ + "/out.run";
  for (const std::string missing : {"Boot.bin", "QMX-AE46.BMP", "SysMsg.bin", "Vistell.env", "Language/English.lng"}) {
    SCOPED_TRACE(missing);
    // The language file goes with its folder (a link to the build's own).
    const std::string moved = program + "/" + missing.substr(0, missing.find('/'));
    fs::rename(moved, moved + ".away");
    EXPECT_EQ("box The executable file could not be written to " + output + ": " + program + "/" + missing +
                  ": No such file or directory",
              MakeWithKeys(output));
    fs::rename(moved + ".away", moved);
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

}  // namespace

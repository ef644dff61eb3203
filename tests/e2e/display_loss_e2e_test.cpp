// The display going away under a running program, as when an X server dies
// or a remote desktop or VNC session closes: the test's own X server (Xvfb)
// is killed while Vistell draws a live panel, records it, or uploads a
// project from a slow panel, and while Reflasher sends firmware to a fake
// panel. Each program ends as one that lost its display, never as a crash.
// And ending Vistell while it uploads from a slow panel is prompt, a closed
// window included, which ends it without calling the upload failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/core/message_box.h"
#include "vistell/link/rpc_packet.h"
#ifdef E2E_WITH_REFLASHER
#include "reflasher/gui/testing/fake_panel_server.h"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::RunCommand;
using e2e::VistellProcess;
using e2e::WaitUntil;
using platform::VirtualScreen;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A folder only this user may enter (the program's runtime folder must be).
std::string PrivateFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The program's folder with its data and these settings, where "vistell"
// starts the real program beside them with its standard error in
// `stderrFile`.
std::string ProgramFolder(const std::string& work, const std::string& settings, const std::string& stderrFile) {
  const std::string folder = e2e::PrivateProgramFolder(work, settings, {}, "vistell.bin");
  const std::string script = folder + "/vistell";
  std::ofstream(script) << "#!/bin/sh\nexec \"$(dirname \"$0\")/vistell.bin\" \"$@\" 2>'" << stderrFile << "'\n";
  ::chmod(script.c_str(), 0700);
  return folder;
}

// The settings file the program saved for this user, "" when none.
std::string SavedSettings(const std::string& work) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/config", error))
    if (entry.path().filename() == "Vistell.env") return ReadWhole(entry.path());
  return "";
}

// What the program was doing when its display went away.
enum class Stage { kDrawing, kRecording, kUpload };

const char* NameOf(Stage stage) {
  switch (stage) {
    case Stage::kDrawing: return "drawing";
    case Stage::kRecording: return "recording";
    case Stage::kUpload: return "upload";
  }
  return "";
}

class DisplayLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = platform::InstalledProgram("Xvfb");
    xdotool_ = platform::InstalledProgram("xdotool");
    if (xvfb_.empty() || xdotool_.empty())
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps installs them)";
    work_ = platform::MakePrivateTempFolder("vistell_display_loss");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override {
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  // xdotool on a display: waits (at most 20 s) until a shown window's title
  // matches `title`; its id, "" when none came.
  std::string WaitForWindow(const std::string& display, const std::string& title) {
    const std::string id = RunCommand("DISPLAY=" + display + " timeout 20 " + xdotool_ +
                                      " search --sync --onlyvisible --name '" + title + "' 2>/dev/null | head -1");
    return id.substr(0, id.find('\n'));
  }

  // Vistell on a display of its own, connected to `sim`, is brought to the
  // stage; then the display goes (the server killed by `signal`). It must
  // end as one that lost its display. Returns how long it took to end.
  long long LoseDisplayOnce(Stage stage, panelsim::PanelSim& sim, int signal, const std::string& work);

  // `count` display losses at the stage, alternately by SIGTERM and SIGKILL
  // of the server.
  void LoseDisplayAt(Stage stage, int count);

  std::string xvfb_, xdotool_, work_;
};

long long DisplayLoss::LoseDisplayOnce(Stage stage, panelsim::PanelSim& sim, int signal, const std::string& work) {
  PrivateFolder(work);
  const std::string videos = work + "/videos";
  fs::create_directories(videos);
  const std::string errors = work + "/stderr.txt";
  const std::string program = ProgramFolder(
      work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\nnReconnect=7\r\n", errors);

  VirtualScreen screen(1024, 768);
  if (screen.Display().empty()) {
    ADD_FAILURE() << "Xvfb did not start";
    return -1;
  }
  // -Refresh is applied once the session runs: the saved file must show it.
  VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim.Port()), "secret", "-Refresh", "120"}, "", program,
                         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen.Display(), e2e::AsanOptionsForX()});
  std::string video;
  if (stage == Stage::kUpload) {
    const size_t pieces = sim.CountOf(kCmdProjectPiece);
    if (!WaitUntil([&] { return sim.CountOf(kCmdProjectPiece) > pieces; }, 30000, 10) ||
        WaitForWindow(screen.Display(), "^Uploading").empty()) {
      ADD_FAILURE() << "the upload did not begin: " << ReadWhole(errors);
      return -1;
    }
  } else {
    if (!WaitUntil([&] { return vistell.SessionOpen(); }, 30000) ||
        WaitForWindow(screen.Display(), "^Vistell-").empty()) {
      ADD_FAILURE() << "no session on the screen: " << ReadWhole(errors);
      return -1;
    }
    // Frames keep coming.
    const auto frames = [&vistell] {
      std::istringstream status(vistell.Ask("status"));
      std::string word;
      long long n = -1;
      status >> word >> word >> word >> n;
      return n;
    };
    const long long first = frames();
    if (!WaitUntil([&] { return frames() > first + 2; })) {
      ADD_FAILURE() << "no frames drawn";
      return -1;
    }
    if (stage == Stage::kRecording) {
      if (vistell.Ask("command 32798") != "ok") ADD_FAILURE() << "the record command was not taken";
      // Two frames a second go to the file as they are taken: once it has
      // grown three times since it was found, a frame is whole in it.
      uintmax_t last = 0;
      int grown = 0;
      const bool recorded = WaitUntil([&] {
        for (const auto& entry : fs::directory_iterator(videos)) video = entry.path().string();
        std::error_code error;
        const uintmax_t size = video.empty() ? 0 : fs::file_size(video, error);
        if (!error && size > last) ++grown, last = size;
        return grown >= 3;
      });
      if (!recorded) {
        ADD_FAILURE() << "nothing recorded";
        return -1;
      }
    }
  }
  const size_t notices = sim.CountOf(kCmdCloseNotice);

  const auto lost = std::chrono::steady_clock::now();
  screen.Kill(signal);
  const int status = vistell.WaitExit(20000);
  const long long ms = MsSince(lost);
  EXPECT_GE(status, 0) << "still running";
  EXPECT_NE(0, status) << "a lost display is a failure";
  EXPECT_LT(status, 128) << "ended by a signal";

  const std::vector<std::string> lines = Lines(ReadWhole(errors));
  const std::string expected =
      "vistell: lost the display the window was on (the connection to the X server at " + screen.Display() + " broke)";
  EXPECT_EQ(std::vector<std::string>{expected}, lines) << "standard error: one line";

  const std::string saved = SavedSettings(work);
  EXPECT_NE(std::string::npos, saved.find("\r\nnReconnect=7\r\n")) << "settings not saved: " << saved;
  if (stage == Stage::kUpload) {
    std::string left;
    for (const auto& entry : fs::directory_iterator(work + "/tmp"))
      if (entry.path().filename().string().rfind("vistell-upload-", 0) == 0) left += entry.path().string() + " ";
    EXPECT_EQ("", left) << "the upload's folder is left";
  } else {
    EXPECT_NE(std::string::npos, saved.find("\r\nRefreshTimeSpan=120\r\n")) << saved;
    // The panel answers at once: it hears that the link closes.
    EXPECT_GT(sim.CountOf(kCmdCloseNotice), notices) << "the link closed without its notice";
  }
  if (!video.empty()) {
    std::string said;
    EXPECT_GT(e2e::VideoSeconds(video, &said), 0) << "ffprobe: " << said;
  }
  return ms;
}

void DisplayLoss::LoseDisplayAt(Stage stage, int count) {
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim));
  // The demo's displays and meters move: the Drawing thread always has a
  // frame to draw with the project's fonts.
  sim->StartAnimation(100);
  // Each piece of the project comes 1.5 s late: the display goes while the
  // upload waits for one.
  if (stage == Stage::kUpload) sim->SetFault(panelsim::Fault::kLateReply, kCmdProjectPiece, -1, 1500);
  std::string figures;
  for (int i = 0; i < count; ++i) {
    const int signal = i % 2 == 0 ? SIGTERM : SIGKILL;
    SCOPED_TRACE(std::string(NameOf(stage)) + " #" + std::to_string(i) + (signal == SIGTERM ? " (SIGTERM)" : " (SIGKILL)"));
    figures += " " + std::to_string(LoseDisplayOnce(stage, *sim, signal, work_ + "/" + std::to_string(i)));
  }
  std::printf("display lost during %s: ended after (ms)%s\n", NameOf(stage), figures.c_str());
  sim->Stop();
}

TEST_F(DisplayLoss, WhileDrawingALivePanel) { LoseDisplayAt(Stage::kDrawing, 7); }

TEST_F(DisplayLoss, WhileRecordingTheVideoStaysReadable) { LoseDisplayAt(Stage::kRecording, 7); }

TEST_F(DisplayLoss, WhileUploadingFromASlowPanel) { LoseDisplayAt(Stage::kUpload, 6); }

// ---- ending during the upload ----

// Every piece of the project comes 1.5 s late, and so would the answer to
// the close notice: an ending that waits for either takes over 3 s.
class EndDuringUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_upload_end");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim_));
    sim_->SetFault(panelsim::Fault::kLateReply, 0, -1, 1500);
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }
  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

// How an ending is asked for while the upload waits for a piece.
struct UploadEnding {
  const char* name;
  bool dialogs;         // connected through the dialogs, not the command line
  int signal;           // 0: the control command
  const char* command;  // "close" (the window's close) or "command 32773" (Exit)
  int status;
};
constexpr UploadEnding kUploadEndings[] = {
    // A connection of the command line that did not happen ends with 1.
    {"command line, SIGTERM", false, SIGTERM, nullptr, 1},
    {"command line, window close", false, 0, "close", 1},
    {"dialogs, window close", true, 0, "close", 0},
    {"dialogs, Exit", true, 0, "command 32773", 0},
};
// Every ending takes under 2 s, also during the upload; a sanitizer build's
// own exit is part of it.
constexpr long long kUploadEndMs = 2000;

TEST_F(EndDuringUpload, EachEndingIsPromptAndShowsNoFailure) {
  for (const UploadEnding& ending : kUploadEndings) {
    SCOPED_TRACE(ending.name);
    const std::string work = PrivateFolder(work_ + "/" + std::to_string(&ending - kUploadEndings));
    const std::string errors = work + "/stderr.txt";
    const std::string program = ProgramFolder(
        work,
        "[Environment]\r\nSearchIP=0\r\nStaticIP=127.0.0.1\r\nNetPort=" + std::to_string(sim_->Port()) +
            "\r\nLanguage=English\r\n",
        errors);
    std::vector<std::string> args;
    if (!ending.dialogs) args = {"127.0.0.1", std::to_string(sim_->Port()), "secret"};
    VistellProcess vistell(work, args, "", program);
    const size_t pieces = sim_->CountOf(kCmdProjectPiece);
    if (ending.dialogs) {
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
      ASSERT_EQ("ok", vistell.Ask("press 1"));
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 132"; })) << vistell.Ask("dialog");
      ASSERT_EQ("ok", vistell.Ask("type secret"));
      ASSERT_EQ("ok", vistell.Ask("press 1"));
    }
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdProjectPiece) > pieces; }, 30000, 10));

    const auto start = std::chrono::steady_clock::now();
    if (ending.signal != 0)
      vistell.Signal(ending.signal);
    else
      ASSERT_EQ("ok", vistell.Ask(ending.command));
    // No box tells of a failed upload (nor of anything else) on the way out.
    std::string box;
    int status = -1;
    WaitUntil(
        [&] {
          status = vistell.WaitExit(0);
          if (status >= 0) return true;
          const std::string peek = vistell.Ask("peek", 500);
          if (peek.rfind("box ", 0) == 0) box = peek;
          return false;
        },
        10000, 20);
    const long long ms = MsSince(start);
    std::printf("%s: ended %lld ms after it was asked to\n", ending.name, ms);
    ASSERT_GE(status, 0) << "still running " << box;
    EXPECT_EQ("", box);
    EXPECT_LT(ms, kUploadEndMs);
    EXPECT_EQ(ending.status, status);
    EXPECT_EQ("", ReadWhole(errors));
  }
}

// ---- Reflasher ----

#ifdef E2E_WITH_REFLASHER
using e2e::ClickInDialogUnits;

// Reflasher sends firmware to a fake panel that holds back its answer to a
// block; the display goes meanwhile. Nobody can see the box of the broken
// link then: its message goes to standard error, before the line that says
// why, and the program ends with a failure, its files removed.
TEST_F(DisplayLoss, ReflasherTellsOfTheBrokenLinkOfAnUpdateUnderWay) {
  const std::string program = work_ + "/program", temp = PrivateFolder(work_ + "/tmp");
  const std::string runtime = PrivateFolder(work_ + "/run");
  if (!e2e::ReflasherFolder(program, 256 * 1024)) GTEST_SKIP() << "no reflasher or fwpack";

  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\nBattery(%): 100 (0)\r\n";
  // The answer to the third block waits: the update is half sent.
  config.lateBlock = 2;
  config.lateMs = 60000;
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start(0));

  VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen.Display(), "TMPDIR=" + temp,
                                  "XDG_RUNTIME_DIR=" + runtime, e2e::AsanOptionsForX()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("PATH=", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string errors = work_ + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string path = program + "/reflasher";
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()));
  posix_spawn_file_actions_destroy(&actions);
  struct EndIt {
    pid_t pid;
    ~EndIt() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } endIt{pid};

  // Update, then the fake panel's address and port, then Start.
  const std::string main = WaitForWindow(screen.Display(), "^Reflasher v");
  ASSERT_FALSE(main.empty()) << ReadWhole(errors);
  ClickInDialogUnits(xdotool_, screen.Display(), main, 300, 156, 39, 136);
  const std::string destination = WaitForWindow(screen.Display(), "^Destination$");
  ASSERT_FALSE(destination.empty());
  ClickInDialogUnits(xdotool_, screen.Display(), destination, 288, 178, 56, 15);
  RunCommand("DISPLAY=" + screen.Display() + " " + xdotool_ + " type 127.0.0.1");
  ClickInDialogUnits(xdotool_, screen.Display(), destination, 288, 178, 162, 15);
  RunCommand("DISPLAY=" + screen.Display() + " " + xdotool_ + " key ctrl+a type " + std::to_string(panel.Port()));
  ClickInDialogUnits(xdotool_, screen.Display(), destination, 288, 178, 199, 164);
  // The information session, then the update: its third block came.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<FakePanelLog> logs = panel.Logs();
    return logs.size() >= 2 && logs[1].blockLengths.size() >= 3;
  })) << "the update did not begin: " << ReadWhole(errors);

  screen.Kill(SIGKILL);
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000)) << "still running";
  endIt.pid = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_EQ((std::vector<std::string>{"Reflasher: Ethernet Disconnect !!",
                                      "reflasher: lost the display the window was on (the connection to the X server "
                                      "at " + screen.Display() + " broke)"}),
            Lines(ReadWhole(errors)));
  std::string left;
  for (const auto& entry : fs::directory_iterator(temp)) left += entry.path().filename().string() + " ";
  EXPECT_EQ("", left) << "the program's files are left";
  const std::vector<FakePanelLog> logs = panel.Logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_FALSE(logs[1].finished);
  panel.Stop();
}
#endif

}  // namespace

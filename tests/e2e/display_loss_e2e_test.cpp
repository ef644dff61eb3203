// The display going away under a running program, as when an X server dies
// or a remote desktop closes: each program ends as one that lost its
// display, never as a crash. Other programs ending Vistell, and ending it
// while it uploads from a slow panel, are prompt too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/end_watch.h"
#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/display_socket.h"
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

// "vistell" in it starts the real program, its standard error in `stderrFile`.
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

  // Returns how long Vistell took to end once its display went at `stage`.
  long long LoseDisplayOnce(Stage stage, panelsim::PanelSim& sim, int signal, const std::string& work);

  // `count` display losses at the stage, by SIGTERM and SIGKILL in turn.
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
    const long long first = vistell.FramesShown();
    if (!WaitUntil([&] { return vistell.FramesShown() > first + 2; })) {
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
  // Another Vistell with the same process id, in another PID namespace
  // sharing the temporary folder, uploads too: its folder, held by its
  // lock, is not this one's to remove.
  const std::string twin = work + "/tmp/vistell-upload-" + std::to_string(vistell.Pid()) + "-twin00";
  fs::create_directories(twin);
  const int twinHold = open((twin + "/.held").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_EQ(0, flock(twinHold, LOCK_EX | LOCK_NB));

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
      if (entry.path().filename().string().rfind("vistell-upload-", 0) == 0 && entry.path() != twin)
        left += entry.path().string() + " ";
    EXPECT_EQ("", left) << "the upload's folder is left";
  } else {
    EXPECT_NE(std::string::npos, saved.find("\r\nRefreshTimeSpan=120\r\n")) << saved;
    // The panel answers at once: it hears that the link closes.
    EXPECT_GT(sim.CountOf(kCmdCloseNotice), notices) << "the link closed without its notice";
  }
  EXPECT_TRUE(fs::exists(twin + "/.held")) << "the folder another process holds was removed";
  close(twinHold);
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
  // Each piece comes 1.5 s late: the display goes while the upload waits.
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

// ---- the display lost during the start-up ----

// The lines a display that goes during the start-up may end with: found
// missing by the program's own check (Vistell adds how to run without one),
// or lost once the toolkit had it.
bool IsDisplayLine(const std::string& line, const std::string& program, const std::string& display) {
  const std::string hint = program == "vistell" ? "; QT_QPA_PLATFORM=offscreen draws it off screen" : "";
  // A server gone before the program had a window is a display it never
  // had, whichever step of the connection it broke.
  return line == program + ": no display to show the window on (no X server answers at " + display + ")" + hint ||
         (line.rfind(program + ": no display to show the window on (the connection to the X server at " + display +
                         " failed", 0) == 0 &&
          line.size() >= hint.size() + 1 && line.compare(line.size() - hint.size() - 1, std::string::npos, ")" + hint) == 0) ||
         line == program + ": lost the display the window was on (the connection to the X server at " + display +
                     " broke)";
}

// What a run of a start-up does once its display was killed: waits for the
// program's end and says what was wrong with it ("" when nothing was).
using StartUpEnd = std::function<std::string()>;

// `runs` start-ups, `atOnce` at a time so they stay within a minute, each on
// an X server of its own killed at moments spread evenly over `spreadMs` from
// the start, alternately by SIGKILL and SIGTERM.
void LoseDisplaysDuringStartUps(int runs, int atOnce, long long spreadMs,
                                const std::function<StartUpEnd(int run, const std::string& display)>& start) {
  std::vector<std::string> results(runs);
  const auto delayOf = [&](int i) { return static_cast<int>(i * spreadMs / (runs - 1)); };
  const auto run = [&](int i) {
    // Until the program ended, no other server takes the number.
    const platform::ReservedDisplay reserved;
    VirtualScreen screen(1024, 768, &reserved);
    if (reserved.Name().empty() || screen.Display() != reserved.Name()) {
      results[i] = "Xvfb did not start";
      return;
    }
    const StartUpEnd ended = start(i, screen.Display());
    std::this_thread::sleep_for(std::chrono::milliseconds(delayOf(i)));
    screen.Kill(i % 2 == 0 ? SIGKILL : SIGTERM);
    results[i] = ended();
  };
  std::vector<std::thread> threads;
  for (int first = 0; first < atOnce; ++first)
    threads.emplace_back([&, first] {
      for (int i = first; i < runs; i += atOnce) run(i);
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < runs; ++i) EXPECT_EQ("", results[i]) << "killed after " << delayOf(i) << " ms";
}

// Killed at twenty moments up to the connection dialog shown (at most 0.5 s
// measured here), whichever step it was at: one line and status 1, never a
// crash report, and a settings file it saved is whole.
TEST_F(DisplayLoss, DuringTheStartUpEndsInOneLine) {
  constexpr int kRuns = 20, kAtOnce = 4;
  const std::string settings = "[Environment]\r\nLanguage=English\r\nnReconnect=7\r\n";
  const auto onScreen = [&](const std::string& display) {
    return std::vector<std::string>{"QT_QPA_PLATFORM=xcb", e2e::AsanOptionsForX(), "DISPLAY=" + display};
  };
  long long startUpMs = 0;
  {
    const std::string work = PrivateFolder(work_ + "/measure");
    VirtualScreen screen(1024, 768);
    ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
    const auto start = std::chrono::steady_clock::now();
    VistellProcess vistell(work, {}, "", ProgramFolder(work, settings, work + "/stderr.txt"),
                           onScreen(screen.Display()));
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog", 500) == "dialog 500"; }, 30000, 5));
    startUpMs = std::min<long long>(MsSince(start), 500);
  }
  // A script being written while another run starts its program could not be
  // started itself ("text file busy").
  std::vector<std::string> works, programs;
  for (int i = 0; i < kRuns; ++i) {
    works.push_back(PrivateFolder(work_ + "/" + std::to_string(i)));
    programs.push_back(ProgramFolder(works[i], settings, works[i] + "/stderr.txt"));
  }
  LoseDisplaysDuringStartUps(kRuns, kAtOnce, startUpMs, [&](int i, const std::string& display) -> StartUpEnd {
    auto vistell = std::make_shared<VistellProcess>(works[i], std::vector<std::string>{}, "", programs[i],
                                                    onScreen(display));
    return [vistell, work = works[i], display] {
      const int status = vistell->WaitExit(20000);
      const std::string errors = ReadWhole(work + "/stderr.txt");
      const std::vector<std::string> lines = Lines(errors);
      const std::string saved = SavedSettings(work);
      std::string result;
      if (status != 1) result += "status " + std::to_string(status) + "; ";
      if (lines.size() != 1 || !IsDisplayLine(lines[0], "vistell", display))
        result += "standard error: " + errors + "; ";
      if (!saved.empty() && saved.find("\r\nnReconnect=7\r\n") == std::string::npos)
        result += "settings not whole: " + saved;
      return result;
    };
  });
  std::printf("start-up to the connection dialog: %lld ms\n", startUpMs);
}

// The program has no settings of its own yet and must not save the empty
// ones of its start over the user's. The display is a socket of the test's
// that answers the check's connection and closes.
TEST_F(DisplayLoss, BeforeTheSettingsAreReadNoneAreSaved) {
  const platform::ReservedDisplay reserved;
  ASSERT_NE("", reserved.Name()) << "no display number could be reserved";
  // Where the check and the toolkit look first; no file has that name.
  const int listener = e2e::ListenAsDisplay(reserved.Name());
  ASSERT_GE(listener, 0) << std::strerror(errno);

  const std::string work = PrivateFolder(work_ + "/run");
  const std::string errors = work + "/stderr.txt";
  const std::string program = ProgramFolder(work, "[Environment]\r\nLanguage=English\r\nnReconnect=7\r\n", errors);
  VistellProcess vistell(work, {}, "", program,
                         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + reserved.Name(), e2e::AsanOptionsForX()});
  pollfd check{listener, POLLIN, 0};
  const bool checked = poll(&check, 1, 30000) == 1;
  // The check asks whether an X server answers the opening of a connection:
  // this one does, with a refusal (Failed, no reason, protocol 11.0), and is
  // gone before the toolkit comes.
  const int opened = checked ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  ASSERT_TRUE(checked) << "the program never looked for its display";
  ASSERT_GE(opened, 0) << std::strerror(errno);
  pollfd asked{opened, POLLIN, 0};
  char opening[12];
  ASSERT_EQ(1, poll(&asked, 1, 20000)) << "the check never opened a connection";
  EXPECT_EQ(12, recv(opened, opening, sizeof opening, MSG_WAITALL));
  const unsigned char refusal[8] = {0, 0, 11, 0, 0, 0, 0, 0};
  EXPECT_EQ(8, send(opened, refusal, sizeof refusal, MSG_NOSIGNAL));
  close(opened);

  EXPECT_EQ(1, vistell.WaitExit(20000));
  // It never had a window: its start failed.
  EXPECT_EQ(std::vector<std::string>{"vistell: no display to show the window on (the connection to the X server at " +
                                     reserved.Name() + " failed); QT_QPA_PLATFORM=offscreen draws it off screen"},
            Lines(ReadWhole(errors)));
  EXPECT_EQ("", SavedSettings(work)) << "settings saved before they were read";
}

// ---- other programs ending Vistell ----

// xdotool windowclose, as a desktop's "kill window" does, with and without a
// window manager: the program ends as a close of its window ends it.
TEST_F(DisplayLoss, AMainWindowDestroyedByAnotherProgramEndsTheProgram) {
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim));
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "with a window manager" : "without a window manager");
    if (withWindowManager && platform::InstalledProgram("openbox").empty()) continue;
    const std::string work = PrivateFolder(work_ + (withWindowManager ? "/managed" : "/bare"));
    const std::string errors = work + "/stderr.txt";
    const std::string program = ProgramFolder(work, "[Environment]\r\nLanguage=English\r\nnReconnect=7\r\n", errors);
    VirtualScreen screen(1024, 768);
    ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
    std::unique_ptr<platform::WindowManager> windowManager;
    if (withWindowManager) {
      fs::create_directories(work + "/wm");
      windowManager = std::make_unique<platform::WindowManager>(screen.Display(), work + "/wm");
      ASSERT_TRUE(windowManager->Started()) << "the window manager did not start";
    }
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim->Port()), "secret", "-Refresh", "120"}, "", program,
                           {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen.Display(), e2e::AsanOptionsForX()});
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }, 30000)) << ReadWhole(errors);
    const std::string window = WaitForWindow(screen.Display(), "^Vistell-");
    ASSERT_NE("", window) << "no window shown";
    const size_t notices = sim->CountOf(kCmdCloseNotice);

    platform::Xdo(screen.Display(), "windowclose " + window);
    EXPECT_EQ(0, vistell.WaitExit(20000)) << "a close ends the session with status 0";
    EXPECT_EQ("", ReadWhole(errors));
    EXPECT_NE(std::string::npos, SavedSettings(work).find("\r\nRefreshTimeSpan=120\r\n")) << SavedSettings(work);
    EXPECT_GT(sim->CountOf(kCmdCloseNotice), notices) << "the link closed without its notice";
  }
  sim->Stop();
}

// Its first static object has set its crash handler, the first thing the test
// can see: it ends as the signal asks, settings saved. Its status is 0, or the
// signal's when a loaded machine's start-up outlasted the ending's bound.
TEST(EndSignal, FromTheFirstMomentEndsTheProgramInItsOwnWay) {
  const std::string base = platform::MakePrivateTempFolder("vistell_first_signal");
  ASSERT_FALSE(base.empty());
  // SigCgt of /proc/PID/status: a bit for each signal the process catches.
  const auto catches = [](pid_t pid, std::initializer_list<int> signals) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
      for (int signal : signals)
        if ((mask & (1ULL << (signal - 1))) == 0) return false;
      return true;
    }
    return false;
  };
  const struct {
    int signal;
    const char* name;
  } endings[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGTERM, "SIGTERM"}};
  int n = 0;
  for (const auto& ending : endings) {
    SCOPED_TRACE(std::string(ending.name) + " #" + std::to_string(n));
    const std::string work = PrivateFolder(base + "/" + std::to_string(n++));
    const std::string errors = work + "/stderr.txt";
    const std::string program = ProgramFolder(work, "[Environment]\r\nLanguage=English\r\nnReconnect=7\r\n", errors);
    VistellProcess vistell(work, {}, "", program);
    const std::string binary = fs::canonical(program + "/vistell.bin").string();
    // The wrapper script has become the program; the crash handler (SIGILL
    // and SIGABRT, which nothing else here catches) is set.
    const bool running = WaitUntil(
        [&] {
          std::error_code error;
          return fs::read_symlink("/proc/" + std::to_string(vistell.Pid()) + "/exe", error) == binary &&
                 catches(vistell.Pid(), {SIGILL, SIGABRT});
        },
        20000, 0);
    ASSERT_TRUE(running) << "the program did not start";
    const auto signalled = std::chrono::steady_clock::now();
    vistell.Signal(ending.signal);
    const int status = vistell.WaitExit(30000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
    if (status != 128 + ending.signal || tookMs < platform::kEndBoundMs) {
      EXPECT_EQ(0, status) << "ended " << tookMs << " ms after the signal";
    }
    EXPECT_EQ("", ReadWhole(errors));
    EXPECT_NE(std::string::npos, SavedSettings(work).find("\r\nnReconnect=7\r\n")) << "settings not saved";
  }
  platform::RemoveTree(base);
}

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
// A sanitizer build's own exit is part of it; an ending that waited for the
// upload's reply to time out (5 s) would not make it.
constexpr long long kUploadEndMs = 4000;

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

    const e2e::OwnStopwatch watch(vistell);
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
        60000, 20);
    // By the program's own time: what a busy machine adds is left out.
    const long long ms = watch.Ms();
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

// Nobody can see the box of the broken link then: its message goes to
// standard error, before the line that says why.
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
  const std::string errors = work_ + "/stderr.txt";
  e2e::ReflasherProcess reflasher(program, screen.Display(), temp, runtime, errors);
  ASSERT_TRUE(reflasher.Started());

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
  EXPECT_EQ(1, reflasher.WaitExit(20000)) << "-1: still running; above 128: ended by a signal";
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

// Killed at twenty moments up to its main window shown (at most 1.5 s measured
// here) and at twenty of its first 1.5 s: one line and status 1 each time,
// never the toolkit's crash note or a core file.
TEST_F(DisplayLoss, ReflasherDuringTheStartUpEndsInOneLine) {
  const std::string program = work_ + "/program";
  if (!e2e::ReflasherFolder(program, 64 * 1024)) GTEST_SKIP() << "no reflasher or fwpack";
  long long startUpMs = 0;
  {
    const std::string work = PrivateFolder(work_ + "/measure");
    VirtualScreen screen(1024, 768);
    ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
    const auto start = std::chrono::steady_clock::now();
    e2e::ReflasherProcess reflasher(program, screen.Display(), PrivateFolder(work + "/tmp"),
                                    PrivateFolder(work + "/run"), work + "/stderr.txt");
    const auto shown = [&] {
      const std::string ids = platform::Xdo(screen.Display(), "search --onlyvisible --name '^Reflasher v'");
      return !ids.empty() && ids.find_first_not_of("0123456789\n") == std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(shown, 30000, 5)) << "no main window";
    startUpMs = std::min<long long>(MsSince(start), 1500);
  }
  for (const long long spreadMs : {startUpMs, 1500LL}) {
    SCOPED_TRACE("kills spread over " + std::to_string(spreadMs) + " ms");
    LoseDisplaysDuringStartUps(20, 4, spreadMs, [&](int i, const std::string& display) -> StartUpEnd {
      const std::string work = PrivateFolder(work_ + "/" + std::to_string(spreadMs) + "-" + std::to_string(i));
      const std::string errors = work + "/stderr.txt";
      auto reflasher = std::make_shared<e2e::ReflasherProcess>(program, display, PrivateFolder(work + "/tmp"),
                                                               PrivateFolder(work + "/run"), errors);
      return [reflasher, errors, display] {
        const int status = reflasher->WaitExit(20000);
        const std::vector<std::string> lines = Lines(ReadWhole(errors));
        std::string result;
        if (status != 1) result += "status " + std::to_string(status) + "; ";
        if (lines.size() != 1 || !IsDisplayLine(lines[0], "reflasher", display))
          result += "standard error: " + ReadWhole(errors);
        return result;
      };
    });
  }
  std::printf("start-up to the main window: %lld ms\n", startUpMs);
}
#endif

}  // namespace

// Windows that another program destroys (xdotool windowclose), with and
// without a window manager: the main window gone ends Vistell as a close of
// it does, whatever is open over the session, the recording readable and the
// settings saved; a dialog's window gone ends it as its Cancel does. The
// search dialog's close box waits while its search runs.
#include <net/if.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/x_close.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;

// The settings file the program saved for this user, "" when none.
std::string SavedSettings(const std::string& work) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/config", error)) {
    if (entry.path().filename() != "Vistell.env") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return "";
}

// Inside a network namespace whose only interface is loopback
// (scripts/netns-run): only there may a test's program search for panels.
bool InPrivateNetwork() {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  int others = 0;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) others += std::strcmp(n->if_name, "lo") != 0;
  if_freenameindex(names);
  return others == 0;
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// An ending of a window asks for no more than a session's close: a ceiling
// far above the second or less it takes, for a machine under load.
constexpr int kEndCeilingMs = 30000;

// What is open over the session when the main window goes.
enum class Over { kNothing, kQuestion, kDialog, kKeypad };

struct OverCase {
  const char* name;
  Over over;
};
constexpr OverCase kOverCases[] = {
    {"nothing but the recording", Over::kNothing},
    {"question 106 of the lost link", Over::kQuestion},
    {"the settings dialog", Over::kDialog},
    {"the panel's numeric keypad", Over::kKeypad},
};

// The demo project (data/demo/demo.txt) on its 800 x 480 panel, shown in
// the view at the bezel offset (48, 40); its first screen's displays move,
// and its screen 7's number input at (540, 40) 220 x 50 opens the numeric
// keypad; its red lamp at (220, 40) shows that screen.
constexpr int kBezelX = 48, kBezelY = 40;
constexpr int kNumberInputX = 650, kNumberInputY = 65;

class WindowEndings : public e2e::RealWindowTest {
 protected:
  // xdotool: the first shown window whose title matches; "" when none came.
  std::string ShownWindow(const std::string& title) {
    std::string id;
    WaitUntil([&] {
      id = Xdo("search --onlyvisible --name '" + title + "'");
      id = id.substr(0, id.find('\n'));
      return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
    }, 30000, 100);
    return id.find_first_not_of("0123456789") == std::string::npos ? id : "";
  }

  // The session recording into the program folder's RecordVideo, with
  // `over` open over it: the file it records to.
  std::string OpenOverARecording(Over over);
};

std::string WindowEndings::OpenOverARecording(Over over) {
  e2e::VistellProcess& vistell = *vistell_;
  const std::string videos = work_ + "/program/RecordVideo";
  // Panel-sized frames keep coming (the demo moves): the recording takes them.
  const long long first = vistell.FramesShown();
  if (!WaitUntil([&] { return vistell.FramesShown() > first + 2; }, 30000)) {
    ADD_FAILURE() << "no frames drawn";
    return "";
  }
  if (!WaitUntil([&] { return vistell.Ask("enabled 32798") == "enabled 1"; }) ||
      vistell.Ask("command 32798") != "ok") {
    ADD_FAILURE() << "the record command was not taken";
    return "";
  }
  // Two frames a second go to the file as they are taken: once it has grown
  // three times since it was found, a frame is whole in it.
  std::string video;
  uintmax_t last = 0;
  int grown = 0;
  const bool recording = WaitUntil([&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(videos, error)) video = entry.path().string();
    const uintmax_t size = video.empty() ? 0 : fs::file_size(video, error);
    if (!error && size > last) ++grown, last = size;
    return grown >= 3;
  }, 30000);
  if (!recording) {
    ADD_FAILURE() << "nothing recorded in " << videos;
    return "";
  }
  switch (over) {
    case Over::kNothing:
      break;
    case Over::kQuestion: {
      // The panel goes: the link is lost, the one reconnect try is refused,
      // and question 106 asks (in English, the language of the settings).
      sim_->Stop();
      const std::string question = "box Remote monitoring lost the connection; connect again?";
      EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("peek") == question; }, 60000)) << vistell.Ask("peek");
      break;
    }
    case Over::kDialog:
      EXPECT_EQ("ok", vistell.Ask("command 32797"));
      EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("dialog").rfind("dialog ", 0) == 0; })) << "no dialog";
      break;
    case Over::kKeypad: {
      // The panel goes to screen 7; once the mirror shows it (its red lamp
      // at (220, 40)), the number input is touched.
      sim_->SetOpenScreens({7});
      const std::string shot = work_ + "/shot.png";
      EXPECT_TRUE(WaitUntil([&] {
        return vistell.Ask("grab " + shot) == "ok" &&
               (QImage(QString::fromStdString(shot)).pixel(kBezelX + 250, kBezelY + 70) & 0xFFFFFFu) == 0xF80000u;
      })) << "the mirror does not show screen 7";
      EXPECT_EQ("ok", vistell.Ask("click " + std::to_string(kBezelX + kNumberInputX) + " " +
                                  std::to_string(kBezelY + kNumberInputY)));
      EXPECT_TRUE(WaitUntil([&] { return sim_->OpenKeypadKind() == panelsim::SimKeypad::kNumeric; }))
          << "the panel opened no keypad";
      break;
    }
  }
  return video;
}

TEST_F(WindowEndings, TheMainWindowDestroyedEndsTheProgramWhateverIsOpen) {
  std::string figures;
  for (const bool withWindowManager : {false, true}) {
    for (const OverCase& c : kOverCases) {
      SCOPED_TRACE(std::string(c.name) + (withWindowManager ? ", with a window manager" : ", no window manager"));
      ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_window_endings"));
      sim_->StartAnimation(100);
      // The program records into RecordVideo beside itself: a folder of
      // this run's own, not the build's that the program folder would link.
      fs::create_directories(work_ + "/program/RecordVideo");
      // -Refresh is applied once the session runs: a saved file that shows
      // it was saved by this run.
      ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, withWindowManager,
                                           {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "120",
                                            "-Reconnect", "1", "-DelayTime", "100"}));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); }, 30000)) << vistell_->Ask("status");
      const std::string window = ShownWindow("^Vistell-");
      ASSERT_NE("", window) << "no window shown";
      const std::string video = OpenOverARecording(c.over);
      ASSERT_FALSE(video.empty());

      const auto destroyed = std::chrono::steady_clock::now();
      Xdo("windowclose " + window);
      const int status = vistell_->WaitExit(kEndCeilingMs);
      const long long ms = MsSince(destroyed);
      EXPECT_EQ(0, status) << (status < 0 ? "still running" : "a close ends with status 0");
      EXPECT_NE(std::string::npos, SavedSettings(work_).find("\r\nRefreshTimeSpan=120\r\n")) << SavedSettings(work_);
      std::string said;
      EXPECT_GT(e2e::VideoSeconds(video, &said), 0) << "ffprobe: " << said;
      figures += " " + std::to_string(ms);
      Stop();
    }
  }
  std::printf("main window destroyed: ended after (ms)%s\n", figures.c_str());
}

// The connection dialog leaves no session and the program running, the password
// dialog no login; each destroyed window must match Cancel's row.
TEST_F(WindowEndings, ADialogsWindowDestroyedEndsTheDialogAsItsCancelDoes) {
  const struct {
    const char* title;  // the dialog's title in English
    bool password;      // the password dialog, after the connection dialog's OK
  } dialogs[] = {{"^Connection$", false}, {"^Password$", true}};
  for (const bool withWindowManager : {false, true}) {
    for (const auto& d : dialogs) {
      for (const bool destroy : {false, true}) {
        SCOPED_TRACE(std::string(d.title) + (destroy ? " destroyed" : " cancelled") +
                     (withWindowManager ? ", with a window manager" : ", no window manager"));
        ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_dialog_endings"));
        ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, withWindowManager, {}));
        e2e::VistellProcess& vistell = *vistell_;
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; }, 30000)) << vistell.Ask("dialog");
        if (d.password) {
          ASSERT_EQ("ok", vistell.Ask("press 1"));
          ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 132"; })) << vistell.Ask("dialog");
        }
        const int logins = sim_->LoginCount();
        const std::string window = ShownWindow(d.title);
        ASSERT_NE("", window) << "the dialog's window is not shown";
        if (destroy)
          Xdo("windowclose " + window);
        else
          ASSERT_EQ("ok", vistell.Ask("press 2"));
        EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; }, kEndCeilingMs))
            << "the dialog is still open";
        EXPECT_EQ(-1, vistell.WaitExit(0)) << "the program ended";
        EXPECT_FALSE(vistell.SessionOpen());
        EXPECT_EQ(logins, sim_->LoginCount()) << "a login reached the panel";
        EXPECT_EQ("ok", vistell.Ask("close"));
        EXPECT_EQ(0, vistell.WaitExit(kEndCeilingMs));
        Stop();
      }
    }
  }
}

// No panel answers, so the search runs its five seconds. The connection
// dialog with its search on, and the launcher maker's Search.
TEST_F(WindowEndings, TheSearchDialogDestroyedWhileItSearchesEndsAsCancel) {
  if (!InPrivateNetwork()) GTEST_SKIP() << "searches only inside a private network namespace (scripts/netns-run)";
  for (const bool withWindowManager : {false, true}) {
    for (const bool fromTheLauncherMaker : {false, true}) {
      SCOPED_TRACE(std::string(fromTheLauncherMaker ? "the launcher maker's Search" : "the connection dialog") +
                   (withWindowManager ? ", with a window manager" : ", no window manager"));
      ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_search_endings"));
      ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, withWindowManager, {}));
      e2e::VistellProcess& vistell = *vistell_;
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; }, 30000)) << vistell.Ask("dialog");
      std::string after = "dialog 500";
      if (fromTheLauncherMaker) {
        ASSERT_EQ("ok", vistell.Ask("dismiss"));
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; })) << vistell.Ask("dialog");
        ASSERT_EQ("ok", vistell.Ask("command 32786"));
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 140"; })) << vistell.Ask("dialog");
        ASSERT_EQ("ok", vistell.Ask("press 1011"));
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
        after = "dialog 140";
      } else {
        ASSERT_EQ("ok", vistell.Ask("press 1569"));
      }
      // Searching: Cancel is off until the search ends.
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("press 2") == "error disabled"; })) << "no search runs";
      const std::string window = ShownWindow("^Connection$");
      ASSERT_NE("", window) << "the search dialog's window is not shown";
      Xdo("windowclose " + window);
      if (fromTheLauncherMaker) {
        EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == after; }, kEndCeilingMs)) << vistell.Ask("dialog");
        ASSERT_EQ("ok", vistell.Ask("dismiss"));
      }
      EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; }, kEndCeilingMs))
          << "the search dialog stays: " << vistell.Ask("dialog");
      EXPECT_EQ(-1, vistell.WaitExit(0)) << "the program ended";
      EXPECT_FALSE(vistell.SessionOpen());
      // It takes input again: its window closes as a user closes it.
      EXPECT_EQ("ok", vistell.Ask("close"));
      EXPECT_EQ(0, vistell.WaitExit(kEndCeilingMs));
      Stop();
    }
  }
}

// The window manager's close (or, with none, the request it would send) while
// the search runs: refused, as Cancel is disabled then, and still refused once
// the search ended; the close after it ends the dialog as Cancel.
TEST_F(WindowEndings, TheSearchDialogClosedWhileItSearchesStaysOpen) {
  if (!InPrivateNetwork()) GTEST_SKIP() << "searches only inside a private network namespace (scripts/netns-run)";
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "with a window manager" : "no window manager");
    ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_search_close"));
    ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, withWindowManager, {}));
    e2e::VistellProcess& vistell = *vistell_;
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; }, 30000)) << vistell.Ask("dialog");
    ASSERT_EQ("ok", vistell.Ask("press 1569"));
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("press 2") == "error disabled"; })) << "no search runs";
    const std::string window = ShownWindow("^Connection$");
    ASSERT_NE("", window) << "the search dialog's window is not shown";
    ASSERT_TRUE(e2e::AskToClose(screen_->Display(), window));
    // A close taken ends the dialog at once; the search runs five seconds.
    EXPECT_FALSE(WaitUntil([&] { return vistell.Ask("dialog") != "dialog 500"; }, 1000))
        << "the dialog ended under its search";
    // Its search box takes a click again once the search ended (it is
    // unticked: no other search starts); the close asked before stays refused.
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("press 1569") == "ok"; }, kEndCeilingMs)) << "the search never ended";
    EXPECT_EQ("dialog 500", vistell.Ask("dialog")) << "the refused close came back";
    ASSERT_TRUE(e2e::AskToClose(screen_->Display(), window));
    EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; }, kEndCeilingMs)) << vistell.Ask("dialog");
    EXPECT_FALSE(vistell.SessionOpen());
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit(kEndCeilingMs));
    Stop();
  }
}

}  // namespace

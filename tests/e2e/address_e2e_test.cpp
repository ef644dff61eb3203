// Where an address given to Vistell leads: panels on one port at three
// loopback addresses, each with a password of its own, tell which one a
// connection reached. Linux takes 0.0.0.0 to 127.0.0.1, which no panel's
// address may reach; the name lookup takes 127.0.0.010 to .8 (octal), while
// every way in must reach .10, as the address fields read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

constexpr const char* kProject = "@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n";

// The first lines of the boxes of a connection that cannot be made, in the
// program's English: the upload's own message, then the failed upload.
const std::vector<std::string> kConnectionFailed = {"Network connection failed; please check the following:",
                                                    "Screen data upload failed!!"};

struct Panels {
  std::unique_ptr<panelsim::PanelSim> local, eight, ten;

  void Start() {
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, local, panelsim::Codec::kViewer, "secret"));
    ASSERT_NO_FATAL_FAILURE(
        e2e::ServeProject(kProject, eight, panelsim::Codec::kViewer, "eightpnl", "127.0.0.8", local->Port()));
    ASSERT_NO_FATAL_FAILURE(
        e2e::ServeProject(kProject, ten, panelsim::Codec::kViewer, "tenpanel", "127.0.0.10", local->Port()));
  }
  ~Panels() {
    for (auto* sim : {&local, &eight, &ten})
      if (*sim) (*sim)->Stop();
  }
  std::string Port() const { return std::to_string(local->Port()); }
  // The panels that heard a request: "" for none, else some of ".1 .8 .10".
  std::string Heard() const {
    std::string heard;
    if (!local->Requests().empty()) heard += " .1";
    if (!eight->Requests().empty()) heard += " .8";
    if (!ten->Requests().empty()) heard += " .10";
    return heard.empty() ? heard : heard.substr(1);
  }
  void Forget() {
    for (auto* sim : {&local, &eight, &ten}) (*sim)->ClearRequests();
  }
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings file the program saved at its end.
std::string SavedSettings(const std::string& work) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/config", error))
    if (entry.path().filename() == "Vistell.env") return ReadWhole(entry.path());
  return "";
}

// Each answered with its default button: the two of a failed connection, and
// any within `quietMs` after them.
std::vector<std::string> AnswerBoxes(VistellProcess& vistell, int quietMs = 2000) {
  std::vector<std::string> boxes;
  const auto answer = [&](int waitMs) {
    const std::string box = vistell.AnswerBox(waitMs);
    if (!box.empty()) boxes.push_back(box.substr(4));
    return !box.empty();
  };
  while (boxes.size() < kConnectionFailed.size() && answer(60000)) {
  }
  if (boxes.size() >= kConnectionFailed.size()) {
    while (answer(quietMs)) {
    }
  }
  return boxes;
}

class AddressEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_address");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(panels_.Start());
  }
  void TearDown() override {
    if (!work_.empty()) platform::RemoveTree(work_);
  }
  // A screen of the test's own, with a window manager if asked; its display.
  std::string Screen(bool withManager) {
    manager_.reset();
    screen_ = std::make_unique<platform::VirtualScreen>(1024, 768);
    if (screen_->Display().empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return "";
    }
    if (withManager) {
      manager_ = std::make_unique<platform::WindowManager>(screen_->Display(), Work("wm"));
      if (!manager_->Started()) ADD_FAILURE() << "the window manager did not start";
    }
    return screen_->Display();
  }
  // The first shown window with that title, once it came; "" when none did.
  std::string Window(const std::string& title) {
    std::string id;
    WaitUntil([&] {
      id = platform::Xdo(screen_->Display(), "search --onlyvisible --name '" + title + "'");
      return !id.empty() && id.find_first_not_of("0123456789\n") == std::string::npos;
    });
    return id.substr(0, id.find('\n'));
  }
  std::vector<std::string> OnScreen() const {
    return {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()};
  }
  std::string Work(const std::string& name) {
    const std::string folder = work_ + "/" + name;
    fs::create_directories(folder);
    return folder;
  }

  std::string work_;
  Panels panels_;
  std::unique_ptr<platform::VirtualScreen> screen_;
  std::unique_ptr<platform::WindowManager> manager_;
};

// The command line, as a launcher or a script starts the program.
TEST_F(AddressEndToEnd, TheCommandLineConnectsWhereTheAddressReads) {
  const struct {
    const char* address;
    const char* password;  // the one of the panel a misreading would reach
  } noPanel[] = {{"0.0.0.0", "secret"}, {"255.255.255.255", "secret"}, {"224.0.0.1", "secret"}};
  int n = 0;
  for (const auto& c : noPanel) {
    SCOPED_TRACE(c.address);
    const std::string work = Work("refused" + std::to_string(n++));
    VistellProcess vistell(work, {c.address, panels_.Port(), c.password}, "", e2e::ProgramFolderFor(work, 1));
    EXPECT_EQ(AnswerBoxes(vistell), kConnectionFailed);
    EXPECT_EQ(1, vistell.WaitExit());
    EXPECT_EQ("", panels_.Heard());
  }

  const std::string work = Work("octal");
  VistellProcess vistell(work, {"127.0.0.010", panels_.Port(), "tenpanel"}, "", e2e::ProgramFolderFor(work, 1));
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }, 30000)) << vistell.Ask("peek");
  const std::string status = vistell.Ask("status");
  EXPECT_EQ("title Vistell-127.0.0.10:" + panels_.Port(), status.substr(std::min(status.find("title"), status.size())));
  EXPECT_EQ(".10", panels_.Heard());
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The connection dialog on a real X server, the address typed with the
// user's keys; the settings keep the address as connected to.
TEST_F(AddressEndToEnd, TheConnectionDialogConnectsWhereTheAddressReads) {
  if (!platform::XToolsInstalled()) GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "window manager" : "no window manager");
    panels_.Forget();
    const std::string work = Work(withManager ? "managed" : "bare");
    const std::string display = Screen(withManager);
    ASSERT_FALSE(HasFailure());
    VistellProcess vistell(work, {}, "", e2e::ProgramFolderFor(work, panels_.local->Port()), OnScreen());
    // Address (with the port the settings name) and password typed into the
    // dialogs as a user types them.
    const auto connect = [&](const std::string& address, const std::string& password) {
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
      const std::string dialog = Window("^Connection$");
      ASSERT_FALSE(dialog.empty());
      // Not chained: after windowfocus, xdotool would send the keys to that
      // window as synthetic events instead of typing them.
      ASSERT_TRUE(platform::GiveKeyboard(display, dialog));
      platform::Xdo(display, "key ctrl+a type --delay 20 '" + address + "'");
      platform::Xdo(display, "key Return");
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 132"; })) << vistell.Ask("peek");
      const std::string passwordDialog = Window("^Password$");
      ASSERT_FALSE(passwordDialog.empty());
      ASSERT_TRUE(platform::GiveKeyboard(display, passwordDialog));
      platform::Xdo(display, "type --delay 20 '" + password + "'");
      platform::Xdo(display, "key Return");
    };

    // The dialog keeps a typed 0.0.0.0 (it starts from it, too); the
    // connection cannot be made and reaches nobody.
    ASSERT_NO_FATAL_FAILURE(connect("0.0.0.0", "secret"));
    EXPECT_EQ(AnswerBoxes(vistell), kConnectionFailed);
    EXPECT_FALSE(vistell.SessionOpen());
    EXPECT_EQ("", panels_.Heard());

    ASSERT_EQ("ok", vistell.Ask("command 32771"));
    ASSERT_NO_FATAL_FAILURE(connect("127.0.0.010", "tenpanel"));
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }, 30000)) << vistell.Ask("peek");
    const std::string title = "Vistell-127.0.0.10:" + panels_.Port();
    EXPECT_NE("", Window("^" + title + "$")) << vistell.Ask("status");
    EXPECT_EQ(".10", panels_.Heard());
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
    EXPECT_NE(std::string::npos, SavedSettings(work).find("\r\nStaticIP=127.0.0.10\r\n")) << SavedSettings(work);
  }
}

// Every key stays in the address field. A text that is no address, an empty
// field or an address no panel can have gets the address box with the field
// focused and makes no launcher; 127.0.0.010 makes one that reaches .10.
class LauncherMakerAddress : public AddressEndToEnd {
 protected:
  void MakeAndRun(bool withManager);
};

void LauncherMakerAddress::MakeAndRun(bool withManager) {
  const std::string addressBox = "box Please enter the panel's IP address as four numbers 0-255 (such as 127.0.0.1)";
  const char* const refused[] = {"0127.0.0.1", "127.0.0.256", "300.1.1.1", "1.2.3.4.5", "",
                                 "0.0.0.0",    "224.0.0.1",  "255.255.255.255", "240.0.0.1", "0.1.2.3"};
  {
    panels_.Forget();
    const std::string work = Work(withManager ? "maker-managed" : "maker-bare");
    const std::string display = Screen(withManager);
    ASSERT_FALSE(HasFailure());
    const std::string launcher = work + "/Panel.run";
    {
      VistellProcess vistell(work, {}, "", e2e::ProgramFolderFor(work, panels_.local->Port()), OnScreen());
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
      ASSERT_EQ("ok", vistell.Ask("dismiss"));
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; }));
      ASSERT_EQ("ok", vistell.Ask("command 32786"));
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 140"; })) << vistell.Ask("dialog");
      const std::string dialog = Window("^Make an Executable$");
      ASSERT_FALSE(dialog.empty());
      // The address field has the keyboard first; then the port, the password,
      // past the search button, the unlock box and its password to the output.
      ASSERT_TRUE(platform::GiveKeyboard(display, dialog));
      platform::Xdo(display, std::string("key ctrl+a BackSpace type --delay 20 '") + refused[0] + "'");
      platform::Xdo(display, "key Tab ctrl+a type --delay 20 '" + panels_.Port() + "'");
      platform::Xdo(display, "key Tab ctrl+a type --delay 20 tenpanel");
      platform::Xdo(display, "key Tab Tab Tab Tab ctrl+a type --delay 20 '" + launcher + "'");
      platform::Xdo(display, "key Return");
      for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i]);
        EXPECT_EQ(addressBox, vistell.AnswerBox()) << vistell.Ask("dialog");
        EXPECT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 140"; })) << vistell.Ask("dialog");
        EXPECT_FALSE(fs::exists(launcher)) << "a launcher was made";
        // The box left the address field focused: the next text replaces
        // its own, whatever the other fields hold.
        const std::string next = i + 1 < std::size(refused) ? refused[i + 1] : "127.0.0.010";
        ASSERT_TRUE(platform::GiveKeyboard(display, dialog));
        platform::Xdo(display, "key ctrl+a BackSpace" + (next.empty() ? "" : " type --delay 20 '" + next + "'"));
        platform::Xdo(display, "key Return");
      }
      // Packing the sanitizer build's program takes a while on a busy machine.
      EXPECT_EQ("box The executable file is done", vistell.AnswerBox(90000)) << vistell.Ask("dialog");
      EXPECT_EQ("ok", vistell.Ask("close"));
      EXPECT_EQ(0, vistell.WaitExit());
    }
    EXPECT_EQ("", panels_.Heard());
    CExtractor reader;
    ASSERT_EQ(reader.ReadDirectory(launcher), kArchiveDone);
    EXPECT_EQ(reader.parameters(), "127.0.0.10 " + panels_.Port() + " tenpanel -l90517306 -FullScr");

    // The launcher started as the program is (its stub, named so, in a
    // folder of its own): it runs the program, which reaches .10 alone.
    const std::string run = Work(withManager ? "run-managed" : "run-bare");
    fs::create_directories(run + "/stub");
    fs::copy_file(launcher, run + "/stub/vistell");
    fs::permissions(run + "/stub/vistell", fs::perms::owner_all);
    VistellProcess started(run, {}, "", run + "/stub");
    ASSERT_TRUE(WaitUntil([&] { return started.SessionOpen(); }, 90000)) << started.Ask("peek");
    EXPECT_EQ(".10", panels_.Heard());
    EXPECT_EQ("ok", started.Ask("close"));
    EXPECT_EQ(0, started.WaitExit(90000));
  }
}

TEST_F(LauncherMakerAddress, ReadsTheAddressAsTypedWithoutAWindowManager) {
  if (!platform::XToolsInstalled()) GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
  MakeAndRun(false);
}

TEST_F(LauncherMakerAddress, ReadsTheAddressAsTypedWithAWindowManager) {
  if (!platform::XToolsInstalled()) GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
  MakeAndRun(true);
}

}  // namespace

// A password outside ASCII typed with real keys reaches the panel as the code
// page's bytes on every path that takes it, or is refused with a sign. The
// bytes are written here by hand from the code-page tables: pé in Windows-1252
// is 70 e9, 密碼 in 950 (Big5) is b1 4b bd 58; they are read off the login
// request by the codec that learnt the wire apart from the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/login_bytes.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "tests/e2e/x_bell.h"
#include "vistell/core/standalone_archive.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;

constexpr const char* kProject = "@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n";
constexpr int kMakeFile = 32786;
const std::string kDoneBox = "box The executable file is done";
const std::string kPasswordBox =
    "box The connection password cannot hold a double quote (\") or a character the system's code page lacks";

struct Text {
  unsigned codePage;
  const char* typed;        // UTF-8, as the locale writes it and xdotool types it
  const char* wire;         // the code page's bytes
  const char* panel;        // the loopback address of the panel with that password
  const char* other;        // the other text, which this code page lacks
  const char* dialogKeys;   // typed into the password dialog
  int dialogBells;          // its characters the dialog refuses
};
const Text kTexts[] = {
    // é is a letter the dialog keeps and 1252 holds; a hyphen is neither.
    {1252, "p\xC3\xA9", "\x70\xE9", "127.0.0.2", "\xE5\xAF\x86\xE7\xA2\xBC", "p-\xC3\xA9", 1},
    // Both characters are above 255, and é is a letter 950 lacks: the
    // dialog lets none of them in.
    {950, "\xE5\xAF\x86\xE7\xA2\xBC", "\xB1\x4B\xBD\x58", "127.0.0.3", "p\xC3\xA9",
     "\xE5\xAF\x86\xC3\xA9\xE7\xA2\xBC", 3},
};

class LauncherKeys : public e2e::RealWindowTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    xmodmap_ = platform::InstalledProgram("xmodmap");
    if (xmodmap_.empty()) GTEST_SKIP() << "xmodmap is not installed (scripts/install-deps installs it)";
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_launcher_keys"));
    ASSERT_NO_FATAL_FAILURE(
        e2e::ServeProject(kProject, sim_, panelsim::Codec::kIndependent, text().wire, text().panel));
  }
  void TearDown() override {
    // The bell's own connection goes before the display it listens on.
    bells_.reset();
    RealWindowTest::TearDown();
  }

  const Text& text() const { return kTexts[std::get<0>(GetParam())]; }
  bool withWindowManager() const { return std::get<1>(GetParam()); }
  std::string Port() const { return std::to_string(sim_->Port()); }
  // The locale the words are written in, and the code page.
  std::vector<std::string> Locale() const {
    return {"LC_ALL=de_DE.UTF-8", "VISTELL_CODEPAGE=" + std::to_string(text().codePage)};
  }

  // Each once, since the last look; "none" when the panel heard none.
  std::string LoginPasswords() {
    std::set<std::string> heard;
    for (const panelsim::RecordedRequest& r : sim_->Requests())
      if (r.header.command == kCmdLogin) heard.insert(e2e::Hex(e2e::LoginPasswordBytes(r)));
    sim_->ClearRequests();
    std::string all;
    for (const std::string& password : heard) all += (all.empty() ? "" : "| ") + password;
    return heard.empty() ? "none" : all;
  }

  // é and the two Chinese characters on keys of their own: xdotool's spare
  // key mapped for a moment is read late by a busy program, after it went
  // back. Set while the program is connected: a server that loses its last
  // client resets the map.
  void KeysForTheTexts() {
    const std::string display = "DISPLAY=" + screen_->Display() + " ";
    e2e::RunCommand(display + xmodmap_ +
                    " -e 'keycode 253 = eacute' -e 'keycode 254 = U5BC6' -e 'keycode 255 = U78BC' 2>&1");
    std::string keys;
    ASSERT_TRUE(WaitUntil([&] {
      keys = e2e::RunCommand(display + xmodmap_ + " -pke 2>&1");
      return keys.find("keycode 253 = eacute") != std::string::npos &&
             keys.find("keycode 254 = U5BC6") != std::string::npos &&
             keys.find("keycode 255 = U78BC") != std::string::npos;
    })) << "the keys were not mapped: " << keys.substr(std::min(keys.find("keycode 253"), keys.size()));
  }

  std::string xmodmap_;
  std::unique_ptr<e2e::BellCounter> bells_;
};

TEST_P(LauncherKeys, EveryPathSendsTheCodePagesBytesOrRefusesWithASign) {
  const Text& t = text();
  const std::string wire = e2e::Hex(t.wire);

  // The command line, as a script starts the program.
  {
    const std::string work = work_ + "/line";
    fs::create_directories(work);
    e2e::VistellProcess vistell(work, {t.panel, Port(), t.typed}, "", e2e::ProgramFolderFor(work, 1), Locale());
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdLogin) > 0; })) << vistell.Ask("peek");
    EXPECT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("peek");
    EXPECT_EQ(wire, LoginPasswords()) << "the command line";
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }

  std::vector<std::string> environment = Locale();
  ASSERT_NO_FATAL_FAILURE(StartVistell(1280, 800, withWindowManager(), {}, "", environment));
  bells_ = std::make_unique<e2e::BellCounter>(screen_->Display());
  ASSERT_TRUE(bells_->Listening()) << "the X server's bell cannot be heard";
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
  ASSERT_NO_FATAL_FAILURE(KeysForTheTexts());

  // The password dialog, after the address typed into the connection dialog.
  KeysToTheDialog({"key ctrl+a", std::string("type --delay 20 '") + t.panel + "'", "key Return"});
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("peek");
  const int before = bells_->Count();
  KeysToTheDialog({std::string("type --delay 20 '") + t.dialogKeys + "'"});
  EXPECT_TRUE(bells_->WaitFor(before + t.dialogBells)) << "refused unheard";
  if (t.codePage == 1252) {
    TypeAndEnter("");
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdLogin) > 0; })) << vistell_->Ask("peek");
    const bool open = WaitUntil([&] { return vistell_->SessionOpen(); });
    EXPECT_EQ(wire, LoginPasswords()) << "the password dialog";
    ASSERT_TRUE(open) << vistell_->Ask("peek");
    EXPECT_EQ(before + t.dialogBells, bells_->Count()) << "not one bell for each refused character";
  } else {
    // Nothing of it is in the field: what is typed next is all it sends.
    TypeAndEnter("ab");
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdLogin) > 0; })) << vistell_->Ask("peek");
    EXPECT_EQ(before + t.dialogBells, bells_->Count()) << "not one bell for each refused character";
    // The panel refuses that password: its boxes answered, no session.
    while (!vistell_->AnswerBox(5000).empty()) {
    }
    ASSERT_TRUE(WaitUntil([&] {
      const std::string dialog = vistell_->Ask("dialog");
      if (dialog != "none") vistell_->Ask("dismiss");
      return dialog == "none";
    })) << vistell_->Ask("dialog");
    EXPECT_EQ(e2e::Hex("ab"), LoginPasswords()) << "the password dialog kept part of what it refused";
    EXPECT_EQ(0u, vistell_->Ask("status").rfind("session 0", 0)) << vistell_->Ask("status");
  }
  // The launcher maker: the other text, which the code page lacks, gets
  // the password box with that field focused and makes no launcher; this
  // text typed over it makes the launcher.
  const std::string launcher = work_ + "/Panel.run";
  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kMakeFile)));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 140"; })) << vistell_->Ask("dialog");
  // The address field has the keyboard first; then port, password, past the
  // search button, the unlock box and its password to the output.
  KeysToTheDialog({"key ctrl+a", std::string("type --delay 20 '") + t.panel + "'", "key Tab ctrl+a",
                   "type --delay 20 '" + Port() + "'", "key Tab ctrl+a",
                   std::string("type --delay 20 '") + t.other + "'", "key Tab Tab Tab Tab ctrl+a",
                   "type --delay 20 '" + launcher + "'", "key Return"});
  EXPECT_EQ(kPasswordBox, vistell_->AnswerBox()) << vistell_->Ask("dialog");
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 140"; })) << vistell_->Ask("dialog");
  EXPECT_FALSE(fs::exists(launcher)) << "a launcher was made";
  TypeAndEnter(t.typed);
  // Packing a sanitizer build's program takes a while on a busy machine.
  ASSERT_EQ(kDoneBox, vistell_->AnswerBox(180000)) << vistell_->Ask("dialog");
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
  EXPECT_EQ("none", LoginPasswords()) << "making the launcher reached the panel";
  CExtractor reader;
  ASSERT_EQ(kArchiveDone, reader.ReadDirectory(launcher));
  EXPECT_EQ(std::string(t.panel) + " " + Port() + " " + t.typed + " -l90517306 -FullScr", reader.parameters());

  // The launcher started as the program is (its stub, named so, in a
  // folder of its own), in the same locale and code page.
  const std::string run = work_ + "/run";
  fs::create_directories(run + "/stub");
  fs::copy_file(launcher, run + "/stub/vistell");
  fs::permissions(run + "/stub/vistell", fs::perms::owner_all);
  e2e::VistellProcess started(run, {}, "", run + "/stub", Locale());
  // Unpacking a sanitizer build's program takes a while on a busy machine.
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdLogin) > 0; }, 90000)) << started.Ask("peek");
  EXPECT_TRUE(WaitUntil([&] { return started.SessionOpen(); })) << started.Ask("peek");
  EXPECT_EQ(wire, LoginPasswords()) << "the launcher";
  EXPECT_EQ("ok", started.Ask("close"));
  EXPECT_EQ(0, started.WaitExit(90000));
}

INSTANTIATE_TEST_SUITE_P(CodePages, LauncherKeys, ::testing::Combine(::testing::Values(0, 1), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return "CodePage" + std::to_string(kTexts[std::get<0>(info.param)].codePage) +
                                  (std::get<1>(info.param) ? "WithAWindowManager" : "WithoutAWindowManager");
                         });

}  // namespace

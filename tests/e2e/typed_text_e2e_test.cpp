// What is typed is what reaches the panel. The panels' passwords are the code
// pages' bytes, written here by hand from the code-page tables: pé in 1252 is
// 70 e9, 密碼 in 950 is b1 4b bd 58. A panel logs in only on exactly its bytes.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

constexpr const char* kProject = "@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n";
const std::vector<std::string> kConnectionFailed = {"Network connection failed; please check the following:",
                                                    "Screen data upload failed!!"};

struct Text {
  unsigned codePage;
  const char* typed;   // UTF-8, as the locale writes it
  const char* wire;    // the code page's bytes
  const char* panel;   // the loopback address of the panel with that password
  const char* locale;  // the one the words are written in (this system lacks the one with a modifier)
};
const Text kTexts[] = {{1252, "p\xC3\xA9", "\x70\xE9", "127.0.0.2", "de_DE.UTF-8@euro"},
                       {950, "\xE5\xAF\x86\xE7\xA2\xBC", "\xB1\x4B\xBD\x58", "127.0.0.3", "de_DE.UTF-8"}};

class TypedText : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_typed");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, panels_[0], panelsim::Codec::kViewer, kTexts[0].wire,
                                              kTexts[0].panel));
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, panels_[1], panelsim::Codec::kViewer, kTexts[1].wire,
                                              kTexts[1].panel, panels_[0]->Port()));
  }
  void TearDown() override {
    for (auto& sim : panels_)
      if (sim) sim->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }
  std::string Work(const std::string& name) {
    const std::string folder = work_ + "/" + name;
    fs::create_directories(folder);
    return folder;
  }
  std::string Port() const { return std::to_string(panels_[0]->Port()); }
  size_t Logins() const { return panels_[0]->CountOf(kCmdLogin) + panels_[1]->CountOf(kCmdLogin); }
  // The locale the arguments are written in, and the code page.
  static std::vector<std::string> Locale(const Text& text) {
    return {std::string("LC_ALL=") + text.locale, "VISTELL_CODEPAGE=" + std::to_string(text.codePage)};
  }
  // The program off screen with these words: what it wrote and its status.
  std::string StartOffScreen(const std::string& work, unsigned codePage, const std::vector<std::string>& words) {
    fs::create_directories(work + "/config");
    std::string command = "env -u DISPLAY -u VISTELL_TEST_CONTROL QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8 "
                          "VISTELL_CODEPAGE=" +
                          std::to_string(codePage) + " XDG_CONFIG_HOME='" + work + "/config' timeout 60 '" +
                          platform::JoinPath(platform::ProgramFolder(), "vistell") + "'";
    for (const std::string& word : words) command += " '" + word + "'";
    return e2e::RunCommand(command + " 2>&1; echo \"exit $?\"");
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> panels_[2];
};

// One the code page lacks is refused in one line with status 2.
TEST_F(TypedText, TheCommandLineSendsTheCodePagesBytes) {
  for (const Text& text : kTexts) {
    SCOPED_TRACE(text.codePage);
    const std::string work = Work("line" + std::to_string(text.codePage));
    VistellProcess vistell(work, {text.panel, Port(), text.typed}, "", e2e::ProgramFolderFor(work, 1),
                           Locale(text));
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }, 30000)) << vistell.Ask("peek");
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }
  const size_t logins = Logins();
  EXPECT_EQ("vistell: the password is refused: it holds a character that code page 1252 lacks (VISTELL_CODEPAGE "
            "names another)\nexit 2\n",
            StartOffScreen(Work("lacks1252"), 1252, {kTexts[1].panel, Port(), kTexts[1].typed}));
  EXPECT_EQ("vistell: the password is refused: it holds a character that code page 950 lacks (VISTELL_CODEPAGE "
            "names another)\nexit 2\n",
            StartOffScreen(Work("lacks950"), 950, {kTexts[0].panel, Port(), kTexts[0].typed}));
  EXPECT_EQ(logins, Logins()) << "a refused password reached a panel";
}

// The port is what the connection dialog's port field takes, a number of 1
// to 65535, or the start is refused in one line naming it as typed (a
// control character as its escape, which a terminal shows; status 2) before
// any connection: 70000 is no port 4464 (its low sixteen bits), "6020x" no
// port 6020, "abc" and "-1" no port 0. Full-width digits are no port in
// either code page. An option the program does not know is passed over and
// named in the words it was written in, whether the code page holds them
// or not; the connection to a port where no panel listens then fails.
TEST_F(TypedText, TheCommandLineTakesOnlyWhatTheDialogsTake) {
  const std::string fullWidth33 = "\xEF\xBC\x93\xEF\xBC\x93";
  const struct {
    unsigned codePage;
    std::string port;
    const char* refusal;  // after "vistell: the port PORT is refused"
  } ports[] = {
      {1252, "70000", ": a port is a number of 1 to 65535"},
      {1252, "abc", ": a port is a number of 1 to 65535"},
      {1252, "-1", ": a port is a number of 1 to 65535"},
      {1252, "6020x", ": a port is a number of 1 to 65535"},
      {950, fullWidth33, ": a port is a number of 1 to 65535"},
      // Named too where the code page lacks the digits.
      {1252, fullWidth33, ": a port is a number of 1 to 65535"},
      {1252, "60\x1b" "20", ": a port is a number of 1 to 65535"},
  };
  for (const auto& p : ports) {
    SCOPED_TRACE(p.port);
    // As typed, a control character as its escape.
    std::string named = p.port;
    if (const size_t escape = named.find('\x1b'); escape != std::string::npos) named.replace(escape, 1, "\\x1b");
    EXPECT_EQ("vistell: the port " + named + " is refused" + p.refusal + "\nexit 2\n",
              StartOffScreen(Work("port"), p.codePage, {kTexts[0].panel, p.port, "pw"}));
  }
  EXPECT_EQ(0u, Logins()) << "a refused port reached a panel";

  const std::string out = StartOffScreen(Work("unknown"), 1252,
                                         {"127.0.0.1", "1", kTexts[0].typed, std::string("-x") + kTexts[1].typed,
                                          std::string("-x") + kTexts[0].typed, "-Reconnect", "1"});
  for (const std::string& named : {std::string("-x") + kTexts[1].typed, std::string("-x") + kTexts[0].typed})
    EXPECT_NE(std::string::npos, out.find("vistell: unknown option " + named + " ignored")) << out;
  // Status 1: the start went on and its connection failed.
  EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
}

// The unlock text of -l is held to the unlock dialog's rule, which reads
// the character's own code, not its code-page byte: under 1254 the letter
// ğ (U+011F, byte f0) is above 255 and refused in one line with status 2,
// though its byte is the Latin-1 letter ð; é (U+00E9) is taken, and the
// start goes on to a port where no panel listens.
TEST_F(TypedText, TheUnlockTextOfTheCommandLineIsWhatTheUnlockDialogTakes) {
  const std::string refused =
      "vistell: the unlock password of -l is refused: the unlock dialog takes at most 19 letters and digits that "
      "the code page holds, so the screen could never be unlocked\nexit 2\n";
  const struct {
    const char* unlock;  // UTF-8, after "-l"
    bool taken;
  } cases[] = {{"ab\xC4\x9F", false}, {"ab\xC3\xA9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unlock);
    const std::string out = StartOffScreen(Work("unlock1254"), 1254,
                                           {"127.0.0.1", "1", "pw", std::string("-l") + c.unlock, "-Reconnect", "1"});
    if (c.taken)
      EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
    else
      EXPECT_EQ(refused, out);
  }
}

// Refused before any connection, and one of 50 goes through. A hosts file of
// the test's own (in a mount namespace) names the panel at .2 by the first 50
// characters, so a cut name would fetch that project, and the panel at .3 by
// the whole; the 50 are given a wrong password, so the run ends there.
TEST_F(TypedText, AHostNameLongerThanTheUploadCarriesIsRefused) {
  const std::string first50 = "panel-" + std::string(38, 'a') + ".local";
  ASSERT_EQ(50u, first50.size());
  const std::string name51 = first50 + "x", name60 = first50 + "0123456789";
  const std::string hosts = Work("etc") + "/hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost\n"
                       << kTexts[0].panel << " " << first50 << "\n"
                       << kTexts[1].panel << " " << name51 << " " << name60 << "\n";
  const std::string names = Work("names");
  const std::string program = platform::JoinPath(e2e::ProgramFolderFor(names, 1), "vistell");
  const std::string config = Work("config");
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) return std::string("no hosts mount");
    // The names are looked up as a connection looks them up.
    std::string report = e2e::RunCommand("getent hosts '" + first50 + "'") + "--\n";
    for (const std::string& name : {first50, name51, name60}) {
      report += e2e::RunCommand("env -u DISPLAY -u VISTELL_TEST_CONTROL QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                                config + "' timeout 50 '" + program + "' '" + name + "' " + Port() +
                                " secret 2>&1; echo \"exit $?\"") +
                "--\n";
    }
    return report;
  });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  const std::string refused = "Vistell: " + kConnectionFailed[0] + "\n";
  const std::string failed = "Vistell: " + kConnectionFailed[1] + "\n";
  // The first 50 characters do name a panel.
  ASSERT_EQ(0u, run.report.rfind(std::string(kTexts[0].panel) + " ", 0)) << run.report;
  const size_t fiftyRun = run.report.find("--\n") + 3, firstRun = run.report.find("--\n", fiftyRun) + 3,
               secondRun = run.report.find("--\n", firstRun) + 3;
  const std::string fifty = run.report.substr(fiftyRun, firstRun - 3 - fiftyRun);
  EXPECT_EQ(std::string::npos, fifty.find(refused)) << "50 characters were refused: " << fifty;
  EXPECT_EQ(1u, panels_[0]->CountOf(kCmdLogin)) << "the upload did not reach the panel the 50 characters name: "
                                                << fifty;
  for (const size_t at : {firstRun, secondRun}) {
    const std::string out = run.report.substr(at, run.report.find("--\n", at) - at);
    EXPECT_NE(std::string::npos, out.find(refused)) << out;
    EXPECT_NE(std::string::npos, out.find(failed)) << out;
    EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
  }
  EXPECT_TRUE(panels_[1]->Requests().empty()) << "a panel heard the program: " << run.report;
}

}  // namespace

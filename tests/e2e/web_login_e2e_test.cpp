// The web view's log-in with a password beyond ASCII: the panel is sent the
// code page's bytes, the browser hashes the UTF-8 of what was typed, and the
// two are the same text. vistell runs from its command line against
// panelsim; the digest is the page's own, run by node.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/web_view.h"
#include "tools/panelsim/panel_sim.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunCommand;
using e2e::VistellProcess;
using e2e::WaitUntil;

struct WebPassword {
  const char* name;
  const char* codePage;
  const char* typed;       // UTF-8, as the command line and the browser have it
  const char* panelBytes;  // the code page's bytes, from its table
};

// 1252: é is E9. 950 (Big5): 密 is B1 4B, 碼 is BD 58.
constexpr WebPassword kPasswords[] = {
    {"Cp1252", "1252", "p\xC3\xA9", "p\xE9"},
    {"Cp950", "950", "\xE5\xAF\x86\xE7\xA2\xBC", "\xB1\x4B\xBD\x58"},
};

class WebLoginEndToEnd : public ::testing::TestWithParam<WebPassword> {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_e2e_weblogin");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    platform::RemoveTree(work_);
  }

  // The shipped page's "pwd" for the typed text: its digestText run by node.
  std::string PageDigest(const std::string& typed) {
    std::ifstream in(platform::JoinPath(platform::ProgramFolder(), "public/index.htm"), std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t from = page.find("function digestText");
    const size_t to = page.find("\n}\n", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    std::ofstream(work_ + "/digest.js") << page.substr(from, to + 2 - from)
                                        << "\nprocess.stdout.write(digestText(process.argv[2]));\n";
    return RunCommand("node '" + work_ + "/digest.js' '" + typed + "'");
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

// The right password logs in, its token brings the picture, and a wrong one
// (the code page's bytes hashed, which no browser can send) is refused.
TEST_P(WebLoginEndToEnd, TheTypedPasswordLogsInAndItsTokenBringsThePicture) {
  const WebPassword& p = GetParam();
  ASSERT_EQ(0, std::system("node --version >/dev/null 2>&1")) << "node is not installed: scripts/install-deps brings it";
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n", sim_,
      panelsim::Codec::kViewer, p.panelBytes));
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), p.typed}, "", "",
                         {"LC_ALL=de_DE.UTF-8", std::string("VISTELL_CODEPAGE=") + p.codePage});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << "the panel took the code page's bytes";
  const uint16_t port = e2e::FreeLoopbackPort();
  ASSERT_NE(0, port);
  ASSERT_EQ("ok", vistell.Ask("web " + std::to_string(port)));
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string curl = "curl -s --max-time 10 ";

  const std::string digest = PageDigest(p.typed);
  ASSERT_FALSE(digest.empty());
  // The page takes an answer equal to the Base64 of its digest as the token.
  const std::string token = RunCommand("printf %s '" + digest + "' | base64 -w0");
  EXPECT_EQ(token, RunCommand(curl + "--data-raw 'account=x&pwd=" + digest + "' " + base));
  const std::string jpeg = work_ + "/screen.jpg";
  EXPECT_EQ("200", RunCommand(curl + "-o " + jpeg + " -w '%{http_code}' '" + base + "Screen.jpg?h=" + token + "&t=1'"));
  EXPECT_GT(fs::file_size(jpeg), 0u);

  const std::string bytesDigest = e2e::DigestTextOf(p.panelBytes);
  EXPECT_NE(RunCommand("printf %s '" + bytesDigest + "' | base64 -w0"),
            RunCommand(curl + "--data-raw 'account=x&pwd=" + bytesDigest + "' " + base));

  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

INSTANTIATE_TEST_SUITE_P(CodePages, WebLoginEndToEnd, ::testing::ValuesIn(kPasswords),
                         [](const ::testing::TestParamInfo<WebPassword>& info) { return std::string(info.param.name); });

}  // namespace

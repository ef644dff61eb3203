// A path too long for the field that holds it is refused, never cut: cut, it
// names another file. vistell runs from its command line against panelsim.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

// A folder below `base` whose path is `length` bytes long, of components
// within the 255 bytes a name may take.
std::string DeepFolder(const std::string& base, size_t length) {
  std::string path = base;
  while (path.size() + 1 < length) path += "/" + std::string(std::min<size_t>(length - path.size() - 1, 100), 'd');
  fs::create_directories(path);
  return path;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LongPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_e2e_long_paths");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(
        "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=63488\n", sim_));
    sim_->StartAnimation(100);
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

// The project's path is the temporary folder T, the upload's own folder in it
// ("/vistell-upload-<pid>-XXXXXX") and "/bXXXXXXXX.cin": T + 37 + the pid's
// digits (1 to 7) bytes. The upload holds 260 of them, the connection file's
// field 267: T of 223 is too long for the upload alone, 250 for both. Either
// ends the start with the message naming the upload's folder, and no upload is
// tried. The message is the interface language's.
TEST_F(LongPaths, ATemporaryFolderTooDeepForTheProjectEndsTheStartWithItsMessage) {
  struct Language {
    const char* name;
    std::string said;
  };
  const Language languages[] = {{"English", "box Temporary folder path too long: "},
                                {"TradChinese", "box 暫存資料夾路徑太長："}};
  for (const size_t length : {size_t{223}, size_t{250}}) {
    for (const Language& language : languages) {
      SCOPED_TRACE(std::to_string(length) + " " + language.name);
      const std::string temp = DeepFolder(work_ + "/t" + std::to_string(length) + language.name, length);
      const int loginsBefore = sim_->LoginCount();
      // Each language's program folder and settings of its own.
      const std::string own = work_ + "/" + language.name + std::to_string(length);
      const std::string program =
          e2e::PrivateProgramFolder(own, std::string("[Environment]\r\nLanguage=") + language.name + "\r\n");
      VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program,
                             {"TMPDIR=" + temp, "XDG_CONFIG_HOME=" + own});
      const std::string box = vistell.AnswerBox();
      EXPECT_EQ(0u, box.rfind(language.said + temp + "/", 0)) << box;
      EXPECT_EQ(1, vistell.WaitExit());
      EXPECT_EQ(loginsBefore, sim_->LoginCount()) << "nothing is fetched for a path that cannot be held";
      EXPECT_TRUE(fs::is_empty(temp)) << "the upload's folder goes at the end";
    }
  }
}

// A program folder of 252 bytes: its "RecordVideo" takes 264, and the
// field 259. Cut, the path names "<program>/Record", made here so that a
// recording that went there would show.
TEST_F(LongPaths, AProgramFolderTooDeepForTheRecordFolderGivesNoRecordFolder) {
  const std::string root = DeepFolder(work_ + "/p", 252 - std::string("/program").size());
  const std::string program =
      e2e::PrivateProgramFolder(root, "[Environment]\r\nNetPort=12348\r\nLanguage=English\r\n");
  ASSERT_EQ(252u, program.size());
  fs::create_directories(program + "/Record");
  {
    VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status") << vistell.Ask("peek");
    ASSERT_EQ("ok", vistell.Ask("command 32798"));  // start recording
    EXPECT_EQ("box Record folder path too long: " + program + "/RecordVideo", vistell.AnswerBox());
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }
  EXPECT_TRUE(fs::is_empty(program + "/Record")) << "a recording under the cut path";
  std::string saved;
  for (const auto& entry : fs::recursive_directory_iterator(work_ + "/config"))
    if (entry.path().filename() == "Vistell.env") saved = FileText(entry.path().string());
  EXPECT_NE(std::string::npos, saved.find("\r\nRecordPath=\r\n")) << "saved: " << saved;
}

}  // namespace

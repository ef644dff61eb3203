// File paths are the system's own bytes: with every folder below one named
// with é and 設定, under UTF-8 and Latin-1, vistell opens its session,
// records, takes a typed record folder, finds its settings on the next start,
// and makes no folder under another name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

struct PathLocale {
  const char* name;
  const char* locale;
  // The bytes that name "dé-設定" and "Vidéo" there, from the encoding's
  // table: é is C3 A9 in UTF-8 and E9 in Latin-1. 設定 has no Latin-1 form;
  // its UTF-8 bytes still name a file there.
  const char* folder;
  const char* video;
  // The folder's name as the locale reads it, in UTF-8: in Latin-1 each
  // byte is one character (E9 é, E8 è, A8 ¨, AD soft hyphen, E5 å, AE ®, 9A
  // a control character).
  const char* shownFolder;
};

constexpr PathLocale kLocales[] = {
    {"Utf8", "de_DE.UTF-8", "d\xC3\xA9-\xE8\xA8\xAD\xE5\xAE\x9A", "Vid\xC3\xA9o",
     "d\xC3\xA9-\xE8\xA8\xAD\xE5\xAE\x9A"},
    {"Latin1", "de_DE.ISO-8859-1", "d\xE9-\xE8\xA8\xAD\xE5\xAE\x9A", "Vid\xE9o",
     "d\xC3\xA9-\xC3\xA8\xC2\xA8\xC2\xAD\xC3\xA5\xC2\xAE\xC2\x9A"},
};

constexpr char kStartRecording[] = "command 32798";
constexpr char kStopRecording[] = "command 32799";
constexpr char kSettings[] = "command 32797";
constexpr char kRecordFolderField[] = "1009";

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The program's settings and temporary folders below `root`; its test control
// and Qt's runtime folder stay in the work folder, as Qt names files in UTF-8.
std::vector<std::string> Environment(const PathLocale& p, const std::string& root) {
  fs::create_directories(root + "/config");
  fs::create_directories(root + "/tmp");
  return {"LC_ALL=" + std::string(p.locale), "XDG_CONFIG_HOME=" + root + "/config", "TMPDIR=" + root + "/tmp"};
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FilePathsEndToEnd : public ::testing::TestWithParam<PathLocale> {
 protected:
  void SetUp() override {
    const std::string charmap = e2e::RunCommand("LC_ALL=" + std::string(GetParam().locale) + " locale charmap 2>/dev/null");
    ASSERT_NE(std::string::npos, charmap.find(GetParam().name == std::string("Utf8") ? "UTF-8" : "ISO-8859-1"))
        << GetParam().locale << " is not generated: scripts/install-deps makes it";
    work_ = platform::MakePrivateTempFolder("vistell_e2e_paths");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(
        "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=63488\n", sim_));
    sim_->StartAnimation(100);
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  // Records a moment into `folder`: a video ffprobe reads a length from.
  void RecordInto(VistellProcess& vistell, const std::string& folder) {
    ASSERT_EQ("ok", vistell.Ask(kStartRecording));
    std::string video;
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& entry : fs::directory_iterator(folder)) video = entry.path().string();
      return !video.empty() && fs::file_size(video) > 20000;
    })) << "no video in " << folder << " (" << vistell.Ask("peek") << ")";
    ASSERT_EQ("ok", vistell.Ask(kStopRecording));
    std::string said;
    EXPECT_TRUE(WaitUntil([&] { return e2e::VideoSeconds(video, &said) > 0; })) << "ffprobe: " << said;
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

TEST_P(FilePathsEndToEnd, EveryFolderIsUsedByItsOwnBytes) {
  const PathLocale& p = GetParam();
  const std::string root = work_ + "/" + p.folder;
  const std::string video = root + "/" + p.video;
  // A record folder typed in the settings shows the same in both locales.
  const std::string typed = work_ + "/" + p.video;
  fs::create_directories(video);
  fs::create_directories(typed);
  fs::create_directories(root + "/home");
  const std::string program = e2e::PrivateProgramFolder(root, "[Environment]\r\nRecordPath=" + video + "\r\n");

  // Settings kept under XDG_CONFIG_HOME, then under HOME alone.
  for (const bool underHome : {false, true}) {
    SCOPED_TRACE(underHome ? "HOME" : "XDG_CONFIG_HOME");
    std::vector<std::string> environment = Environment(p, root);
    environment.push_back("HOME=" + root + "/home");
    if (underHome) environment.push_back("XDG_CONFIG_HOME=");
    const std::string settingsFolder = underHome ? root + "/home/.config" : root + "/config";
    const auto saved = [&] {
      for (const auto& entry : fs::recursive_directory_iterator(settingsFolder))
        if (entry.path().filename() == "Vistell.env") return FileText(entry.path().string());
      return std::string();
    };
    {
      VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "120"}, "",
                             program, environment);
      ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status") << vistell.Ask("peek");
      if (!underHome) {
        ASSERT_NO_FATAL_FAILURE(RecordInto(vistell, video));
        // The dialog shows the folder as the locale reads its bytes, and
        // takes a folder typed there by its bytes.
        ASSERT_EQ("ok", vistell.Ask(kSettings));
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") != "none"; }));
        EXPECT_EQ("field " + work_ + "/" + p.shownFolder + "/Vid\xC3\xA9o",
                  vistell.Ask(std::string("field ") + kRecordFolderField))
            << "the record folder as the dialog shows it";
        ASSERT_EQ("ok", vistell.Ask(std::string("focus ") + kRecordFolderField));
        ASSERT_EQ("ok", vistell.Ask("type " + work_ + "/Vid\xC3\xA9o"));
        ASSERT_EQ("ok", vistell.Ask("press 1"));
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; }));
      }
      EXPECT_EQ("ok", vistell.Ask("close"));
      EXPECT_EQ(0, vistell.WaitExit());
    }
    EXPECT_NE(std::string::npos, saved().find("\r\nRefreshTimeSpan=120\r\n")) << "saved: " << saved();
    if (!underHome) {
      EXPECT_NE(std::string::npos, saved().find("\r\nRecordPath=" + typed + "\r\n")) << saved();
    }
    // The next start reads what was saved: the value given before comes
    // back, and the typed folder takes the recording.
    {
      VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program, environment);
      ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status") << vistell.Ask("peek");
      if (!underHome) {
        ASSERT_NO_FATAL_FAILURE(RecordInto(vistell, typed));
      }
      EXPECT_EQ("ok", vistell.Ask("close"));
      EXPECT_EQ(0, vistell.WaitExit());
    }
    EXPECT_NE(std::string::npos, saved().find("\r\nRefreshTimeSpan=120\r\n")) << "saved: " << saved();
  }

  // No folder came up under another name: each holds what the test and the
  // program's own names put there.
  EXPECT_EQ((std::set<std::string>{"config", "control", "tmp", p.folder, p.video}), NamesIn(work_));
  EXPECT_EQ((std::set<std::string>{"config", "home", "program", "tmp", p.video}), NamesIn(root));
  EXPECT_EQ((std::set<std::string>{"Korva Industrial Automation"}), NamesIn(root + "/config"));
  EXPECT_EQ((std::set<std::string>{".config"}), NamesIn(root + "/home"));
  EXPECT_EQ((std::set<std::string>{}), NamesIn(root + "/tmp"));
  std::set<std::string> own = NamesIn(program);
  for (const std::string& name : NamesIn(platform::ProgramFolder())) own.erase(name);
  EXPECT_EQ((std::set<std::string>{}), own) << "names beyond those of the build's program folder";
}

// A launcher in such a folder, unpacking into such a temporary folder: its
// program opens the session, and what it unpacked goes at its end.
TEST_P(FilePathsEndToEnd, ALauncherUnpacksRunsAndCleansUpThere) {
  const PathLocale& p = GetParam();
  const std::string root = work_ + "/" + p.folder;
  const std::string program = e2e::PrivateProgramFolder(root, "[Environment]\r\nLanguage=English\r\n");
  const std::string launch = root + "/launch";
  fs::create_directories(launch);
  ASSERT_EQ(0, MakeStandaloneExecutable(program, platform::JoinPath(program, "vistell"), launch + "/vistell",
                                        "127.0.0.1 " + std::to_string(sim_->Port()) + " secret", "English"));
  {
    VistellProcess vistell(work_, {}, "", launch, Environment(p, root));
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status") << vistell.Ask("peek");
    EXPECT_EQ(1u, NamesIn(root + "/tmp").size()) << "the unpacked folder";
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }
  EXPECT_EQ((std::set<std::string>{}), NamesIn(root + "/tmp"));
  EXPECT_EQ((std::set<std::string>{"config", "control", "tmp", p.folder}), NamesIn(work_));
}

INSTANTIATE_TEST_SUITE_P(Locales, FilePathsEndToEnd, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<PathLocale>& info) { return std::string(info.param.name); });

}  // namespace

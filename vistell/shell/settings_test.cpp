#include "vistell/shell/settings.h"
#include "vistell/shell/file_maker_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "vistell/core/desktop.h"
#include "vistell/core/ini_file.h"
#include "vistell/shell/file_version.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    SetTextCodePageOverride(1252);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) oldConfig_ = old, hadConfig_ = true;
    config_ = platform::JoinPath(temp_.path, "config");
    program_ = platform::JoinPath(temp_.path, "program");
    platform::MakeFolders(config_);
    platform::MakeFolders(program_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    SetTextCodePageOverride(0);
    ResetSettings();
  }
  std::string ProgramFile() const { return platform::JoinPath(program_, "Vistell.env"); }

  ScopedTempFolder temp_;
  ScopedUiRecorder ui_;
  std::string config_, program_, oldConfig_;
  bool hadConfig_ = false;
};

TEST_F(SettingsTest, WritesEveryKeyInOrderWithCrLf) {
  EnvironmentSettings::SearchIP = 1;
  ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::StaticIP, "127.0.0.5"));
  EnvironmentSettings::NetPort = 12348;
  ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::Language, "English"));
  EnvironmentSettings::RefreshTimeSpan = 50;
  EnvironmentSettings::bAlarmRecord = 1;
  ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, "/srv/rec"));
  EnvironmentSettings::CommDelayTime = 20;
  EnvironmentSettings::bReconnect = 1;
  EnvironmentSettings::nReconnect = 7;
  EnvironmentSettings::WebService = 1;
  EnvironmentSettings::HttpPort = 8080;
  ASSERT_TRUE(platform::CopyToField(FileMakerSettings::DefaultPassword, "24681357"));
  SaveEnvironment();
  EXPECT_EQ(
      "[Environment]\r\nSearchIP=1\r\nStaticIP=127.0.0.5\r\nNetPort=12348\r\nLanguage=English\r\n"
      "RefreshTimeSpan=50\r\nbAlarmRecord=1\r\nRecordPath=/srv/rec\r\nCommDelayTime=20\r\nbReconnect=1\r\n"
      "nReconnect=7\r\nHttpPort=8080\r\nFileMakerPassword=24681357\r\n",
      ReadAll(PerUserSettingsPath()));
  EXPECT_EQ(config_ + "/Korva Industrial Automation/QMX Vistell/" + g_FileVersion.GetVersionText() + "/Vistell.env",
            PerUserSettingsPath());

  ResetSettings();
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_EQ(1, EnvironmentSettings::SearchIP);
  EXPECT_STREQ("127.0.0.5", EnvironmentSettings::StaticIP);
  EXPECT_STREQ("English", EnvironmentSettings::Language);
  EXPECT_EQ(50, EnvironmentSettings::RefreshTimeSpan);
  EXPECT_STREQ("/srv/rec", EnvironmentSettings::RecordPath);
  EXPECT_EQ(7, EnvironmentSettings::nReconnect);
  EXPECT_EQ(1, EnvironmentSettings::bReconnect);
  EXPECT_EQ(20, EnvironmentSettings::CommDelayTime);
  EXPECT_EQ(0, EnvironmentSettings::WebService) << "the web switch is never stored";
  EXPECT_EQ(8080, EnvironmentSettings::HttpPort);
  EXPECT_STREQ("24681357", FileMakerSettings::DefaultPassword);
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
}

TEST_F(SettingsTest, MissingAndOddValuesTakeTheirDefaults) {
  WriteAll(ProgramFile(), "[Environment]\r\nNetPort=\r\nRefreshTimeSpan=70000\r\nHttpPort=web\r\nnReconnect= 5 \r\n");
  EnvironmentSettings::SearchIP = 9;  // no default: a missing key keeps it
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_EQ(9, EnvironmentSettings::SearchIP);
  EXPECT_EQ(12348, EnvironmentSettings::NetPort) << "empty value";
  EXPECT_EQ(4464, EnvironmentSettings::RefreshTimeSpan) << "low 16 bits";
  EXPECT_EQ(0, EnvironmentSettings::HttpPort) << "not a number";
  EXPECT_EQ(5, EnvironmentSettings::nReconnect);
  EXPECT_EQ(0, EnvironmentSettings::bReconnect);
  std::string record = platform::JoinPath(program_, "RecordVideo");
  EXPECT_EQ(record, EnvironmentSettings::RecordPath);
  EXPECT_TRUE(IsFolder(record)) << "the default folder is made";
}

// A recording folder longer than its 259-byte field is not cut to another
// folder's path: the default stays. One of 259 bytes is taken whole.
TEST_F(SettingsTest, ARecordFolderTooLongForItsFieldIsNotCut) {
  const std::string fits = "/" + std::string(257, 'a') + "b", longer = fits + "c";
  ASSERT_EQ(259u, fits.size());
  WriteAll(ProgramFile(), "[Environment]\r\nRecordPath=" + longer + "\r\n");
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_EQ(platform::JoinPath(program_, "RecordVideo"), EnvironmentSettings::RecordPath);
  WriteAll(ProgramFile(), "[Environment]\r\nRecordPath=" + fits + "\r\n");
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_EQ(fits, EnvironmentSettings::RecordPath);
}

TEST_F(SettingsTest, PerUserFileComesFirstAndExitWritesOne) {
  WriteAll(ProgramFile(), "[Environment]\r\nRefreshTimeSpan=100\r\n");
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_EQ(100, EnvironmentSettings::RefreshTimeSpan) << "a fresh user reads the program folder's file";
  SaveEnvironment();
  std::string saved = ReadAll(PerUserSettingsPath());
  EXPECT_NE(std::string::npos, saved.find("RefreshTimeSpan=100\r\n"));
  EXPECT_NE(std::string::npos, saved.find("HttpPort=80\r\n"));

  WriteAll(ProgramFile(), "[Environment]\r\nRefreshTimeSpan=200\r\n");  // newer, still second
  ResetSettings();
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_EQ(100, EnvironmentSettings::RefreshTimeSpan);

  // Another version has another per-user folder and reads the program's file.
  ResetSettings();
  LoadEnvironmentFrom(platform::JoinPath(config_, "other/Vistell.env"), program_);
  EXPECT_EQ(200, EnvironmentSettings::RefreshTimeSpan);
}

TEST_F(SettingsTest, ProgramReadsItsUsersFileElseTheOneBesideIt) {
  platform::MakeFolders(PerUserSettingsFolder());
  WriteAll(PerUserSettingsPath(), "[Environment]\r\nRefreshTimeSpan=77\r\n");
  LoadEnvironment();
  EXPECT_EQ(77, EnvironmentSettings::RefreshTimeSpan);
  std::remove(PerUserSettingsPath().c_str());
  LoadEnvironment();
  EXPECT_EQ(33, EnvironmentSettings::RefreshTimeSpan) << "the shipped file beside the program";
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
}

TEST_F(SettingsTest, NoFileAnywhereReportsAndStillGivesWorkingValues) {
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  auto boxes = ui_.recorder.Boxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Open " + Utf8ToWide(ProgramFile()) + u" fail", boxes[0].text);
  EXPECT_EQ(33, EnvironmentSettings::RefreshTimeSpan);
  EXPECT_EQ(12348, EnvironmentSettings::NetPort);
  EXPECT_EQ(3, EnvironmentSettings::nReconnect);
  EXPECT_EQ(80, EnvironmentSettings::HttpPort);
}

TEST_F(SettingsTest, ShippedFileGivesTheDefaults) {
  std::string shipped = platform::JoinPath(platform::ProgramFolder(), "Vistell.env");
  std::string text = ReadAll(shipped);
  ASSERT_FALSE(text.empty()) << shipped;
  for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    EXPECT_EQ('\r', text[i - 1]) << "every line ends with CR LF";
  WriteAll(ProgramFile(), text);
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
  EXPECT_EQ(12348, EnvironmentSettings::NetPort);
  EXPECT_EQ(33, EnvironmentSettings::RefreshTimeSpan);
  EXPECT_EQ(3, EnvironmentSettings::nReconnect);
  EXPECT_EQ(80, EnvironmentSettings::HttpPort);
  EXPECT_EQ(platform::JoinPath(program_, "RecordVideo"), EnvironmentSettings::RecordPath);
  EXPECT_STREQ(kDefaultFileMakerPassword, FileMakerSettings::DefaultPassword);
}

// The dialog's bounds apply after the numbers were cut to 16 bits, but for 0
// tries (no reconnect at all), which only a file gives. A number outside them
// takes the nearer bound, and a box names the file, the line and the number
// in use, which the dialog then shows.
TEST_F(SettingsTest, NumbersFromTheFileKeepTheDialogsRangesAndSaySo) {
  struct Case {
    const char* line;
    std::atomic<uint16_t>* field;
    int expected;
    const char* range;  // said when the value is outside it
  };
  const Case cases[] = {
      {"RefreshTimeSpan=-5", &EnvironmentSettings::RefreshTimeSpan, 5000, "33 to 5000"},  // 65531
      {"RefreshTimeSpan=0", &EnvironmentSettings::RefreshTimeSpan, 33, "33 to 5000"},
      {"RefreshTimeSpan=32", &EnvironmentSettings::RefreshTimeSpan, 33, "33 to 5000"},
      {"RefreshTimeSpan=2e3", &EnvironmentSettings::RefreshTimeSpan, 33, "33 to 5000"},
      {"RefreshTimeSpan=5001", &EnvironmentSettings::RefreshTimeSpan, 5000, "33 to 5000"},
      {"RefreshTimeSpan=70000", &EnvironmentSettings::RefreshTimeSpan, 4464, nullptr},
      {"RefreshTimeSpan=65569", &EnvironmentSettings::RefreshTimeSpan, 33, nullptr},  // 33 in the low bits
      // 0 is no reconnect at all, kept as read.
      {"nReconnect=65536", &EnvironmentSettings::nReconnect, 0, nullptr},  // 0 in the low bits
      {"nReconnect=0", &EnvironmentSettings::nReconnect, 0, nullptr},
      {"nReconnect=11", &EnvironmentSettings::nReconnect, 10, "0 to 10"},
      {"nReconnect=10", &EnvironmentSettings::nReconnect, 10, nullptr},
      {"nReconnect=-1", &EnvironmentSettings::nReconnect, 10, "0 to 10"},
      {"CommDelayTime=1001", &EnvironmentSettings::CommDelayTime, 1000, "0 to 1000"},
      {"CommDelayTime=-1", &EnvironmentSettings::CommDelayTime, 1000, "0 to 1000"},
      {"CommDelayTime=0", &EnvironmentSettings::CommDelayTime, 0, nullptr},
      {"CommDelayTime=65636", &EnvironmentSettings::CommDelayTime, 100, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetSettings();
    WriteAll(ProgramFile(), std::string("[Environment]\r\n") + c.line + "\r\n");
    const size_t boxes = ui_.recorder.Boxes().size();
    LoadEnvironmentFrom(PerUserSettingsPath(), program_);
    EXPECT_EQ(c.expected, c.field->load());
    if (c.range == nullptr) {
      EXPECT_EQ(boxes, ui_.recorder.Boxes().size());
      continue;
    }
    ASSERT_EQ(boxes + 1, ui_.recorder.Boxes().size());
    EXPECT_EQ(Utf8ToWide(ProgramFile() + ":\n" + c.line + " is outside " + c.range + "; " +
                         std::to_string(c.expected) + " is used"),
              ui_.recorder.Boxes().back().text);
  }
  // All at once, one box.
  WriteAll(ProgramFile(), "[Environment]\r\nRefreshTimeSpan=-1\r\nCommDelayTime=2000\r\nnReconnect=3\r\n");
  const size_t boxes = ui_.recorder.Boxes().size();
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  ASSERT_EQ(boxes + 1, ui_.recorder.Boxes().size());
  EXPECT_EQ(Utf8ToWide(ProgramFile() + ":\nRefreshTimeSpan=-1 is outside 33 to 5000; 5000 is used\n"
                                       "CommDelayTime=2000 is outside 0 to 1000; 1000 is used"),
            ui_.recorder.Boxes().back().text);
}

// A save that ran out of disk may leave a 0-byte per-user file, which is no
// settings to start from.
TEST_F(SettingsTest, AnEmptySettingsFileCountsAsMissing) {
  platform::MakeFolders(PerUserSettingsFolder());
  WriteAll(PerUserSettingsPath(), "");
  WriteAll(ProgramFile(), "[Environment]\r\nLanguage=English\r\nRefreshTimeSpan=100\r\n");
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_STREQ("English", EnvironmentSettings::Language) << "the program folder's file is read";
  EXPECT_EQ(100, EnvironmentSettings::RefreshTimeSpan);
  EXPECT_TRUE(ui_.recorder.Boxes().empty());

  ResetSettings();
  WriteAll(PerUserSettingsPath(), "\r\n \r\n");
  WriteAll(ProgramFile(), "");
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  auto boxes = ui_.recorder.Boxes();
  ASSERT_EQ(1u, boxes.size()) << "neither file holds settings";
  EXPECT_EQ(u"Open " + Utf8ToWide(ProgramFile()) + u" fail", boxes[0].text);
  EXPECT_EQ(33, EnvironmentSettings::RefreshTimeSpan);
}

TEST_F(SettingsTest, AFailedSaveSaysSoAndLeavesTheOldFile) {
  platform::MakeFolders(PerUserSettingsFolder());
  WriteAll(PerUserSettingsPath(), "[Environment]\r\nRefreshTimeSpan=77\r\n");
  EnvironmentSettings::RefreshTimeSpan = 90;
  ASSERT_TRUE(SaveEnvironment());
  EXPECT_NE(std::string::npos, ReadAll(PerUserSettingsPath()).find("RefreshTimeSpan=90\r\n"));
  // A folder the file cannot be written in, whoever runs the test: read-only
  // in a mount namespace of its own (file modes do not stop root).
  const std::string folder = PerUserSettingsFolder();
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (!platform::MountReadOnly(folder)) return std::string("no read-only mount");
    EnvironmentSettings::RefreshTimeSpan = 120;
    // A failed save leaves its cause for the line that tells it.
    std::string out = SaveEnvironment() ? "saved" : std::string("failed: ") + std::strerror(errno);
    out += ReadAll(PerUserSettingsPath()).find("RefreshTimeSpan=90\r\n") != std::string::npos ? ", old file kept"
                                                                                              : ", old file changed";
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    return out + ", entries " + std::to_string(entries);
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
  EXPECT_EQ(run.report, "failed: Read-only file system, old file kept, entries 1")
      << "the settings file alone, no temporary file";
}

// XDG_CONFIG_HOME of 220 characters gives 268, more than the folder maker
// takes; the box names that cause, not the system's "File name too long".
// The same folder made by hand takes the settings.
TEST_F(SettingsTest, ASettingsFolderTooDeepToMakeFailsTheSaveNamingWhy) {
  std::string deep = config_;
  while (deep.size() < 220) deep += "/" + std::string(std::min<size_t>(219 - deep.size(), 60), 'c');
  ASSERT_EQ(220u, deep.size());
  platform::MakeFolders(deep);
  setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
  errno = 0;
  EXPECT_FALSE(SaveEnvironment());
  EXPECT_EQ("its folder's path is longer than 259 characters", SaveFailureText(errno));
  EXPECT_FALSE(std::filesystem::exists(PerUserSettingsPath()));

  ASSERT_TRUE(platform::MakeFolders(PerUserSettingsFolder()));
  EnvironmentSettings::RefreshTimeSpan = 90;
  EXPECT_TRUE(SaveEnvironment()) << std::strerror(errno);
  EXPECT_NE(std::string::npos, ReadAll(PerUserSettingsPath()).find("\r\nRefreshTimeSpan=90\r\n"));
}

// The settings hold the launcher maker's password, a connection file may
// hold a password too: each is the user's alone whatever the umask, and a
// file open to others before is closed to them.
TEST_F(SettingsTest, TheSettingsAndConnectionFilesAreTheUsersAlone) {
  const mode_t mask = ::umask(0);
  const std::string vin = platform::JoinPath(temp_.path, "panel.vin");
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  for (const mode_t there : {0u, 0644u, 0666u}) {
    SCOPED_TRACE(there);
    std::filesystem::remove_all(config_ + "/Korva Industrial Automation");
    std::filesystem::remove(vin);
    if (there != 0) {
      platform::MakeFolders(PerUserSettingsFolder());
      for (const std::string& path : {PerUserSettingsPath(), vin}) {
        WriteAll(path, "[Environment]\r\n");
        ASSERT_EQ(0, ::chmod(path.c_str(), there));
      }
    }
    ASSERT_TRUE(SaveEnvironment());
    ASSERT_TRUE(WriteVinFile(vin.c_str()));
    EXPECT_EQ(0600u, mode(PerUserSettingsPath()));
    EXPECT_EQ(0600u, mode(vin));
    EXPECT_EQ(0700u, mode(PerUserSettingsFolder()));
  }
  ::umask(mask);
}

// A launcher unpacks the program with a settings file of its maker's into a
// temporary folder it holds: neither that file's values nor a record folder
// in that folder may reach the user's own settings, only what the user set
// in the run. The unpacked file here differs from the defaults in every key
// it holds.
TEST_F(SettingsTest, ALaunchersRunKeepsOnlyWhatItsUserSetInIt) {
  int hold = -1;
  const std::string unpacked = platform::MakeHeldTempFolder("launcher-", &hold);
  ASSERT_FALSE(unpacked.empty());
  WriteAll(unpacked + "/Vistell.env",
           "[Environment]\r\nSearchIP=1\r\nStaticIP=127.0.0.9\r\nNetPort=12349\r\nLanguage=English\r\n"
           "RefreshTimeSpan=100\r\nnReconnect=5\r\nFileMakerPassword=maker1\r\n");
  const auto run = [&](const std::function<void()>& change) {
    ResetSettings();
    LoadEnvironmentFrom(PerUserSettingsPath(), unpacked);
    if (change) change();
    return SaveEnvironment();
  };
  const std::string defaults =
      "[Environment]\r\nSearchIP=0\r\nStaticIP=\r\nNetPort=12348\r\nLanguage=\r\nRefreshTimeSpan=33\r\n"
      "bAlarmRecord=0\r\nRecordPath=\r\nCommDelayTime=20\r\nbReconnect=0\r\nnReconnect=3\r\nHttpPort=80\r\n"
      "FileMakerPassword=90517306\r\n";

  // No settings of the user's: a run that sets nothing makes none.
  EXPECT_TRUE(run({}));
  EXPECT_STREQ("127.0.0.9", EnvironmentSettings::StaticIP) << "the run has the launcher's settings";
  EXPECT_EQ(unpacked + "/RecordVideo", EnvironmentSettings::RecordPath) << "and records beside its program";
  EXPECT_FALSE(std::filesystem::exists(PerUserSettingsPath()));
  // One that sets a key keeps that key, the rest as no file gives them.
  EXPECT_TRUE(run([] { EnvironmentSettings::CommDelayTime = 20; }));
  EXPECT_EQ(defaults, ReadAll(PerUserSettingsPath()));
  EXPECT_EQ(100, EnvironmentSettings::RefreshTimeSpan) << "the run's own values stay after the save";

  // The user's own file, without a record folder: kept byte for byte by a
  // run that sets nothing, and by one that sets a key but for that key.
  const std::string own = "[Environment]\r\nStaticIP=127.0.0.5\r\nRefreshTimeSpan=250\r\n";
  WriteAll(PerUserSettingsPath(), own);
  EXPECT_TRUE(run({}));
  EXPECT_EQ(unpacked + "/RecordVideo", EnvironmentSettings::RecordPath);
  EXPECT_EQ(own, ReadAll(PerUserSettingsPath()));
  EXPECT_TRUE(run([] { ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::Language, "Turkish")); }));
  EXPECT_EQ(
      "[Environment]\r\nSearchIP=0\r\nStaticIP=127.0.0.5\r\nNetPort=12348\r\nLanguage=Turkish\r\n"
      "RefreshTimeSpan=250\r\nbAlarmRecord=0\r\nRecordPath=\r\nCommDelayTime=0\r\nbReconnect=0\r\n"
      "nReconnect=3\r\nHttpPort=80\r\nFileMakerPassword=90517306\r\n",
      ReadAll(PerUserSettingsPath()));
  // A record folder the user chose in the run is the user's.
  EXPECT_TRUE(run([] { ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, "/srv/rec")); }));
  EXPECT_NE(std::string::npos, ReadAll(PerUserSettingsPath()).find("\r\nRecordPath=/srv/rec\r\n"));

  // Its folder gone, the program runs as ever: every key saved as it is.
  EXPECT_TRUE(platform::RemoveHeldFolder(unpacked));
  WriteAll(PerUserSettingsPath(), own);
  ResetSettings();
  LoadEnvironmentFrom(PerUserSettingsPath(), program_);
  EXPECT_TRUE(SaveEnvironment());
  EXPECT_NE(std::string::npos,
            ReadAll(PerUserSettingsPath()).find("\r\nRecordPath=" + program_ + "/RecordVideo\r\n"));
}

// A small full file system in a mount namespace of its own (no privileges
// needed); the file saved before stays whole.
TEST_F(SettingsTest, AFullDiskKeepsTheLastSettingsWhole) {
  platform::MakeFolders(PerUserSettingsFolder());
  const std::string folder = PerUserSettingsFolder();
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&]() -> std::string {
    if (!platform::MountTinyFileSystem(folder, 64 * 1024)) return std::string("no tmpfs: ") + std::strerror(errno);
    std::string out;
    const auto say = [&](const std::string& line) { out += line + "\n"; };
    EnvironmentSettings::RefreshTimeSpan = 90;
    say(std::string("first save ") + (SaveEnvironment() ? "ok" : "failed"));
    const std::string before = ReadAll(PerUserSettingsPath());
    // Fill the file system to the last byte.
    const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char block[4096] = {};
    while (::write(filler, block, sizeof block) > 0) {
    }
    while (::write(filler, block, 1) > 0) {
    }
    ::close(filler);
    EnvironmentSettings::RefreshTimeSpan = 120;
    say(std::string("full save ") + (SaveEnvironment() ? "ok" : std::string("failed: ") + std::strerror(errno)));
    say(std::string("old file ") + (ReadAll(PerUserSettingsPath()) == before ? "whole" : "changed"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    say("entries " + std::to_string(entries));
    ResetSettings();
    LoadEnvironmentFrom(PerUserSettingsPath(), program_);
    say("read back " + std::to_string(EnvironmentSettings::RefreshTimeSpan.load()));
    return out;
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no private mount namespace here (" << run.skipped << "): not tested";
  EXPECT_EQ("first save ok\nfull save failed: No space left on device\nold file whole\nentries 2\nread back 90\n", run.report)
      << "entries: the settings file and the filler, no temporary file";
}

// StaticIP holds 256 bytes and Language 127. Neither key has a default, so
// the field keeps what it held.
TEST_F(SettingsTest, AValueLongerThanItsFieldIsKeptOutWhole) {
  struct Case {
    size_t address, language;
  };
  for (const Case& c : {Case{256, 127}, Case{257, 127}, Case{256, 128}, Case{2046, 2047}}) {
    SCOPED_TRACE(std::to_string(c.address) + " " + std::to_string(c.language));
    ResetSettings();
    ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::StaticIP, "127.0.0.9"));
    ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::Language, "English"));
    const std::string address(c.address, 'h'), language(c.language, 'L');
    WriteAll(ProgramFile(), "[Environment]\r\nStaticIP=" + address + "\r\nNetPort=4000\r\nLanguage=" + language +
                                "\r\nHttpPort=8080\r\n");
    LoadEnvironmentFrom("", program_);
    EXPECT_EQ(c.address <= 256 ? address : "127.0.0.9", std::string(EnvironmentSettings::StaticIP));
    EXPECT_EQ(c.language <= 127 ? language : "English", std::string(EnvironmentSettings::Language));
    EXPECT_EQ(4000, EnvironmentSettings::NetPort);
    EXPECT_EQ(8080, EnvironmentSettings::HttpPort);
  }
}

// A FileMakerPassword whose bytes the code page reads as no character
// counts as missing, as a longer one does: shown or sent, it would be '?'.
// The bytes are written by hand: e9 is é in 1252 and a lead byte in 950
// (Big5), which a lone 'p' after it cannot complete; b1 4b is 密.
TEST_F(SettingsTest, AFileMakerPasswordTheCodePageCannotReadCountsAsMissing) {
  struct Case {
    unsigned codePage;
    const char* stored;
    const char* kept;
  };
  const Case cases[] = {
      {1252, "p\xE9", "p\xE9"},
      {950, "p\xE9", kDefaultFileMakerPassword},
      {950, "\xB1\x4B", "\xB1\x4B"},
      {1252, "12345678901234567890", kDefaultFileMakerPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.stored);
    SetTextCodePageOverride(c.codePage);
    ResetSettings();
    WriteAll(ProgramFile(), std::string("[Environment]\r\nFileMakerPassword=") + c.stored + "\r\nHttpPort=8080\r\n");
    LoadEnvironmentFrom("", program_);
    EXPECT_STREQ(c.kept, FileMakerSettings::DefaultPassword);
    EXPECT_EQ(8080, EnvironmentSettings::HttpPort);
  }
}

TEST_F(SettingsTest, ConnectionFileKeepsThePasswordOut) {
  std::string vin = platform::JoinPath(temp_.path, "a.vin");
  ConnectionSettings::Connect = 1;
  ASSERT_TRUE(platform::CopyToField(ConnectionSettings::ConnIP, "127.0.0.1"));
  ConnectionSettings::ConnPort = 12348;
  ASSERT_TRUE(platform::CopyToField(ConnectionSettings::CinPath, "/tmp/x/Project.cin"));
  ASSERT_TRUE(platform::CopyToField(ConnectionSettings::ConnPass, "secret12"));
  WriteVinFile(vin.c_str());
  EXPECT_EQ("[Panel]\r\nConnect=1\r\nConnIP=127.0.0.1\r\nConnPort=12348\r\nCinPath=/tmp/x/Project.cin\r\n",
            ReadAll(vin));

  ResetSettings();
  ASSERT_TRUE(platform::CopyToField(ConnectionSettings::ConnPass, "inmemory"));
  ReadConnectionFile(vin.c_str());
  EXPECT_EQ(1, ConnectionSettings::Connect);
  EXPECT_STREQ("127.0.0.1", ConnectionSettings::ConnIP);
  EXPECT_EQ(12348, ConnectionSettings::ConnPort);
  EXPECT_STREQ("/tmp/x/Project.cin", ConnectionSettings::CinPath);
  EXPECT_STREQ("inmemory", ConnectionSettings::ConnPass) << "the password held in memory stays";

  // An old file with a password line still gives it, when the connection
  // sends it whole; a longer one is refused as a missing key is, never cut.
  WriteAll(vin, "[Panel]\r\nConnPass=abcdefghijklmnopqrs\r\n");
  ReadConnectionFile(vin.c_str());
  EXPECT_STREQ("abcdefghijklmnopqrs", ConnectionSettings::ConnPass);
  WriteAll(vin, "[Panel]\r\nConnPass=short\r\n");
  ReadConnectionFile(vin.c_str());
  EXPECT_STREQ("short", ConnectionSettings::ConnPass);
  WriteAll(vin, "[Panel]\r\nConnPass=abcdefghijklmnopqrsWRONG\r\n");
  ReadConnectionFile(vin.c_str());
  EXPECT_STREQ("short", ConnectionSettings::ConnPass);

  EXPECT_FALSE(ReadConnectionFile(platform::JoinPath(temp_.path, "missing.vin").c_str()));
  ASSERT_EQ(1u, ui_.recorder.Boxes().size());
  EXPECT_STREQ("short", ConnectionSettings::ConnPass) << "nothing changes";
}

// 268 and 257 bytes, the terminator within: cut short, they would name
// another file or panel. Every field stays as it was.
TEST_F(SettingsTest, AConnectionFileValueTooLongForItsFieldRefusesTheFile) {
  const std::string vin = platform::JoinPath(temp_.path, "long.vin");
  const struct {
    size_t cinPath, connIP;
    bool read;
  } cases[] = {
      {267, 256, true}, {268, 10, false}, {10, 257, false}, {3000, 10, false}, {10, 3000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cinPath) + " / " + std::to_string(c.connIP));
    ResetSettings();
    ASSERT_TRUE(platform::CopyToField(ConnectionSettings::CinPath, "/old/Project.cin"));
    ASSERT_TRUE(platform::CopyToField(ConnectionSettings::ConnIP, "127.0.0.9"));
    ConnectionSettings::ConnPort = 4000;
    const std::string path = "/" + std::string(c.cinPath - 1, 'p');
    const std::string address(c.connIP, 'a');
    WriteAll(vin, "[Panel]\r\nConnect=1\r\nConnIP=" + address + "\r\nConnPort=5000\r\nCinPath=" + path + "\r\n");
    const size_t boxes = ui_.recorder.Boxes().size();
    EXPECT_EQ(c.read, ReadConnectionFile(vin.c_str()));
    if (c.read) {
      EXPECT_EQ(path, std::string(ConnectionSettings::CinPath));
      EXPECT_EQ(address, std::string(ConnectionSettings::ConnIP));
      EXPECT_EQ(5000, ConnectionSettings::ConnPort);
      EXPECT_EQ(boxes, ui_.recorder.Boxes().size());
    } else {
      EXPECT_STREQ("/old/Project.cin", ConnectionSettings::CinPath);
      EXPECT_STREQ("127.0.0.9", ConnectionSettings::ConnIP);
      EXPECT_EQ(4000, ConnectionSettings::ConnPort);
      EXPECT_EQ(boxes + 1, ui_.recorder.Boxes().size());
    }
  }
}

// The keys a written file holds, in order.
std::vector<std::string> KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    if (line.find('=') != std::string::npos) keys.push_back(line.substr(0, line.find('=')));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return keys;
}

// Every key the two writers write, set at once to generated values and read
// back in the next round as a new start reads it: blanks and quotes at
// either end (a value that itself begins and ends with a quote), '=', ';',
// '#', '[', control characters, the code page's double-byte characters
// (whose second byte may be ']' or '\'), UTF-8 in the paths, the longest
// each field holds, and nothing. A text with a line break is one the files
// cannot hold, which every field refuses: written anyway, it is left out,
// never a line of another key. A number outside the settings dialog's range
// takes its nearest bound, said in a box. A key the writers add that the
// table below lacks fails here.
TEST_F(SettingsTest, EveryKeyReadsBackAsWritten) {
  SetTextCodePageOverride(950);
  const std::string defaultFolder = platform::JoinPath(program_, "RecordVideo");
  struct Text {
    const char* key;
    char* field;
    size_t size;
    bool path;            // the system's bytes (UTF-8 here), else the code page's
    std::string ifEmpty;  // what an empty value reads back as: a missing key
  };
  const std::vector<Text> texts = {
      {"StaticIP", EnvironmentSettings::StaticIP, sizeof EnvironmentSettings::StaticIP, false, ""},
      {"Language", EnvironmentSettings::Language, sizeof EnvironmentSettings::Language, false, ""},
      {"RecordPath", EnvironmentSettings::RecordPath, sizeof EnvironmentSettings::RecordPath, true, defaultFolder},
      {"FileMakerPassword", FileMakerSettings::DefaultPassword, sizeof FileMakerSettings::DefaultPassword, false,
       kDefaultFileMakerPassword},
      {"ConnIP", ConnectionSettings::ConnIP, sizeof ConnectionSettings::ConnIP, false, ""},
      {"CinPath", ConnectionSettings::CinPath, sizeof ConnectionSettings::CinPath, true, ""},
  };
  struct Number {
    const char* key;
    std::atomic<int32_t>* wide;
    std::atomic<uint16_t>* narrow;
    int64_t low, high;  // what reads back unchanged; the rest takes the nearer bound
  };
  const std::vector<Number> numbers = {
      {"SearchIP", &EnvironmentSettings::SearchIP, nullptr, INT32_MIN, INT32_MAX},
      {"NetPort", nullptr, &EnvironmentSettings::NetPort, 0, 65535},
      {"RefreshTimeSpan", nullptr, &EnvironmentSettings::RefreshTimeSpan, 33, 5000},
      {"bAlarmRecord", nullptr, &EnvironmentSettings::bAlarmRecord, 0, 65535},
      {"CommDelayTime", nullptr, &EnvironmentSettings::CommDelayTime, 0, 1000},
      {"bReconnect", nullptr, &EnvironmentSettings::bReconnect, 0, 65535},
      {"nReconnect", nullptr, &EnvironmentSettings::nReconnect, 0, 10},
      {"HttpPort", nullptr, &EnvironmentSettings::HttpPort, 0, 65535},
      {"Connect", &ConnectionSettings::Connect, nullptr, INT32_MIN, INT32_MAX},
      {"ConnPort", &ConnectionSettings::ConnPort, nullptr, INT32_MIN, INT32_MAX},
  };
  const std::string env = platform::JoinPath(temp_.path, "Vistell.env");
  const std::string vin = platform::JoinPath(temp_.path, "a.vin");

  // Pieces of generated texts; 設 is b3 5d in code page 950, 許 b3 5c.
  const std::vector<std::string> common = {" ", "\t", "\"", "'", "=", ";", "#", "[", "]", "a", "Z", "0",
                                           "\x01", "\x1A", "\x1F", "\x7F", "\v", "\f", "\\"};
  const std::vector<std::string> codePage = {"\xB3\x5D", "\xB3\x5C", "\xA9\x77"};
  const std::vector<std::string> utf8 = {"\xC3\xA9", "\xE8\xA8\xAD"};
  std::mt19937 random(20240611);
  const auto generated = [&](const Text& t, int round) -> std::string {
    const size_t longest = t.size - 1;
    switch (round) {
      case 0: return "";
      case 1: return " pw ";
      case 2: return "\"q\"";
      case 3: return "'";
      case 4: return "\"\"";
      case 5: return "' both ways \"";
      case 6: return std::string(longest - 1, 'x') + " ";
      case 7: return "\t" + std::string(longest - 1, 'y');
      case 8: return "a\nb";  // refused
      case 9: return "a\r";   // refused
      default: break;
    }
    std::string value;
    const size_t length = random() % (longest + 1);
    for (;;) {
      const bool native = random() % 4 == 0;
      const std::vector<std::string>& from = native ? (t.path ? utf8 : codePage) : common;
      const std::string& piece = from[random() % from.size()];
      if (value.size() + piece.size() > length) break;
      value += piece;
    }
    if (random() % 8 == 0 && value.size() + 2 <= longest) value = "\"" + value + "\"";
    return value;
  };
  const auto wideValue = [&](int round) -> int64_t {
    const int64_t fixed[] = {0, INT32_MIN, INT32_MAX, -1, 1};
    return round < 5 ? fixed[round] : static_cast<int32_t>(random());
  };
  const auto narrowValue = [&](const Number& n, int round) -> int64_t {
    const int64_t fixed[] = {0, 65535, n.low, n.high, n.high + 1};
    return round < 5 ? std::min<int64_t>(fixed[round], 65535) : static_cast<int64_t>(random() % 65536);
  };

  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ResetSettings();
    std::vector<std::string> values;
    for (const Text& t : texts) {
      values.push_back(generated(t, round));
      ASSERT_TRUE(platform::CopyToField(t.field, t.size, values.back())) << t.key;
    }
    std::vector<int64_t> set;
    for (const Number& n : numbers) {
      set.push_back(n.wide != nullptr ? wideValue(round) : narrowValue(n, round));
      if (n.wide != nullptr) *n.wide = static_cast<int32_t>(set.back());
      else *n.narrow = static_cast<uint16_t>(set.back());
    }
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(WriteEnvironmentFile(env));
    ASSERT_TRUE(WriteVinFile(vin.c_str()));
    const std::string said = ::testing::internal::GetCapturedStderr();

    const std::string written = ReadAll(env) + ReadAll(vin);
    std::vector<std::string> expectedKeys;
    for (size_t i = 0; i < texts.size(); ++i)
      if (values[i].find_first_of("\r\n") == std::string::npos) expectedKeys.push_back(texts[i].key);
    for (const Number& n : numbers) expectedKeys.push_back(n.key);
    std::vector<std::string> keys = KeysOf(written);
    std::sort(keys.begin(), keys.end());
    std::sort(expectedKeys.begin(), expectedKeys.end());
    ASSERT_EQ(expectedKeys, keys) << "the keys written are not the table's: " << written;

    ResetSettings();
    const size_t boxes = ui_.recorder.Boxes().size();
    LoadEnvironmentFrom(env, program_);
    ASSERT_TRUE(ReadConnectionFile(vin.c_str()));
    for (size_t i = 0; i < texts.size(); ++i) {
      const Text& t = texts[i];
      const std::string& v = values[i];
      const bool breaks = v.find_first_of("\r\n") != std::string::npos;
      EXPECT_EQ(breaks, !IniFile::StoredText(v).has_value()) << t.key;
      if (breaks) {
        EXPECT_NE(std::string::npos, said.find(std::string("the value of ") + t.key + " holds a line break"))
            << said;
        continue;
      }
      EXPECT_EQ(v.empty() ? t.ifEmpty : v, std::string(t.field)) << t.key << " written as " << written;
    }
    std::string outside;
    for (size_t i = 0; i < numbers.size(); ++i) {
      const Number& n = numbers[i];
      const int64_t read = n.wide != nullptr ? int64_t{n.wide->load()} : int64_t{n.narrow->load()};
      EXPECT_EQ(std::clamp(set[i], n.low, n.high), read) << n.key << " written as " << set[i];
      if (set[i] < n.low || set[i] > n.high)
        outside += "\n" + std::string(n.key) + "=" + std::to_string(set[i]) + " is outside " + std::to_string(n.low) +
                   " to " + std::to_string(n.high) + "; " + std::to_string(read) + " is used";
    }
    if (outside.empty()) {
      EXPECT_EQ(boxes, ui_.recorder.Boxes().size());
    } else {
      ASSERT_EQ(boxes + 1, ui_.recorder.Boxes().size());
      EXPECT_EQ(Utf8ToWide(env + ":" + outside), ui_.recorder.Boxes().back().text);
    }
  }
}

TEST_F(SettingsTest, CreateDirectoryTree) {
  std::string deep = platform::JoinPath(temp_.path, "a/b/c");
  EXPECT_EQ(0, CreateDirectoryTree(""));
  EXPECT_EQ(1, CreateDirectoryTree(deep));
  EXPECT_TRUE(IsFolder(deep));
  EXPECT_EQ(0, CreateDirectoryTree(deep)) << "exists already";
  WriteAll(platform::JoinPath(temp_.path, "file"), "x");
  EXPECT_EQ(0, CreateDirectoryTree(platform::JoinPath(temp_.path, "file/sub")));
  EXPECT_EQ(0, CreateDirectoryTree("/" + std::string(300, 'a')));
}

TEST(CopyBoundedToFieldTest, ABoundedTextThatDoesNotFitIsSaidOnStandardError) {
  char field[4] = "ab";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(CopyBoundedToField(field, "xyz", "Name"));
  EXPECT_FALSE(CopyBoundedToField(field, "wxyz", "Name"));
  EXPECT_EQ("vistell: a value of 4 bytes for Name, whose field holds 3, was not stored\n",
            ::testing::internal::GetCapturedStderr());
  EXPECT_STREQ("xyz", field);
}

TEST(FileVersionTest, Texts) {
  CFileVersion version;
  ASSERT_EQ(1, version.Load("1.2.3.4"));
  EXPECT_EQ("1.02.03", version.GetVersionText());
  EXPECT_EQ("1.02.03.4", version.GetFileVersionText());
  EXPECT_EQ(0, version.Load("1.x"));
  EXPECT_EQ("1.02.03", version.GetVersionText()) << "a failed load leaves it";
  ASSERT_EQ(1, version.Load("1.0.0"));
  EXPECT_EQ("1.00.00.0", version.GetFileVersionText());
}

}  // namespace

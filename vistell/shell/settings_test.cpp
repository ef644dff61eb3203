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
#include <sstream>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "vistell/core/desktop.h"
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
// tries (no reconnect at all), which only a file gives.
TEST_F(SettingsTest, NumbersFromTheFileKeepTheDialogsRanges) {
  struct Case {
    const char* line;
    std::atomic<uint16_t>* field;
    int expected;
  };
  const Case cases[] = {
      {"RefreshTimeSpan=-5", &EnvironmentSettings::RefreshTimeSpan, 5000},  // 65531
      {"RefreshTimeSpan=0", &EnvironmentSettings::RefreshTimeSpan, 33},
      {"RefreshTimeSpan=32", &EnvironmentSettings::RefreshTimeSpan, 33},
      {"RefreshTimeSpan=5001", &EnvironmentSettings::RefreshTimeSpan, 5000},
      {"RefreshTimeSpan=70000", &EnvironmentSettings::RefreshTimeSpan, 4464},
      {"RefreshTimeSpan=65569", &EnvironmentSettings::RefreshTimeSpan, 33},  // 33 in the low bits
      // 0 is no reconnect at all, kept as read.
      {"nReconnect=65536", &EnvironmentSettings::nReconnect, 0},  // 0 in the low bits
      {"nReconnect=0", &EnvironmentSettings::nReconnect, 0},
      {"nReconnect=11", &EnvironmentSettings::nReconnect, 10},
      {"nReconnect=10", &EnvironmentSettings::nReconnect, 10},
      {"nReconnect=-1", &EnvironmentSettings::nReconnect, 10},
      {"CommDelayTime=1001", &EnvironmentSettings::CommDelayTime, 1000},
      {"CommDelayTime=-1", &EnvironmentSettings::CommDelayTime, 1000},
      {"CommDelayTime=0", &EnvironmentSettings::CommDelayTime, 0},
      {"CommDelayTime=65636", &EnvironmentSettings::CommDelayTime, 100},
  };
  for (const Case& c : cases) {
    ResetSettings();
    WriteAll(ProgramFile(), std::string("[Environment]\r\n") + c.line + "\r\n");
    LoadEnvironmentFrom(PerUserSettingsPath(), program_);
    EXPECT_EQ(c.expected, c.field->load()) << c.line;
  }
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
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
           "[Environment]\r\nSearchIP=1\r\nStaticIP=10.0.0.9\r\nNetPort=12349\r\nLanguage=English\r\n"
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
  EXPECT_STREQ("10.0.0.9", EnvironmentSettings::StaticIP) << "the run has the launcher's settings";
  EXPECT_EQ(unpacked + "/RecordVideo", EnvironmentSettings::RecordPath) << "and records beside its program";
  EXPECT_FALSE(std::filesystem::exists(PerUserSettingsPath()));
  // One that sets a key keeps that key, the rest as no file gives them.
  EXPECT_TRUE(run([] { EnvironmentSettings::CommDelayTime = 20; }));
  EXPECT_EQ(defaults, ReadAll(PerUserSettingsPath()));
  EXPECT_EQ(100, EnvironmentSettings::RefreshTimeSpan) << "the run's own values stay after the save";

  // The user's own file, without a record folder: kept byte for byte by a
  // run that sets nothing, and by one that sets a key but for that key.
  const std::string own = "[Environment]\r\nStaticIP=192.168.1.5\r\nRefreshTimeSpan=250\r\n";
  WriteAll(PerUserSettingsPath(), own);
  EXPECT_TRUE(run({}));
  EXPECT_EQ(unpacked + "/RecordVideo", EnvironmentSettings::RecordPath);
  EXPECT_EQ(own, ReadAll(PerUserSettingsPath()));
  EXPECT_TRUE(run([] { ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::Language, "Turkish")); }));
  EXPECT_EQ(
      "[Environment]\r\nSearchIP=0\r\nStaticIP=192.168.1.5\r\nNetPort=12348\r\nLanguage=Turkish\r\n"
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

// The settings saved by an ending that cannot wait for the windows (the display
// lost, the bound after an end signal): it saves from a thread of its own while
// the GUI thread may be anywhere, the load's own box among those places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/whole_file.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

// Never the zeros the settings start from: a later start reads port 0.
TEST(SettingsAtEnd, ASaveWhileTheNoFileBoxIsOpenKeepsWorkingValues) {
  ScopedTempFolder temp;
  const std::string config = platform::JoinPath(temp.path, "config");
  const std::string program = platform::JoinPath(temp.path, "program");
  platform::MakeFolders(config);
  platform::MakeFolders(program);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string oldConfig = old != nullptr ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  SetTextCodePageOverride(1252);
  ResetSettings();

  ScopedUiRecorder ui;
  ui.recorder.Hold();
  std::thread load([&program] { LoadEnvironmentFrom(PerUserSettingsPath(), program); });
  ui.recorder.WaitForBoxes(1);
  const bool saved = SaveEnvironment();
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(PerUserSettingsPath(), 1 << 20, text, nullptr)) << "nothing saved";
  ui.recorder.Release();
  load.join();

  EXPECT_TRUE(saved);
  for (const char* line : {"NetPort=12348", "RefreshTimeSpan=33", "nReconnect=3", "HttpPort=80"})
    EXPECT_NE(std::string::npos, text.find(std::string("\r\n") + line + "\r\n")) << line << " in:\n" << text;
  EXPECT_NE(std::string::npos, text.find("\r\nRecordPath=" + platform::JoinPath(program, "RecordVideo") + "\r\n"))
      << text;

  ResetSettings();
  SetTextCodePageOverride(0);
  if (old != nullptr)
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

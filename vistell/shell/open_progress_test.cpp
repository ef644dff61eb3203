// A project that arrives and opens: the progress window's Cancel ends the
// load (-3) with nothing left behind and nothing shown; a connection file
// that cannot be written ends the connection with a box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/codepage.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/testing/armed_timer.h"

namespace {

// A one-screen project made for the upload to deliver, with the settings
// and the shell's globals as at the start.
class OpenProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetShellGlobals();
    cinmake::Project project;
    std::string error;
    ASSERT_TRUE(cinmake::BuildProject("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n", project,
                                      error))
        << error;
    ASSERT_TRUE(cinmake::WriteProject(project, made, error)) << error;
  }
  ScopedTempFolder temp;
  ScopedUiRecorder ui;
  const std::string made = temp.path + "/made.cin";
};

// An upload that delivers the made project where the connection asks, then
// does `after` with its path.
ProjectUploader Delivering(const std::string& made, std::function<void(const std::string&)> after = {}) {
  return [made, after](const char*, uint16_t, const char* path, const char*) {
    std::ifstream in(made, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
    out.close();
    if (after) after(path);
    return out ? 1 : 0;
  };
}

TEST_F(OpenProgress, CancelLeavesNoSessionAndNoMessage) {
  CChildView view(nullptr);
  view.SetProgressShowDelay(0);  // the window shows at once
  view.SetUploader(Delivering(made));
  bool pressed = false;
  // The progress window's Cancel, pressed as soon as the window shows.
  const auto pressCancel = widgets::testing::ArmedTimer::Once(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "131" && w->isVisible())
        if (auto* cancel = w->findChild<QPushButton*>("2")) {
          cancel->click();
          pressed = true;
        }
  });
  EXPECT_EQ(0, view.ConnectFromCommandLine("127.0.0.1", 1, "pw"));
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(view.SessionOpen());
  EXPECT_EQ(nullptr, SessionDesktop()) << "nothing of the session is left";
  EXPECT_TRUE(g_Drivers.empty());
  EXPECT_TRUE(ui.recorder.Boxes().empty()) << "a cancel (-3) shows nothing";
}

// A project that arrived but whose connection file could not be written is
// a failed connection, told with the file and the cause.
TEST_F(OpenProgress, AConnectionFileNotWrittenOpensNoSessionAndABoxSaysWhy) {
  CChildView view(nullptr);
  std::string vin;
  // The project arrives whole; a folder then stands where its connection
  // file goes, which no file may replace.
  view.SetUploader(Delivering(made, [&vin](const std::string& path) {
    vin = path.substr(0, path.size() - 4) + ".vin";
    std::filesystem::create_directory(vin);
  }));
  EXPECT_EQ(0, view.ConnectFromCommandLine("127.0.0.1", 1, "pw"));
  EXPECT_FALSE(view.SessionOpen());
  EXPECT_EQ(nullptr, SessionDesktop());
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(u"Save " + Utf8ToWide(vin) + u" fail: Is a directory", ui.recorder.Boxes()[0].text);
  EXPECT_FALSE(std::filesystem::exists(vin)) << "the connection's files stayed";
}

}  // namespace

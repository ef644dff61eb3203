// The progress window of a project that opens: its Cancel ends the load
// (-3) with nothing left behind and nothing shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <fstream>

#include "tools/cinmake/cinmake.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/testing/armed_timer.h"

namespace {

TEST(OpenProgress, CancelLeavesNoSessionAndNoMessage) {
  ResetSettings();
  ResetShellGlobals();
  ScopedTempFolder temp;
  ScopedUiRecorder ui;
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n", project,
                                    error))
      << error;
  const std::string made = temp.path + "/made.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, made, error)) << error;

  CChildView view(nullptr);
  view.SetProgressShowDelay(0);  // the window shows at once
  view.SetUploader([&](const char*, uint16_t, const char* path, const char*) {
    std::ifstream in(made, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
    return out ? 1 : 0;
  });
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

}  // namespace

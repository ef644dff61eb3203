// Saves pictures of the main window and every dialog, in the built-in
// Traditional Chinese and in English, to <build>/screenshots/ for a person
// to look at. Each picture must come out non-empty and not of one colour.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTreeWidget>
#include <cstring>

#include "platform/folders.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/language.h"
#include "vistell/shell/main_frame.h"
#include "vistell/shell/progress_dialog.h"
#include "vistell/shell/setting_dialog.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/web_setting_dialog.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

// Drives the real widgets through a parameterised fixture, once for each language name. The
// fixture resets the global language and settings, loads the language under test and puts its name
// in front of each picture's file name. The test bodies then show one widget at a time and hand it
// to a shared helper, which runs pending events, grabs the widget, checks the image and writes a
// PNG. The class here feeds the search dialog fixed records, so that picture needs no panel on a
// network.
class TwoPanels : public PanelFinder {
 public:
  std::vector<PanelRecord> Search(uint32_t, const std::atomic<bool>&) override {
    PanelRecord a, b;
    std::strcpy(a.name, "Boiler room");
    std::strcpy(a.model, "QMX-A7");
    std::strcpy(a.panelAddress, "127.0.0.21");
    a.remotePort = 12348;
    std::strcpy(b.name, "Packing line");
    std::strcpy(b.model, "QMX-B10");
    std::strcpy(b.panelAddress, "127.0.0.22");
    return {a, b};
  }
};

std::string ShotFolder() {
  std::string folder = platform::JoinPath(platform::ProgramFolder(), "../screenshots");
  platform::MakeFolders(folder);
  return folder;
}

// A null image ends only this helper, since ASSERT returns from the function it stands in; the
// calling test goes on to its next picture.
void Save(QWidget* widget, const std::string& name) {
  // Lets queued show, layout and paint events run first, so the grab does not catch a half-built
  // widget.
  QCoreApplication::processEvents();
  QImage image = widget->grab().toImage();
  ASSERT_FALSE(image.isNull()) << name;
  bool varied = false;
  // Looks at every second pixel both ways and stops at the first that differs from the top left
  // one: a 640 x 420 image takes at most 320 x 210 = 67200 looks.
  for (int y = 0; y < image.height() && !varied; y += 2)
    for (int x = 0; x < image.width() && !varied; x += 2) varied = image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(varied) << name << " is of one colour";
  std::string path = platform::JoinPath(ShotFolder(), name + ".png");
  EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
}

class ScreenshotTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetLanguage();
    ResetSettings();
    std::string language = GetParam();
    // The built-in language is already in place after the reset; any other must load, or the test
    // body is skipped.
    if (language != "TradChinese") {
      ASSERT_EQ(1, LoadLanguageDll(language.c_str(), platform::ProgramFolder()));
    }
    ASSERT_TRUE(ui.recorder.Boxes().empty());
    EnvironmentSettings::RefreshTimeSpan = 33;
    EnvironmentSettings::nReconnect = 3;
    EnvironmentSettings::CommDelayTime = 100;
    ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, "/home/operator/RecordVideo"));
    prefix = language + "_";
  }
  // Runs even when SetUp failed, so later tests don't inherit this language or these global
  // settings.
  void TearDown() override {
    ResetLanguage();
    ResetSettings();
  }
  ScopedUiRecorder ui;
  std::string prefix;
};

TEST_P(ScreenshotTest, MainFrameAndMenus) {
  CMainFrame frame;
  frame.LoadFrame();
  frame.resize(640, 420);
  frame.show();
  Save(&frame, prefix + "main_frame");
  for (int i = 0; i < frame.menuBar()->actions().size(); ++i) {
    QMenu* menu = frame.menuBar()->actions()[i]->menu();
    // popup() returns at once, where exec() would block until the menu closed and the picture
    // could not be taken.
    menu->popup(QPoint(0, 0));
    Save(menu, prefix + "menu_128_" + std::to_string(i));
    menu->hide();
  }
  QMenu* context = frame.CreateContextMenu(frame.View());
  context->popup(QPoint(0, 0));
  Save(context, prefix + "menu_315");
  context->hide();
}

TEST_P(ScreenshotTest, Dialogs) {
  // Declared outside the blocks so that it outlives both dialogs that hold its address.
  TwoPanels finder;
  {
    CIPSetupDialog dialog(&finder);
    dialog.m_SearchMode = 1;
    dialog.show();
    // Waits for the search to end and for both of the finder's records to be listed.
    ASSERT_TRUE(WaitFor([&] { return !dialog.SearchRunning() && Control<QTreeWidget>(&dialog, 1920)->topLevelItemCount() == 2; }));
    Save(&dialog, prefix + "dialog_500_search");
  }
  {
    CIPSetupDialog dialog(&finder);
    dialog.SetAddress("127.0.0.1");
    dialog.show();
    Save(&dialog, prefix + "dialog_500_typed");
  }
  {
    CAuthorDialog dialog;
    dialog.show();
    Control<QLineEdit>(&dialog, 1005)->setText("abc123");
    Save(&dialog, prefix + "dialog_132");
  }
  {
    CSettingDialog dialog;
    dialog.show();
    Save(&dialog, prefix + "dialog_501");
  }
  {
    CWebSettingDialog dialog;
    dialog.show();
    Save(&dialog, prefix + "dialog_316");
  }
  {
    CProgressDialog dialog;
    dialog.CreateModeless(131, nullptr);
    dialog.show();
    dialog.SetProgress(100, 40);
    Save(&dialog, prefix + "dialog_131");
  }
  {
    CAboutDialog dialog;
    dialog.show();
    Save(&dialog, prefix + "dialog_100");
  }
  {
    ShowSplash();
    // Fatal, because the next line would otherwise grab through a null pointer.
    ASSERT_NE(nullptr, CurrentSplash());
    Save(CurrentSplash(), prefix + "splash_139");
    HideSplash();
    EXPECT_EQ(nullptr, CurrentSplash());
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotTest, ::testing::Values("TradChinese", "English"));

}  // namespace

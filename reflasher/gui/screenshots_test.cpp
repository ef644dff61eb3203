// Saves pictures of every dialog of the updater to <build>/screenshots/ for a
// person to look at. On a real display (the with_xvfb program, QT_QPA_PLATFORM=xcb)
// the pictures are taken from the screen, so they show what the X server
// shows (run so with ASAN_OPTIONS=detect_leaks=0: the X libraries keep a
// D-Bus buffer to the end); off screen the widgets draw themselves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTreeWidget>

#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/session_window.h"
#include "reflasher/gui/skin_controls.h"
#include "reflasher/gui/skin_dialog.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "reflasher/gui/updater_dialog.h"
#include "tools/panelsim/search_responder.h"

namespace {

// The ASSERT here returns from this helper only, so after a null picture the caller goes on to its
// next dialog. A name used twice in one run overwrites the earlier picture.
void Shoot(QWidget* window, const std::string& name) {
  window->show();
  window->raise();
  // The condition never holds, so the full 300 ms pass, giving the window time to appear and
  // paint.
  WaitFor([] { return false; }, 300);
  QImage picture;
  if (QGuiApplication::platformName() == "xcb") {
    // Read from the screen, so a window lying on top would be in the picture; hence the raise
    // above.
    picture = window->screen()->grabWindow(window->winId()).toImage();
  } else {
    picture = window->grab().toImage();
  }
  ASSERT_FALSE(picture.isNull()) << name;
  bool varied = false;
  // Compares every third pixel of every third row with the top left corner and stops at the first
  // difference.
  for (int y = 0; y < picture.height() && !varied; y += 3) {
    for (int x = 0; x < picture.width() && !varied; x += 3) varied = picture.pixel(x, y) != picture.pixel(0, 0);
  }
  // Not an ASSERT, so a picture of one colour is still saved and can be looked at.
  EXPECT_TRUE(varied) << name << " is of one colour";
  const std::string folder = platform::JoinPath(platform::ProgramFolder(), "../screenshots");
  platform::MakeFolders(folder);
  const std::string prefix = QGuiApplication::platformName() == "xcb" ? "/reflasher_xvfb_" : "/reflasher_";
  EXPECT_TRUE(picture.save(QString::fromStdString(folder + prefix + name + ".png")));
}

TEST(Screenshots, EveryDialogOfTheUpdater) {
  UpdaterFolders folders;
  ASSERT_TRUE(folders.MakePackage({"B0000001,B070,1.02,R1|R2,00", "A1000002,A31PKRN2,1.0900,R3,00",
                                   "B0000003,B104H,2.15,R5,00"}));
  ScopedUiRecorder ui;
  UpdaterSettings settings;
  settings.programFolder = folders.program;
  settings.lockPath = folders.LockPath();
  CUpdaterDlg main(settings);
  ASSERT_TRUE(main.OnInitDialog());
  main.move(40, 40);
  Shoot(&main, "main_102");
  auto* link = main.findChild<CHoverButton*>("1020");
  // The event is sent straight to the link, so the real pointer need not move.
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)));
  QCoreApplication::sendEvent(link, &enter);
  WaitFor([&] { return link->Hovered(); }, 1000);
  Shoot(&main, "main_102_about_hovered");

  // This and the later dialogs are locals declared after their parent, so they are destroyed
  // before it and Qt does not delete them a second time.
  CAboutDlg about(&main);
  Shoot(&about, "about_100");

  CSessionWindow session(&main);
  session.SetProgress(40);
  Shoot(&session, "session_157");

  CPasswordDlg password(&main);
  TypeText(password.findChild<QLineEdit*>("1004"), "1A2B");
  Shoot(&password, "password_130");

  CDestinationDlg destination(&main);
  Shoot(&destination, "destination_168");
  // The pictures taken so far are kept; only the two of the search are left out.
  if (!InPrivateNamespace()) return;  // the search broadcasts
  // Set before the click that starts the search. The panel port must be the one the responder
  // listens on, 24346.
  destination.searchOptions.panelPort = 24346;
  destination.searchOptions.localPort = 24347;
  destination.searchMs = 1500;
  panelsim::SearchIdentity press;
  press.name = "Press 1";
  press.model = "QMX-B070";
  panelsim::SearchResponder responder;
  responder.Start("0.0.0.0", 24346, press, "127.0.0.2");
  destination.findChild<QCheckBox*>("1016")->click();
  // 1100 ms here and 300 ms in Shoot put the picture about 1400 ms after the click, just within
  // the 1500 ms search.
  WaitFor([] { return false; }, 1100);
  Shoot(&destination, "destination_168_finding");
  WaitFor([&] { return !destination.Searching(); }, 5000);
  auto* list = destination.findChild<QTreeWidget*>("1015");
  // With no panel found the list is pictured empty, and the test does not fail for it.
  if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
  Shoot(&destination, "destination_168_found");
  responder.Stop();
}

}  // namespace

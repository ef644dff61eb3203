/*
 * Drives the shell's dialogs as a user would, finding controls by number, clicking, typing and
 * sending focus events, then reads back results, settings and recorded message boxes. The
 * connection dialog gets its panels from a fake finder that searches on another thread, so its
 * tests wait for the search to end before reading the list. The settings dialog works on
 * process-wide settings and the global session link, which its fixture sets to known values before
 * each test and resets after it. Most input rules are tried in pairs: a refused value leaves the
 * stored one alone, an accepted one replaces it on OK. The progress, web and about dialogs need no
 * fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>
#include <cstdlib>
#include <fstream>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/win_types.h"
#include "vistell/core/link_state.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/edit_spin.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/language.h"
#include "vistell/shell/progress_dialog.h"
#include "vistell/shell/setting_dialog.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/web_setting_dialog.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/testing/entry_ways.h"

namespace {

// A session whose link was lost, n tries into its reconnect.
void TryReconnecting(int n) {
  // The link is opened before it is lost, and the tries are counted on the lost link. It stays in
  // that state after the return; the settings fixture's TearDown closes it.
  g_SessionLink.Open();
  g_SessionLink.LinkLost();
  for (int i = 0; i < n; ++i) g_SessionLink.TryStarted();
}

// The texts are copied without a bound, so each literal must fit its field with the ending zero. A
// port of 0 is kept as 0 here; turning it into a usable number is left to the dialog.
PanelRecord MakePanel(const char* name, const char* model, const char* address, uint16_t port) {
  PanelRecord r;
  std::strcpy(r.name, name);
  std::strcpy(r.model, model);
  std::strcpy(r.panelAddress, address);
  std::strcpy(r.localAddress, "127.0.0.1");
  r.remotePort = port;
  return r;
}

// Delivers fixed rows; counts searches and can be held to watch the dialog mid-search.
class FakeFinder : public PanelFinder {
 public:
  // Runs on the dialog's search thread while the test goes on, hence the atomics. The timeout is
  // stored before the count goes up, so a test that has seen the count rise can read the timeout.
  // A stopped search returns its rows all the same.
  std::vector<PanelRecord> Search(uint32_t timeoutMs, const std::atomic<bool>& stop) override {
    lastTimeout = timeoutMs;
    ++searches;
    while (hold && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return rows;
  }
  // Plain data read by the search thread: change it only while no search runs.
  std::vector<PanelRecord> rows;
  std::atomic<int> searches{0};
  std::atomic<uint32_t> lastTimeout{0};
  // Set before the search starts, it keeps the dialog in its searching state until cleared or
  // until the dialog asks for a stop.
  std::atomic<bool> hold{false};
};

// Each test makes its dialog as a local, so the dialog is gone before the finder it points to and
// before the recorder that catches its message boxes.
class ConnectionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLanguage();
    // One panel names its port and the other has 0, so both the given and the substituted port are
    // seen in the list.
    finder.rows = {MakePanel("Line 1", "QMX-A7", "127.0.0.21", 12350), MakePanel("Line 2", "QMX-B10", "127.0.0.22", 0)};
  }
  QTreeWidget* List(QWidget* d) { return Control<QTreeWidget>(d, 1920); }
  ScopedUiRecorder ui;
  FakeFinder finder;
};

// Follows one search from start to choice: controls locked while it runs, rows shown when it ends,
// and the chosen row's address, port and name handed out after OK.
TEST_F(ConnectionDialogTest, SearchModeListsThePanelsAndOkTakesTheRow) {
  CIPSetupDialog dialog(&finder);
  dialog.m_SearchMode = 1;
  // Must be set before show(), which starts the search when the mode is 1; otherwise the search
  // could finish before the locked controls are looked at.
  finder.hold = true;
  dialog.show();
  ASSERT_TRUE(WaitFor([&] { return finder.searches > 0; }));
  EXPECT_FALSE(Control<QPushButton>(&dialog, 1)->isEnabled()) << "OK is off during the search";
  EXPECT_FALSE(Control<QPushButton>(&dialog, 2)->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(&dialog, 1927)->isEnabled());
  EXPECT_EQ("HMI Finding", Control<QLabel>(&dialog, 1946)->text());
  // sendEvent returns only after the dialog has handled the key, so the visibility check right
  // after it needs no wait.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_TRUE(dialog.isVisible()) << "Escape waits for a running search";
  finder.hold = false;
  // Waits for both the end of the search and the filled list, since the rows are put in by the
  // dialog and not by the finder's thread.
  ASSERT_TRUE(WaitFor([&] { return !dialog.SearchRunning() && List(&dialog)->topLevelItemCount() == 2; }));
  EXPECT_EQ(CIPSetupDialog::kSearchTimeoutMs, finder.lastTimeout.load());
  QTreeWidget* list = List(&dialog);
  EXPECT_EQ("人機名稱", list->headerItem()->text(0));
  EXPECT_EQ("Port", list->headerItem()->text(3));
  EXPECT_EQ("Line 1", list->topLevelItem(0)->text(0));
  EXPECT_EQ("QMX-A7", list->topLevelItem(0)->text(1));
  EXPECT_EQ("127.0.0.21", list->topLevelItem(0)->text(2));
  EXPECT_EQ("12350", list->topLevelItem(0)->text(3));
  EXPECT_EQ("12348", list->topLevelItem(1)->text(3)) << "port 0 is offered as 12348";
  EXPECT_EQ("", Control<QLabel>(&dialog, 1946)->text());
  EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());

  // The second row is the one stored with port 0, so GetPort has to give the 12348 the list shows,
  // not the raw record's 0.
  list->setCurrentItem(list->topLevelItem(1));
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ("127.0.0.22", dialog.GetAddress());
  EXPECT_EQ(12348, dialog.GetPort());
  EXPECT_EQ("Line 2", dialog.GetPanelName());
  EXPECT_EQ(1, dialog.m_SearchMode);
}

// Finished rows are not enough for OK: with no row chosen it warns and stays open. The second half
// checks that a refresh replaces the earlier answers instead of adding to them.
TEST_F(ConnectionDialogTest, OkWithoutARowWarnsAndRefreshSearchesAgain) {
  CIPSetupDialog dialog(&finder);
  dialog.m_SearchMode = 1;
  dialog.show();
  ASSERT_TRUE(WaitFor([&] { return !dialog.SearchRunning() && List(&dialog)->topLevelItemCount() == 2; }));
  Control<QPushButton>(&dialog, 1)->click();
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(u"請選擇一個 IP 位址", ui.recorder.Boxes()[0].text);
  EXPECT_EQ(u"警告", ui.recorder.Boxes()[0].caption);
  EXPECT_TRUE(dialog.isVisible());

  // No search is running now, so the rows may be changed. With one row left, a count of 1 can only
  // come from the new search: the old list had 2.
  finder.rows.pop_back();
  Control<QPushButton>(&dialog, 1922)->click();
  ASSERT_TRUE(WaitFor([&] { return !dialog.SearchRunning() && List(&dialog)->topLevelItemCount() == 1; }));
  EXPECT_EQ(2, finder.searches.load());
  EXPECT_EQ(1u, dialog.Panels().size()) << "the old records were dropped";
}

// Without the search mode, opening starts no search, the list is off and the two fields decide.
// The port field offers 12348 when none was set.
TEST_F(ConnectionDialogTest, TypedAddressAndPortAreCheckedAndTaken) {
  CIPSetupDialog dialog(&finder);
  dialog.SetAddress("127.0.0.9");
  dialog.show();
  EXPECT_EQ(0, finder.searches.load());
  EXPECT_FALSE(List(&dialog)->isEnabled());
  EXPECT_EQ("12348", Control<QLineEdit>(&dialog, 1012)->text());
  EXPECT_EQ("127.0.0.9", Control<QLineEdit>(&dialog, 1927)->text());

  // Search, then untick: the list empties and the typed values count.
  Control<QCheckBox>(&dialog, 1569)->click();
  // The list must be full before the box is unticked, or the empty list checked next would prove
  // nothing.
  ASSERT_TRUE(WaitFor([&] { return !dialog.SearchRunning() && List(&dialog)->topLevelItemCount() == 2; }));
  Control<QCheckBox>(&dialog, 1569)->click();
  EXPECT_EQ(0, List(&dialog)->topLevelItemCount());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, 1927)->isEnabled());

  struct Case {
    const char* address;
    const char* port;
    bool accepted;
  };
  const Case cases[] = {{"300.1.1.1", "12348", false}, {"panel", "12348", false}, {"127.0.0.9", "70000", false},
                        {"127.0.0.9", "0", false},     {"127.0.0.9", "", false},    {" 127.0.0.7 ", "502", true}};
  size_t boxes = 0;
  for (const Case& c : cases) {
    Control<QLineEdit>(&dialog, 1927)->setText(c.address);
    Control<QLineEdit>(&dialog, 1012)->setText(c.port);
    // Clears the result of the row before, so Accepted can only come from this click.
    dialog.setResult(0);
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(c.accepted ? QDialog::Accepted : 0, dialog.result()) << c.address << ":" << c.port;
    if (!c.accepted) {
      // Each refusal brings exactly one box, so after the fifth bad row the recorder holds five.
      EXPECT_EQ(++boxes, ui.recorder.Boxes().size());
    }
  }
  EXPECT_EQ("127.0.0.7", dialog.GetAddress());
  EXPECT_EQ(502, dialog.GetPort());
  // The name belongs to a listed panel, so a typed address has none, even though a search ran
  // earlier in this dialog.
  EXPECT_EQ("", dialog.GetPanelName());
  EXPECT_EQ(0, dialog.m_SearchMode);
}

TEST_F(ConnectionDialogTest, LanguageWithoutColumnTitlesFallsBackToEnglish) {
  ScopedTempFolder temp;
  platform::MakeFolders(temp.path + "/Language");
  // The last number of each key is the column. Only columns 0 and 1 are given, so 2 and 3 have to
  // come from the fallback. The temporary stream closes at the end of the statement, which puts
  // the text on disk before it is loaded.
  std::ofstream(temp.path + "/Language/English.lng") << "D 500.1933.0 = Panel\nD 500.1933.1 = Type\n";
  ASSERT_EQ(1, LoadLanguageDll("English", temp.path));
  CIPSetupDialog dialog(&finder);
  dialog.show();
  QTreeWidgetItem* header = List(&dialog)->headerItem();
  EXPECT_EQ("Panel", header->text(0));
  EXPECT_EQ("Type", header->text(1));
  EXPECT_EQ("IP", header->text(2));
  EXPECT_EQ("Port", header->text(3));
  // The loaded language is shared by the whole process and would otherwise stay in force for the
  // tests after this one.
  ResetLanguage();
}

// The dialog only reports the wish to stop; whoever runs the operation closes the window. A second
// click leaves the flag at 1, so it is no count of clicks.
TEST(ProgressDialogTest, CancelAndCloseOnlyRaiseTheFlag) {
  CProgressDialog dialog;
  ASSERT_EQ(1, dialog.CreateModeless(131, nullptr));
  dialog.show();
  dialog.SetProgress(200, 50);
  auto* bar = Control<QProgressBar>(&dialog, 1003);
  EXPECT_EQ(200, bar->maximum());
  EXPECT_EQ(50, bar->value());
  EXPECT_EQ(0, dialog.CancelFlag());
  Control<QPushButton>(&dialog, 2)->click();
  Control<QPushButton>(&dialog, 2)->click();
  EXPECT_EQ(1, dialog.CancelFlag());
  EXPECT_TRUE(dialog.isVisible()) << "the window does not close by itself";
  // close() returns false when the close event is refused, which shows that the window was kept
  // and not hidden and shown again.
  EXPECT_FALSE(dialog.close()) << "the close box acts like Cancel";
  EXPECT_TRUE(dialog.isVisible());
}

// Checks both directions between the window and a working thread through the shared state:
// progress comes up to the bar, and Cancel goes down to the worker.
TEST(ProgressDialogTest, FollowsAWorkerAndPassesCancelBack) {
  CProgressDialog dialog;
  dialog.CreateModeless(131, nullptr);
  dialog.show();
  ProgressState state;
  dialog.Watch(&state);
  std::atomic<bool> sawCancel{false};
  std::thread worker([&] {
    // The counter climbs in sixteenths of the 32-bit range and wraps: 0xF0000000 + 0x10000000 is 0
    // again. It never passes the limit, so the loop ends only when Cancel arrives.
    for (uint32_t done = 0; done <= 0xFFFFFFF0u && !state.Cancelled(); done += 0x10000000u) {
      state.SetProgress(0xFFFFFFF0u, done);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (!state.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sawCancel = true;
  });
  auto* bar = Control<QProgressBar>(&dialog, 1003);
  EXPECT_TRUE(WaitFor([&] { return bar->value() > 0; }));
  // The total, 4294967280, is beyond the largest int, 2147483647, which is what the bar counts in.
  // Passed on unscaled it would turn negative.
  EXPECT_GT(bar->maximum(), 0) << "large totals still fit the bar";
  Control<QPushButton>(&dialog, 2)->click();
  // Returns only once the worker has seen the cancel, so a click that failed to reach the state
  // would hang here.
  worker.join();
  EXPECT_TRUE(sawCancel);
  // The state is declared after the dialog and so is destroyed first; the dialog has to let go of
  // it before that.
  dialog.Watch(nullptr);
}

// The settings are process-wide, so each test starts from the same numbers and a record folder
// that exists, and clears them afterwards. The link is closed too, since some tests leave it in
// mid-reconnect.
class SettingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetShellGlobals();
    ResetLanguage();
    EnvironmentSettings::RefreshTimeSpan = 33;
    EnvironmentSettings::CommDelayTime = 0;
    EnvironmentSettings::nReconnect = 3;
    ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, temp.path));
  }
  void TearDown() override {
    ResetSettings();
    ResetShellGlobals();
    g_SessionLink.Close();
  }
  ScopedUiRecorder ui;
  ScopedTempFolder temp;
};

TEST_F(SettingDialogTest, OpensWithTheSettingsAndStoresThemOnOk) {
  CSettingDialog dialog;
  dialog.show();
  auto* refresh = Control<CEditSpin>(&dialog, 1004);
  EXPECT_EQ("33", refresh->text());
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 1008)->isVisible());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, 1009)->isVisible());
  EXPECT_EQ(QString::fromStdString(temp.path), Control<QLineEdit>(&dialog, 1009)->text());
  EXPECT_EQ(496, refresh->Range().Span());

  // Gives the last check something to lose: an OK that changes a reconnect setting puts the tries
  // back to 0, while this one must leave them at 2.
  TryReconnecting(2);
  refresh->clear();
  widgets::testing::Enter(refresh, "20", widgets::testing::EntryWay::kKeys);
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);  // leaving the field clamps what was typed
  QApplication::sendEvent(refresh, &leave);
  // 20 is below the least value, 33, so leaving the field raises it.
  EXPECT_EQ("33", refresh->text());
  refresh->setText("250");
  Control<CEditSpin>(&dialog, 1005)->setText("40");
  Control<QCheckBox>(&dialog, 1008)->setChecked(true);
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ(250, EnvironmentSettings::RefreshTimeSpan);
  EXPECT_EQ(40, EnvironmentSettings::CommDelayTime);
  EXPECT_EQ(1, EnvironmentSettings::bAlarmRecord);
  EXPECT_EQ(2, g_SessionLink.Tries()) << "the reconnect settings did not change";
}

// The other window took the keyboard for the drag, which is no leaving of the
// field, so the field never took its minimum to join the drop. Leaving the
// field still clamps it.
TEST_F(SettingDialogTest, ANumberDroppedIntoAnEmptiedFieldIsTheNumberKept) {
  struct Case {
    int id;
    const char* dropped;
    std::atomic<uint16_t>* setting;
    const char* tooLarge;
    const char* leftAs;  // what leaving the field makes of it
  };
  // Each row has a number inside the field's range to drop, one above it to type, and the upper
  // end that the typed one is cut to: 99 becomes 10, 9999 becomes 5000, 5000 becomes 1000.
  const Case cases[] = {
      {1006, "7", &EnvironmentSettings::nReconnect, "99", "10"},
      {1004, "50", &EnvironmentSettings::RefreshTimeSpan, "9999", "5000"},
      {1005, "5", &EnvironmentSettings::CommDelayTime, "5000", "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    CSettingDialog dialog;
    dialog.show();
    auto* field = Control<CEditSpin>(&dialog, c.id);
    field->setFocus();
    field->clear();
    // The reason carried by the event is what counts: the window losing the keyboard must leave
    // the empty field empty, while the Tab further down must clamp. Had the field filled itself
    // with 33, the dropped 50 would have landed among those digits.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);  // the drag's source has the keyboard
    QApplication::sendEvent(field, &away);
    EXPECT_EQ("", field->text()) << "the field took a number while the user was away";
    widgets::testing::Enter(field, c.dropped, widgets::testing::EntryWay::kDrop);
    EXPECT_EQ(c.dropped, field->text());
    Control<QPushButton>(&dialog, 1)->click();
    ASSERT_EQ(QDialog::Accepted, dialog.result()) << (ui.recorder.Boxes().empty() ? "" : "a box");
    EXPECT_EQ(std::stoi(c.dropped), c.setting->load());

    // A second dialog, as the first was closed by OK. It is rejected at the end, so the clamped
    // number is not stored.
    CSettingDialog again;
    again.show();
    auto* other = Control<CEditSpin>(&again, c.id);
    other->clear();
    widgets::testing::Enter(other, c.tooLarge, widgets::testing::EntryWay::kKeys);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(other, &leave);
    EXPECT_EQ(c.leftAs, other->text()) << "leaving the field no longer clamps it";
    again.reject();
  }
}

// OK checks all the fields before it stores any. The delay of 30 is good, yet it stays 0 in the
// settings because the refresh time beside it is refused.
TEST_F(SettingDialogTest, RangeFailureKeepsEverySetting) {
  CSettingDialog dialog;
  dialog.show();
  Control<CEditSpin>(&dialog, 1005)->setText("30");
  auto* refresh = Control<CEditSpin>(&dialog, 1004);
  refresh->clear();
  widgets::testing::Enter(refresh, "20", widgets::testing::EntryWay::kKeys);  // Enter while the field has the focus
  // click() does not move the focus, so the field is never left and never clamped: OK meets the 20
  // itself and has to refuse it.
  Control<QPushButton>(&dialog, 1)->click();
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(u"請輸入 33 到 5000 之間的整數。", ui.recorder.Boxes()[0].text);
  EXPECT_NE(QDialog::Accepted, dialog.result());
  EXPECT_EQ(0, EnvironmentSettings::CommDelayTime);
  // Now the refresh time is good and the count is bad. The setting must still be 33 afterwards,
  // not 40.
  refresh->setText("40");
  auto* count = Control<CEditSpin>(&dialog, 1006);
  count->clear();
  widgets::testing::Enter(count, "0", widgets::testing::EntryWay::kKeys);
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(u"請輸入 1 到 10 之間的整數。", ui.recorder.Boxes().at(1).text);
  EXPECT_EQ(33, EnvironmentSettings::RefreshTimeSpan);
}

// A settings file's 0 tries (no reconnect), which the field's range lacks, is
// the number in use: shown, passed through with Tab and answered with OK, it
// stays. Typed by the user, 0 is refused as any number out of range is.
TEST_F(SettingDialogTest, AStoredNumberOutsideTheRangeStaysWhenLeftAsShown) {
  // Set before the dialog is made, since the dialog takes its numbers from the settings when it
  // opens.
  EnvironmentSettings::nReconnect = 0;
  {
    CSettingDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return dialog.isActiveWindow(); })) << "the focus moves only in the active window";
    auto* count = Control<CEditSpin>(&dialog, 1006);
    EXPECT_EQ("0", count->text());
    count->setFocus(Qt::TabFocusReason);
    // Moving on to another field makes the count lose the focus by Tab, the very way that clamps a
    // typed number.
    Control<CEditSpin>(&dialog, 1005)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ("0", count->text()) << "passing through rewrote the number in use";
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(QDialog::Accepted, dialog.result()) << "OK refused on a field nobody touched";
    EXPECT_TRUE(ui.recorder.Boxes().empty());
    EXPECT_EQ(0, EnvironmentSettings::nReconnect);
  }
  CSettingDialog dialog;
  dialog.show();
  auto* count = Control<CEditSpin>(&dialog, 1006);
  // The field ends with the same text it opened with, and the setting is still 0. Only the fact
  // that the user typed it makes OK refuse it, so comparing texts or numbers would not be enough.
  count->clear();
  widgets::testing::Enter(count, "0", widgets::testing::EntryWay::kKeys);
  Control<QPushButton>(&dialog, 1)->click();
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(u"請輸入 1 到 10 之間的整數。", ui.recorder.Boxes()[0].text);
  EXPECT_NE(QDialog::Accepted, dialog.result());
}

// OK taking the focus is a leaving of the field: the number shows clamped
// before the click reads it, so what is kept is what the field shows.
TEST_F(SettingDialogTest, ANumberTypedOutsideItsRangeShowsClampedWhenOkTakesTheFocus) {
  // A start away from 33 makes sure that the 33 stored at the end comes from the clamping.
  EnvironmentSettings::RefreshTimeSpan = 100;
  CSettingDialog dialog;
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return dialog.isActiveWindow(); })) << "the focus moves only in the active window";
  auto* refresh = Control<CEditSpin>(&dialog, 1004);
  auto* ok = Control<QPushButton>(&dialog, 1);
  refresh->setFocus();
  refresh->clear();
  widgets::testing::Enter(refresh, "20", widgets::testing::EntryWay::kKeys);
  // A real mouse click would take the focus by itself; click() does not, so the move is made by
  // hand first.
  ok->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ("33", refresh->text());
  ok->click();
  EXPECT_TRUE(ui.recorder.Boxes().empty());
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ(33, EnvironmentSettings::RefreshTimeSpan);
}

TEST_F(SettingDialogTest, ReconnectChangesClearTheTriesAndLockTheCount) {
  EnvironmentSettings::bReconnect = 1;
  // Must come before the dialog is made, as it finds the reconnect already running when it opens.
  TryReconnecting(4);
  CSettingDialog dialog;
  dialog.show();
  auto* count = Control<CEditSpin>(&dialog, 1006);
  EXPECT_FALSE(count->isEnabled()) << "unlimited: the count is off";
  EXPECT_FALSE(count->Companion()->isEnabled()) << "and so is its up-down";
  EXPECT_FALSE(Control<CEditSpin>(&dialog, 1005)->isEnabled()) << "a reconnect is running";
  EXPECT_FALSE(Control<QCheckBox>(&dialog, 1011)->isEnabled());
  // Setting the text from code works on a disabled field too. OK then sees the count go from 3 to
  // 5, and that change puts the 4 tries back to 0.
  count->setText("5");
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(5, EnvironmentSettings::nReconnect);
  EXPECT_EQ(0, g_SessionLink.Tries());
}

// Each click turns the count field over at once, without OK; the third leaves the box ticked, and
// that is what OK stores.
TEST_F(SettingDialogTest, UnlimitedSwitchesTheCountField) {
  CSettingDialog dialog;
  dialog.show();
  auto* count = Control<CEditSpin>(&dialog, 1006);
  auto* unlimited = Control<QCheckBox>(&dialog, 1011);
  EXPECT_TRUE(count->isEnabled());
  unlimited->click();
  EXPECT_FALSE(count->isEnabled());
  unlimited->click();
  EXPECT_TRUE(count->isEnabled());
  unlimited->click();
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(1, EnvironmentSettings::bReconnect);
}

TEST_F(SettingDialogTest, RecordFolderMustBeAnExistingFolder) {
  std::string file = temp.path + "/movie.avi";
  std::ofstream(file) << "x";
  std::string folder = temp.path + "/Rec";
  platform::MakeFolders(folder);
  struct Case {
    std::string typed;
    std::string result;
  };
  // A missing folder and a plain file both leave the old path. The real folder stands last because
  // taking it changes the path the other two are compared with.
  const Case cases[] = {{temp.path + "/missing", temp.path}, {file, temp.path}, {folder, folder}};
  for (const Case& c : cases) {
    CSettingDialog dialog;
    dialog.show();
    Control<QLineEdit>(&dialog, 1009)->setText(QString::fromStdString(c.typed));
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(c.result, EnvironmentSettings::RecordPath) << c.typed;
  }
}

// Qt's chooser names a folder by its bytes read as UTF-8 whatever the locale.
// Under Latin-1, a folder whose bytes are "Vid" C3 A9 "o" comes back as
// "Vidéo": the field shows it as Latin-1 reads those bytes ("VidÃ©o") and OK
// takes that very folder. A folder named "Vid" E9 "o" comes back damaged (E9 is
// no UTF-8): the field keeps its text, and a box says why.
TEST_F(SettingDialogTest, BrowseUnderALatin1LocaleTakesTheChosenFolderByItsBytes) {
  // The value is copied because the pointer from getenv may no longer hold once setenv has run.
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before != nullptr ? before : "";
  setenv("LC_ALL", "de_DE.ISO-8859-1", 1);
  const std::string utf8Named = temp.path + "/Vid\xC3\xA9o";
  const std::string latin1Named = temp.path + "/Vid\xE9o";
  platform::MakeFolders(utf8Named);
  platform::MakeFolders(latin1Named);
  {
    CSettingDialog dialog;
    dialog.show();
    dialog.SetFolderChooser([&](QWidget*, const QString&) { return QString::fromStdString(temp.path + "/Vidéo"); });
    Control<QPushButton>(&dialog, 1000)->click();
    // fromLatin1 turns each byte into one character, so the two bytes C3 A9 appear as two letters,
    // and OK can turn them back into the same bytes.
    EXPECT_EQ(QString::fromLatin1(utf8Named), Control<QLineEdit>(&dialog, 1009)->text());
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(utf8Named, EnvironmentSettings::RecordPath);
  }
  {
    // The recorder keeps the boxes of the whole test, so new ones are counted from here.
    const size_t boxes = ui.recorder.Boxes().size();
    CSettingDialog dialog;
    dialog.show();
    dialog.SetFolderChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(latin1Named); });
    Control<QPushButton>(&dialog, 1000)->click();
    EXPECT_EQ(boxes + 1, ui.recorder.Boxes().size()) << "no word of the damaged name";
    EXPECT_EQ(QString::fromLatin1(utf8Named), Control<QLineEdit>(&dialog, 1009)->text())
        << "the field keeps the folder it showed";
  }
  // The locale variable belongs to the whole process. An unset variable is unset again rather than
  // left empty.
  if (before != nullptr)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// A folder whose name ends with a blank is taken and kept whole; one whose
// name holds a line break, which the settings file cannot keep, is refused
// with the reason, and the field keeps its folder.
TEST_F(SettingDialogTest, BrowseRefusesAFolderTheSettingsFileCannotKeep) {
  const std::string blanks = temp.path + "/ rec ", broken = temp.path + "/a\nb";
  platform::MakeFolders(blanks);
  platform::MakeFolders(broken);
  CSettingDialog dialog;
  dialog.show();
  // The chooser holds this by reference, so a new value here changes what the next press of the
  // browse button gets.
  QString answer = QString::fromStdString(broken);
  dialog.SetFolderChooser([&](QWidget*, const QString&) { return answer; });
  Control<QPushButton>(&dialog, 1000)->click();
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(u"The settings file cannot keep a folder whose name holds a line break: " + Utf8ToWide(broken),
            ui.recorder.Boxes()[0].text);
  EXPECT_EQ(QString::fromStdString(temp.path), Control<QLineEdit>(&dialog, 1009)->text());
  // The name has a blank at each end, so trimming anywhere between the chooser and the setting
  // would name another folder.
  answer = QString::fromStdString(blanks);
  Control<QPushButton>(&dialog, 1000)->click();
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(blanks, EnvironmentSettings::RecordPath);
}

// A chosen folder that does not exist leaves the field as it was; once a folder is there, the
// field takes it.
TEST_F(SettingDialogTest, BrowseTakesOnlyWritableFolders) {
  CSettingDialog dialog;
  dialog.show();
  QString answer = QString::fromStdString(temp.path + "/none");
  dialog.SetFolderChooser([&](QWidget*, const QString&) { return answer; });
  Control<QPushButton>(&dialog, 1000)->click();
  EXPECT_EQ(QString::fromStdString(temp.path), Control<QLineEdit>(&dialog, 1009)->text());
  platform::MakeFolders(temp.path + "/ok");
  answer = QString::fromStdString(temp.path + "/ok");
  Control<QPushButton>(&dialog, 1000)->click();
  EXPECT_EQ(answer, Control<QLineEdit>(&dialog, 1009)->text());
}

// A folder below `base` whose path is `length` bytes long: components of
// "é" (two bytes each under UTF-8), then one of 'a' to the exact length.
std::string FolderOfBytes(const std::string& base, size_t length) {
  // The base must be at least two bytes shorter than the length, or the unsigned subtraction below
  // wraps. With a base of 20 bytes and a length of 259, two accented parts of 101 bytes each,
  // slash included, bring the path to 222; a slash and 36 letters 'a' then make 259. No part is
  // longer than 102 bytes, well within the usual limit of 255 for one name.
  std::string path = base;
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\xC3\xA9";
  while (path.size() + 1 + accents.size() + 2 < length) path.append(1, '/').append(accents);
  const size_t last = length - path.size() - 1;
  path.append(1, '/').append(last, 'a');
  platform::MakeFolders(path);
  return path;
}

// RecordPath holds a path of 259 bytes. Under UTF-8 a path of 260 bytes
// fits the field's 259 characters, so it reaches the dialog chosen, passing
// by the field's bound, or pasted: either way it is said too long with the
// program's message, and the old folder stays. One of 259 is taken.
TEST_F(SettingDialogTest, ARecordFolderTooLongForRecordPathIsSaidSoAndTheOldOneStays) {
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before != nullptr ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  struct Case {
    std::string folder;
    bool taken;
  };
  const Case cases[] = {{FolderOfBytes(temp.path + "/a", 259), true}, {FolderOfBytes(temp.path + "/b", 260), false}};
  for (const Case& c : cases) {
    const QString shown = QString::fromUtf8(c.folder);
    // Counted in characters, not bytes: each accented letter is two bytes but one character, so
    // even the path of 260 bytes fits the field. A base too long to leave room for accents would
    // fail here.
    ASSERT_LE(shown.size(), 259) << "the field takes it";
    for (const bool chosen : {true, false}) {
      SCOPED_TRACE(std::to_string(c.folder.size()) + (chosen ? " chosen" : " pasted"));
      // A taken folder replaces the setting, so each round puts the old one back.
      ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, temp.path));
      const size_t boxes = ui.recorder.Boxes().size();
      CSettingDialog dialog;
      dialog.show();
      auto* field = Control<QLineEdit>(&dialog, 1009);
      if (chosen) {
        dialog.SetFolderChooser([&](QWidget*, const QString&) { return shown; });
        Control<QPushButton>(&dialog, 1000)->click();
        // A chosen folder is judged at once, before OK, so the refused one never reaches the
        // field.
        EXPECT_EQ(c.taken ? shown : QString::fromStdString(temp.path), field->text());
      } else {
        field->clear();
        widgets::testing::Enter(field, shown, widgets::testing::EntryWay::kCtrlV);
        ASSERT_EQ(shown, field->text());
      }
      Control<QPushButton>(&dialog, 1)->click();
      EXPECT_EQ(c.taken ? c.folder : temp.path, std::string(EnvironmentSettings::RecordPath));
      // After a refused choice the field still holds the old folder and OK goes through. A refused
      // paste is in the field when OK is pressed, so the dialog stays open.
      EXPECT_EQ(c.taken || chosen, dialog.result() == QDialog::Accepted);
      EXPECT_EQ(boxes + (c.taken ? 0 : 1), ui.recorder.Boxes().size());
      if (!c.taken && ui.recorder.Boxes().size() > boxes) {
        EXPECT_EQ(u"錄影資料夾路徑太長：" + Utf8ToWide(c.folder), ui.recorder.Boxes().back().text);
      }
    }
  }
  if (before != nullptr)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The count starts at 3, so one step up gives 4 and tells the listener the field's own number,
// 1006. At 10 and at 1 a further step stays put instead of wrapping round.
TEST_F(SettingDialogTest, SpinButtonsStepWithinTheRange) {
  CSettingDialog dialog;
  dialog.show();
  auto* count = Control<CEditSpin>(&dialog, 1006);
  int notified = 0;
  QObject::connect(count, &CEditSpin::deltaPos, [&](int id) { notified = id; });
  auto* up = count->Companion()->findChild<QAbstractButton*>("up");
  auto* down = count->Companion()->findChild<QAbstractButton*>("down");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ("998", count->Companion()->objectName());
  up->click();
  EXPECT_EQ("4", count->text());
  EXPECT_EQ(1006, notified);
  count->setText("10");
  up->click();
  EXPECT_EQ("10", count->text());
  count->setText("1");
  down->click();
  EXPECT_EQ("1", count->text());
}

// A refused OK stores nothing: with port 70000 the ticked box does not reach m_Switch either. The
// tick stays in the dialog and is stored together with 8080 on the next OK.
TEST(WebSettingDialogTest, ShowsThePresetsAndChecksThePort) {
  ScopedUiRecorder ui;
  CWebSettingDialog dialog;
  dialog.m_Port = 80;
  dialog.show();
  EXPECT_EQ("80", Control<QLineEdit>(&dialog, 1012)->text());
  EXPECT_FALSE(Control<QCheckBox>(&dialog, 1003)->isChecked());
  Control<QLineEdit>(&dialog, 1012)->setText("70000");
  Control<QCheckBox>(&dialog, 1003)->setChecked(true);
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(80, dialog.m_Port);
  EXPECT_EQ(0, dialog.m_Switch);
  Control<QLineEdit>(&dialog, 1012)->setText("8080");
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ(8080, dialog.m_Port);
  EXPECT_EQ(1, dialog.m_Switch);
}

TEST(AboutDialogTest, OpensCentredOnTheFrameFromTheView) {
  // The view is a child of the frame: its own geometry is in the frame's
  // coordinates, so only the frame's can place the box.
  QMainWindow frame;
  // The frame sits away from the screen's corner so that a mix-up of coordinates shows: centred on
  // the view's own geometry the box would land near (500, 350) instead of (800, 550), far beyond
  // the 10 pixels allowed.
  frame.setGeometry(300, 200, 1000, 700);
  auto* view = new QWidget;
  frame.setCentralWidget(view);
  frame.show();
  CAboutDialog dialog(view);
  QPoint centre;
  // Runs inside exec(), once the dialog is up and has its place. Accepting it there ends exec(),
  // which would otherwise wait for a user.
  QTimer::singleShot(0, &dialog, [&] {
    centre = dialog.frameGeometry().center();
    dialog.accept();
  });
  dialog.exec();
  const QPoint want = frame.frameGeometry().center();
  // Within the window frame's few pixels of decoration.
  EXPECT_LE((centre - want).manhattanLength(), 10) << centre.x() << "," << centre.y();
}

}  // namespace

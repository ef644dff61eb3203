// Every dialog of Reflasher, closed any way but by its own buttons (the window
// manager's close, its window destroyed, Escape), ends as its Cancel does;
// while it searches, with its Close disabled, the close and Escape wait, and
// its window destroyed stops the search at once: what it still finds comes to
// nothing. The table lists every dialog class the updater's sources define, so
// a dialog added without the shared rule fails here. The progress window's
// ending during an update is the Stop tests' (session_end_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "platform/testing/watchdog.h"
#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/session_window.h"
#include "reflasher/gui/skin_dialog.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "reflasher/gui/updater_dialog.h"
#include "tools/panelsim/search_responder.h"
#include "widgets/testing/closing_ways.h"
#include "widgets/testing/dialog_classes.h"

namespace {

// Ports of their own: other tests search in the same namespace.
constexpr uint16_t kPanelPort = 23386;
constexpr uint16_t kLocalPort = 23387;

struct DialogRow {
  const char* name;
  std::function<std::unique_ptr<QDialog>()> make;
  // The shown dialog in its waiting state, a panel answering; null if none.
  std::function<void(QDialog&, const panelsim::SearchResponder&)> wait;
  // Whether the dialog ended as its Cancel ends it, its wait over.
  std::function<bool(QDialog&)> cancelled;
};

bool Rejected(QDialog& dialog) { return !dialog.isVisible() && dialog.result() == QDialog::Rejected; }

const std::vector<DialogRow>& Rows() {
  static const std::vector<DialogRow> rows = {
      {"CAboutDlg", [] { return std::make_unique<CAboutDlg>(); }, nullptr, Rejected},
      {"CUpdaterDlg", [] { return std::make_unique<CUpdaterDlg>(); }, nullptr, Rejected},
      {"CSkinDialog", [] { return std::make_unique<CSkinDialog>(); }, nullptr, Rejected},
      {"CPasswordDlg", [] { return std::make_unique<CPasswordDlg>(); }, nullptr, Rejected},
      {"CSessionWindow", [] { return std::make_unique<CSessionWindow>(); }, nullptr, Rejected},
      {"CDestinationDlg",
       [] {
         auto dialog = std::make_unique<CDestinationDlg>();
         dialog->searchOptions.panelPort = kPanelPort;
         dialog->searchOptions.localPort = kLocalPort;
         dialog->searchMs = 60000;
         return dialog;
       },
       [](QDialog& dialog, const panelsim::SearchResponder& panel) {
         const int before = panel.Answered();
         Control<QCheckBox>(&dialog, 1016)->click();
         ASSERT_TRUE(static_cast<CDestinationDlg&>(dialog).Searching());
         // This search answered twice: the first answer, a probe period
         // old, is in the search's hands.
         ASSERT_TRUE(WaitFor([&] { return panel.Answered() >= before + 2; }, 30000)) << "the panel heard no search";
       },
       [](QDialog& dialog) {
         return Rejected(dialog) && !static_cast<CDestinationDlg&>(dialog).Searching() &&
                QApplication::overrideCursor() == nullptr &&
                Control<QTreeWidget>(&dialog, 1015)->topLevelItemCount() == 0 &&
                Control<QPushButton>(&dialog, 2)->isEnabled();
       }},
  };
  return rows;
}

TEST(DialogEndings, TheTableListsEveryDialogClassAndEachKeepsTheSharedRule) {
  std::set<std::string> listed;
  for (const DialogRow& row : Rows()) listed.insert(row.name);
  const auto found = widgets::testing::DialogClassesIn(std::string(VISTELL_SOURCE_DIR) + "/reflasher/gui");
  ASSERT_FALSE(found.empty());
  for (const auto& [name, base] : found) {
    EXPECT_TRUE(listed.count(name)) << name << " is a dialog the table below does not try";
    EXPECT_TRUE(widgets::testing::KeepsTheSharedRule(found, name))
        << name << " derives " << base << ", not widgets::Dialog: closed or destroyed it may not end";
  }
  for (const std::string& name : listed) EXPECT_TRUE(found.count(name)) << name << " is no dialog class any more";
}

TEST(DialogEndings, EachDialogClosedAnyWayEndsAsCancelIdleOrSearching) {
  ScopedUiRecorder ui;
  const bool searches = InPrivateNamespace();
  panelsim::SearchResponder panel;
  if (searches) {
    ASSERT_TRUE(panel.Start("0.0.0.0", kPanelPort, {}, "127.0.0.2"));
  }
  for (const DialogRow& row : Rows()) {
    for (const bool waiting : {false, true}) {
      if (waiting && (!row.wait || !searches)) continue;
      for (const widgets::testing::ClosingWay& way : widgets::testing::ClosingWays()) {
        SCOPED_TRACE(std::string(row.name) + (waiting ? ", searching, " : ", idle, ") + way.name);
        const platform::ScopedWatchdog bound(std::chrono::seconds(120), "a dialog's ending");
        std::unique_ptr<QDialog> dialog = row.make();
        dialog->show();
        if (waiting) {
          ASSERT_NO_FATAL_FAILURE(row.wait(*dialog, panel));
        }
        way.close(*dialog);
        if (waiting && !way.destroyed) {
          // Escape out of habit, or the close box, while the search runs (its
          // Close disabled) waits for it; its window destroyed then stops it.
          QCoreApplication::processEvents();
          EXPECT_TRUE(dialog->isVisible()) << "the dialog ended under its search";
          EXPECT_TRUE(static_cast<CDestinationDlg&>(*dialog).Searching());
          widgets::testing::ClosingWays()[1].close(*dialog);
        }
        // Its wait ends at once, and so does the dialog.
        EXPECT_TRUE(WaitFor([&] { return row.cancelled(*dialog); }, 5000)) << "it did not end as Cancel";
        // The answers a stopped search still had come to nothing.
        QCoreApplication::processEvents();
        EXPECT_TRUE(row.cancelled(*dialog));
      }
    }
  }
  if (!searches) GTEST_SKIP() << "the searching rows broadcast only inside a private network namespace";
}

}  // namespace

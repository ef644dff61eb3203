// Every dialog of Vistell, closed any way but by its own buttons (the
// window manager's close, its window destroyed, Escape), ends as its Cancel
// does; while it searches, with its Cancel disabled, the close and Escape
// wait, and its window destroyed stops the search at once and the program
// takes input again. The table lists every dialog class the shell's
// sources define, so a dialog added without the shared rule fails here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/testing/watchdog.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/file_maker_dialog.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/language.h"
#include "vistell/shell/progress_dialog.h"
#include "vistell/shell/setting_dialog.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "vistell/shell/web_setting_dialog.h"
#include "widgets/testing/closing_ways.h"
#include "widgets/testing/dialog_classes.h"

namespace {

// Answers one panel, once told to or once the search is stopped: a search
// that is not stopped runs until the test lets it go.
class HeldFinder : public PanelFinder {
 public:
  std::vector<PanelRecord> Search(uint32_t, const std::atomic<bool>& stop) override {
    ++searches;
    while (hold && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PanelRecord late;
    std::snprintf(late.name, sizeof late.name, "late");
    std::snprintf(late.panelAddress, sizeof late.panelAddress, "127.0.0.9");
    return {late};
  }
  std::atomic<int> searches{0};
  std::atomic<bool> hold{true};
};

struct DialogRow {
  const char* name;
  std::function<std::unique_ptr<QDialog>(PanelFinder*)> make;
  // Puts the shown dialog into its waiting state; null when it has none.
  std::function<void(QDialog&, HeldFinder&)> wait;
  // Whether the dialog ended as its Cancel ends it.
  std::function<bool(QDialog&)> cancelled;
};

bool Rejected(QDialog& dialog) { return !dialog.isVisible() && dialog.result() == QDialog::Rejected; }

const std::vector<DialogRow>& Rows() {
  static const std::vector<DialogRow> rows = {
      {"CAboutDialog", [](PanelFinder*) { return std::make_unique<CAboutDialog>(); }, nullptr, Rejected},
      {"CAuthorDialog", [](PanelFinder*) { return std::make_unique<CAuthorDialog>(); }, nullptr, Rejected},
      {"CSettingDialog", [](PanelFinder*) { return std::make_unique<CSettingDialog>(); }, nullptr, Rejected},
      {"CWebSettingDialog", [](PanelFinder*) { return std::make_unique<CWebSettingDialog>(); }, nullptr, Rejected},
      {"CFileMakerDialog", [](PanelFinder* f) { return std::make_unique<CFileMakerDialog>(f); }, nullptr, Rejected},
      {"CIPSetupDialog",
       [](PanelFinder* f) { return std::make_unique<CIPSetupDialog>(f); },
       [](QDialog& dialog, HeldFinder& finder) {
         Control<QCheckBox>(&dialog, 1569)->click();
         ASSERT_TRUE(WaitFor([&] { return finder.searches > 0; }));
         ASSERT_TRUE(static_cast<CIPSetupDialog&>(dialog).SearchRunning());
       },
       [](QDialog& dialog) {
         // Stopped, and its late answer never fills the list.
         auto& setup = static_cast<CIPSetupDialog&>(dialog);
         return Rejected(dialog) && !setup.SearchRunning() && setup.Panels().empty() &&
                Control<QTreeWidget>(&dialog, 1920)->topLevelItemCount() == 0;
       }},
      // A window over an operation: its Cancel only asks the operation to
      // end, which then closes the window.
      {"CProgressDialog",
       [](PanelFinder*) {
         auto dialog = std::make_unique<CProgressDialog>();
         dialog->CreateModeless(131, nullptr);
         return dialog;
       },
       nullptr, [](QDialog& dialog) { return static_cast<CProgressDialog&>(dialog).CancelFlag() == 1; }},
  };
  return rows;
}

TEST(DialogEndings, TheTableListsEveryDialogClassAndEachKeepsTheSharedRule) {
  std::set<std::string> listed;
  for (const DialogRow& row : Rows()) listed.insert(row.name);
  const auto found = widgets::testing::DialogClassesIn(std::string(VISTELL_SOURCE_DIR) + "/vistell/shell");
  ASSERT_FALSE(found.empty());
  for (const auto& [name, base] : found) {
    EXPECT_TRUE(listed.count(name)) << name << " is a dialog the table below does not try";
    EXPECT_TRUE(widgets::testing::KeepsTheSharedRule(found, name))
        << name << " derives " << base << ", not widgets::Dialog: closed or destroyed it may not end";
  }
  for (const std::string& name : listed) EXPECT_TRUE(found.count(name)) << name << " is no dialog class any more";
}

TEST(DialogEndings, EachDialogClosedAnyWayEndsAsCancelIdleOrSearching) {
  ResetLanguage();
  ScopedUiRecorder ui;
  for (const DialogRow& row : Rows()) {
    for (const bool waiting : {false, true}) {
      if (waiting && !row.wait) continue;
      for (const widgets::testing::ClosingWay& way : widgets::testing::ClosingWays()) {
        SCOPED_TRACE(std::string(row.name) + (waiting ? ", searching, " : ", idle, ") + way.name);
        // A search that is not stopped holds the dialog, and the test, for good.
        const platform::ScopedWatchdog bound(std::chrono::seconds(60), "a dialog's ending");
        HeldFinder finder;
        std::unique_ptr<QDialog> dialog = row.make(&finder);
        dialog->show();
        if (waiting) {
          ASSERT_NO_FATAL_FAILURE(row.wait(*dialog, finder));
        }
        way.close(*dialog);
        // Escape out of habit, or the close box, while the search runs (its
        // Cancel disabled) waits for it: refused, not put off.
        const bool waits = waiting && !way.destroyed;
        if (waits) {
          QCoreApplication::processEvents();
          EXPECT_TRUE(dialog->isVisible()) << "the dialog ended under its search";
          finder.hold = false;
          EXPECT_TRUE(WaitFor([&] { return !static_cast<CIPSetupDialog&>(*dialog).SearchRunning(); }, 20000));
          QCoreApplication::processEvents();
          EXPECT_TRUE(dialog->isVisible()) << "the refused close came back";
          way.close(*dialog);
          EXPECT_TRUE(Rejected(*dialog));
          continue;
        }
        EXPECT_TRUE(WaitFor([&] { return row.cancelled(*dialog); }, 10000)) << "it did not end as Cancel";
        // The late answers of a stopped search come to nothing.
        finder.hold = false;
        QCoreApplication::processEvents();
        EXPECT_TRUE(row.cancelled(*dialog));
      }
    }
  }
}

}  // namespace

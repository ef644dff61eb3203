// Every field of Reflasher's dialogs that filters or bounds its text, by
// every way a text reaches it, under the rule Vistell's fields keep: a text
// it does not take is refused whole with the bell (a ninth digit of the
// password is never cut off, which would send the panel another password),
// a refused key leaves the field as it was, with the bell too, and a text it
// takes is taken whole and unheard, and is what OK sends.
#include <gtest/gtest.h>

#include <QPushButton>

#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/session_window.h"
#include "reflasher/gui/skin_dialog.h"
#include "reflasher/gui/updater_dialog.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "widgets/testing/entry_ways.h"

namespace {

std::vector<widgets::testing::FieldCase> Cases() {
  return {
      {"password, nine digits", [] { return new CPasswordDlg; }, "1004",
       {"123456789", "12345678", "9", "12345678"}},
      {"password, not hexadecimal", [] { return new CPasswordDlg; }, "1004", {"12g4", "12", "g", "beef"}},
      {"password, upper case past F", [] { return new CPasswordDlg; }, "1004", {"12G4", "12", "G", "BEEF"}},
      {"address field", [] { return new CDestinationDlg; }, "field0", {"-1", "12", "x", "192"}},
      {"address field, four digits", [] { return new CDestinationDlg; }, "field3", {"1234", "", "", "254"}},
      {"port", [] { return new CDestinationDlg; }, "1021", {"6020x", "6020", "x", "6020"}},
      {"port, six digits", [] { return new CDestinationDlg; }, "1021", {"123456", "12345", "6", "65535"}},
      // One above the largest is refused, never shown or sent as the largest.
      {"address field, 256", [] { return new CDestinationDlg; }, "field3", {"256", "25", "6", "255"}},
      {"address field, 300", [] { return new CDestinationDlg; }, "field1", {"300", "30", "0", "200"}},
      {"port, 65536", [] { return new CDestinationDlg; }, "1021", {"65536", "6553", "6", "65535"}},
      {"port, 70000", [] { return new CDestinationDlg; }, "1021", {"70000", "7000", "0", "7000"}},
      {"address field, four digits of one", [] { return new CDestinationDlg; }, "field2", {"0001", "", "", "1"}},
      {"address field, a letter", [] { return new CDestinationDlg; }, "field1", {"1a", "", "", "12"}},
  };
}

TEST(WholeFields, EveryWayOfEntryTakesATextWholeOrRefusesItWholeWithTheBell) {
  ScopedUiRecorder ui;
  widgets::testing::ExpectEveryFieldTakesWholeOrRefuses(
      Cases(), [&] { return ui.recorder.Beeps().size(); },
      [](QDialog* dialog, const widgets::testing::FieldCase& c) {
        if (auto* password = dynamic_cast<CPasswordDlg*>(dialog)) {
          password->findChild<QPushButton*>("1")->click();
          EXPECT_EQ(c.texts.taken.toStdString(), password->Password()) << "OK sends another password than shown";
        }
      });
}

// Free of the rule: the search list's hidden titles, which nobody types.
TEST(WholeFields, EveryFieldOfEveryDialogKeepsTheRuleOrIsNamedFree) {
  ScopedUiRecorder ui;
  widgets::testing::ExpectEveryFieldAccountedFor(
      {
          {"password", [] { return new CPasswordDlg; }, {}, {"1004"}, {}},
          {"destination", [] { return new CDestinationDlg; }, {"field0", "field1", "field2", "field3", "1021"}, {},
           {""}},
          {"updater", [] { return new CUpdaterDlg; }, {}, {}, {}},
          {"about box", [] { return new CAboutDlg; }, {}, {}, {}},
          {"session", [] { return new CSessionWindow; }, {}, {}, {}},
      },
      Cases());
}

}  // namespace

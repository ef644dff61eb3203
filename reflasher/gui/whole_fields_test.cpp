// Every field of Reflasher's dialogs that filters or bounds its text, by
// every way a text reaches it, under the rule Vistell's fields keep: a text
// it does not take is refused whole with the bell (a ninth digit of the
// password is never cut off, which would send the panel another password),
// a refused key leaves the field as it was, with the bell too, and a text it
// takes is taken whole and unheard, and is what OK sends.
#include <gtest/gtest.h>

#include <QPushButton>

#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/skin_dialog.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "widgets/testing/entry_ways.h"

namespace {

TEST(WholeFields, EveryWayOfEntryTakesATextWholeOrRefusesItWholeWithTheBell) {
  const std::vector<widgets::testing::FieldCase> cases = {
      {"password, nine digits", [] { return new CPasswordDlg; }, "1004",
       {"123456789", "12345678", "9", "12345678"}},
      {"password, not hexadecimal", [] { return new CPasswordDlg; }, "1004", {"12g4", "12", "g", "beef"}},
      {"password, upper case past F", [] { return new CPasswordDlg; }, "1004", {"12G4", "12", "G", "BEEF"}},
      {"address field", [] { return new CDestinationDlg; }, "field0", {"-1", "12", "x", "192"}},
      {"address field, four digits", [] { return new CDestinationDlg; }, "field3", {"1234", "", "", "254"}},
      {"port", [] { return new CDestinationDlg; }, "1021", {"6020x", "6020", "x", "6020"}},
      {"port, six digits", [] { return new CDestinationDlg; }, "1021", {"123456", "12345", "6", "65535"}},
  };
  ScopedUiRecorder ui;
  widgets::testing::ExpectEveryFieldTakesWholeOrRefuses(
      cases, [&] { return ui.recorder.Beeps().size(); },
      [](QDialog* dialog, const widgets::testing::FieldCase& c) {
        if (auto* password = dynamic_cast<CPasswordDlg*>(dialog)) {
          password->findChild<QPushButton*>("1")->click();
          EXPECT_EQ(c.texts.taken.toStdString(), password->Password()) << "OK sends another password than shown";
        }
      });
}

}  // namespace

// The field rule itself, by every way a text reaches a field: a change the
// rule does not take is refused whole with one bell and leaves the field as
// it was, never kept with characters left out or cut to its bound; a change
// it takes is taken whole and unheard.
#include "widgets/whole_field.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "platform/ui_services.h"
#include "widgets/testing/entry_ways.h"

namespace {

using widgets::testing::FieldCase;

// A dialog with one field under the rule `guard` gives it.
std::function<QDialog*()> FieldUnder(std::function<void(QLineEdit*)> guard) {
  return [guard] {
    auto* dialog = new QDialog;
    auto* field = new QLineEdit(dialog);
    field->setObjectName("field");
    field->resize(200, 24);
    guard(field);
    return dialog;
  };
}

TEST(WholeField, EveryRuleTakesAChangeWholeOrRefusesItWholeWithOneBell) {
  const auto eight = FieldUnder([](QLineEdit* f) { widgets::TakeWhole(f, 8); });
  const auto noBreak = FieldUnder([](QLineEdit* f) { widgets::TakeWhole(f, -1, [](char16_t c) { return c != u'\n'; }); });
  const auto fiveDigits = FieldUnder([](QLineEdit* f) { widgets::TakeDigitsWhole(f, 5); });
  const auto octet = FieldUnder([](QLineEdit* f) { widgets::TakeNumberWhole(f, 255); });
  const auto port = FieldUnder([](QLineEdit* f) { widgets::TakeNumberWhole(f, 65535); });
  const std::vector<FieldCase> cases = {
      {"eight characters, nine", eight, "field", {"123456789", "12345678", "9", "12345678"}},
      // A line break cannot be typed: Enter answers the dialog.
      {"any length, a line break", noBreak, "field", {"pw\n", "", "", QString(300, QLatin1Char('p'))}},
      {"five digits, a letter", fiveDigits, "field", {"6020x", "6020", "x", "6020"}},
      {"five digits, six", fiveDigits, "field", {"123456", "12345", "6", "99999"}},
      {"five digits, a sign", fiveDigits, "field", {"-1", "", "", "00001"}},
      {"up to 255, 256", octet, "field", {"256", "25", "6", "255"}},
      {"up to 255, 300", octet, "field", {"300", "30", "0", "0"}},
      {"up to 255, four digits", octet, "field", {"0255", "025", "5", "025"}},
      {"up to 255, a sign", octet, "field", {"+7", "", "", "7"}},
      {"up to 65535, 65536", port, "field", {"65536", "6553", "6", "65535"}},
      {"up to 65535, ten digits that wrap to 1", port, "field", {"4294967297", "6553", "9", "1"}},
      // Read as a digit, '/' would make 6553 into 65529.
      {"up to 65535, the character below 0", port, "field", {"6553/", "6553", "/", "65529"}},
      {"up to 255, the character above 9", octet, "field", {"2:", "2", ":", "25"}},
  };
  platform::RecordingUiServices recorder;
  platform::SetUiServices(&recorder);
  widgets::testing::ExpectEveryFieldTakesWholeOrRefuses(cases, [&] { return recorder.Beeps().size(); });
  platform::SetUiServices(nullptr);
}

}  // namespace

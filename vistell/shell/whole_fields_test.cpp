// Every field of Vistell's dialogs that filters or bounds its text, by every
// way a text reaches it: a text it does not take is refused whole with the
// bell (never kept with characters left out, never cut to the field's
// length), a refused key leaves the field as it was, with the bell too, and
// a text it takes is taken whole and unheard.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/file_maker_dialog.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/progress_dialog.h"
#include "vistell/shell/setting_dialog.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "vistell/shell/web_setting_dialog.h"
#include "widgets/testing/entry_ways.h"

namespace {

// Each case by every way of entry; every field of every dialog is tried or
// named free of the rule.
std::vector<widgets::testing::FieldCase> Cases() {
  const QString path259(259, QLatin1Char('a'));
  return {
      {"password (and unlock) dialog", [] { return new CAuthorDialog; }, "1005",
       {"pw-123", "pw", "-", QString::fromUtf8("p\xC3\xA9" "123")}},
      {"password dialog, a letter above 255", [] { return new CAuthorDialog; }, "1005",
       {QString::fromUtf8("p\xC4\x9F"), "p", QString::fromUtf8("\xC4\x9F"), "Pw9"}},
      {"connection dialog's port", [] { return new CIPSetupDialog(nullptr); }, "1012", {"6020x", "6020", "x", "6020"}},
      {"connection dialog's port, six digits", [] { return new CIPSetupDialog(nullptr); }, "1012",
       {"123456", "12345", "6", "65535"}},
      {"web settings' port", [] { return new CWebSettingDialog; }, "1012", {"-1", "80", "-", "8080"}},
      {"refresh period, 5 characters", [] { return new CSettingDialog; }, "1004", {"123456", "10000", "0", "5000"}},
      {"refresh period, an exponent", [] { return new CSettingDialog; }, "1004", {"2e3", "2", "e", "2000"}},
      {"refresh period, a character below 0", [] { return new CSettingDialog; }, "1004",
       {"6553/", "6553", "/", "4000"}},
      {"reconnect delay, 4 characters", [] { return new CSettingDialog; }, "1005", {"10000", "1000", "0", "1000"}},
      {"reconnect delay, a sign", [] { return new CSettingDialog; }, "1005", {"-5", "5", "-", "5"}},
      {"reconnect tries, 2 characters", [] { return new CSettingDialog; }, "1006", {"100", "10", "0", "10"}},
      {"reconnect tries, full-width digits", [] { return new CSettingDialog; }, "1006",
       {QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), "1", QString::fromUtf8("\xEF\xBC\x92"), "9"}},
      {"reconnect tries, a plus", [] { return new CSettingDialog; }, "1006", {"+9", "9", "+", "09"}},
      {"record folder", [] { return new CSettingDialog; }, "1009", {path259 + "a", path259, "a", "/tmp/Video"}},
      // A line break would end the folder's line in the settings file.
      {"record folder, a line break", [] { return new CSettingDialog; }, "1009",
       {"/tmp/a\nb", "", "", " /tmp/Video \"'"}},
      // A line break cannot be typed: Enter answers the dialog.
      {"launcher maker's password, a line break", [] { return new CFileMakerDialog(nullptr); }, "1005",
       {"secret\n", "", "", "pw 1-2"}},
      {"launcher maker's password, a carriage return", [] { return new CFileMakerDialog(nullptr); }, "1005",
       {"secret\r\n", "", "", QString::fromUtf8("\xC3\xA9t\xC3\xA9")}},
      {"launcher maker's port", [] { return new CFileMakerDialog(nullptr); }, "1009", {"6020x", "6020", "x", "6020"}},
      {"launcher maker's port, six digits", [] { return new CFileMakerDialog(nullptr); }, "1009",
       {"123456", "12345", "6", "65535"}},
  };
}

TEST(WholeFields, EveryWayOfEntryTakesATextWholeOrRefusesItWholeWithTheBell) {
  SetTextCodePageOverride(1252);
  ScopedUiRecorder ui;
  widgets::testing::ExpectEveryFieldTakesWholeOrRefuses(Cases(), [&] { return ui.recorder.Beeps().size(); });
  SetTextCodePageOverride(0);
}

// Free of the rule: the address fields, read as the connection reads an
// address when the dialog is answered; the launcher's path, refused there
// when longer than its field; the search list's hidden titles.
TEST(WholeFields, EveryFieldOfEveryDialogKeepsTheRuleOrIsNamedFree) {
  ScopedUiRecorder ui;
  widgets::testing::ExpectEveryFieldAccountedFor(
      {
          {"password dialog", [] { return new CAuthorDialog; }, {}, {"1005"}, {}},
          {"connection dialog", [] { return new CIPSetupDialog(nullptr); }, {"1012"}, {}, {"1927", ""}},
          {"web settings", [] { return new CWebSettingDialog; }, {"1012"}, {}, {}},
          {"settings", [] { return new CSettingDialog; }, {"1004", "1005", "1006"}, {"1009"}, {}},
          {"launcher maker", [] { return new CFileMakerDialog(nullptr); }, {"1009"}, {"1005"}, {"1006", "1007", "1008"}},
          {"about box", [] { return new CAboutDialog; }, {}, {}, {}},
          {"progress", [] { return new CProgressDialog; }, {}, {}, {}},
      },
      Cases());
}

}  // namespace

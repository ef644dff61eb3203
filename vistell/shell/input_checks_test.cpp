#include "vistell/shell/input_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/codepage.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/edit_alpha_ctrl.h"
#include "vistell/shell/qt_text.h"
#include "vistell/shell/spin_range.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/whole_field.h"

namespace {

// The letters and digits up to code 255, by the Latin-1 table: ª µ º and
// À-ÿ are letters, × ÷ and the superscript digits are not.
TEST(PasswordFilterTest, CharacterTable) {
  struct Case {
    char32_t c;
    bool allowed;
  };
  const Case cases[] = {
      {'a', true},     {'Z', true},      {'0', true},     {'9', true},     {0xAA, true},     {0xB5, true},
      {0xBA, true},    {0xC0, true},     {0xD6, true},    {0xD8, true},    {0xE9, true},     {0xFF, true},
      {8, false},      {'-', false},     {' ', false},    {'_', false},    {3, false},       {22, false},
      {24, false},     {13, false},      {0, false},      {0x7F, false},   {0xA0, false},    {0xB2, false},
      {0xD7, false},   {0xF7, false},    {0x100, false},  {0x11F, false},  {0x4E2D, false},  {0xFF21, false},
      {0x1F600, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.allowed, IsPasswordCharAllowed(c.c)) << static_cast<unsigned>(c.c);
}

class PasswordCodePage : public ::testing::Test {
 protected:
  void TearDown() override { SetTextCodePageOverride(0); }
};

// What the password dialog, -l and the launcher maker take, as the bytes of
// the code page (by the Windows code-page tables: é is E9 in 1252; 950 has
// no é, its bytes E9 xx are a Chinese character).
TEST_F(PasswordCodePage, TheFieldTakesLettersTheCodePageHoldsAndNoControlCharacter) {
  struct Case {
    unsigned codePage;
    std::string bytes;
    bool taken;
  };
  const Case cases[] = {
      {1252, "pw123", true},
      {1252, "p\xE9" "123", true},
      {1252, "\xC0\xFF\xAA\xB5\xBA", true},
      {1252, "abcdefghijklmnopqrs", true},
      {1252, "abcdefghijklmnopqrst", false},
      {1252, "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9", true},
      {1252, "pw-123", false},
      {1252, "p\xC3\xA9", false},  // é in UTF-8 reads as Ã and ©
      {1252, "\x8A", false},       // Š, code 0x160
      {1252, "a\xD7" "b", false},  // ×
      {950, "pw123", true},
      {950, "p\xE9", false},
      {950, "p\xB1\x4B", false},  // 密
      {1254, "\xF0", false},      // ğ, code 0x11F
  };
  for (const Case& c : cases) {
    SetTextCodePageOverride(c.codePage);
    EXPECT_EQ(c.taken, PasswordFieldTakes(PanelText(c.bytes))) << c.codePage << " " << c.bytes;
  }
  // No control character: a backspace in -l makes an untypeable password.
  SetTextCodePageOverride(1252);
  for (int control = 1; control < 0x20; ++control) {
    const std::string text = std::string("ab") + static_cast<char>(control) + "cd";
    EXPECT_FALSE(PasswordFieldTakes(PanelText(text))) << control;
  }
  EXPECT_FALSE(PasswordFieldTakes(PanelText("ab\x7F" "cd")));
  EXPECT_FALSE(PasswordFieldTakes(PanelText(std::string("ab\0cd", 5))));
}

// The field shows only placeholders, so a key it does not hold beeps; text
// that comes whole (a paste, an input method) is never kept with some
// characters left out.
TEST_F(PasswordCodePage, KeysAreFilteredAndPastesTakenWholeOrRefusedWithABeep) {
  SetTextCodePageOverride(1252);
  ScopedUiRecorder ui;
  CAuthorDialog dialog;
  CEditAlphaCtrl* edit = dialog.Edit();
  auto type = [&](Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(edit, &press);
  };
  type(Qt::Key_A, "a");
  type(Qt::Key_Minus, "-");
  type(Qt::Key_Space, " ");
  type(Qt::Key_1, "1");
  type(Qt::Key_unknown, QString(QChar(0x4E2D)));
  type(Qt::Key_Eacute, QString(QChar(0xE9)));
  EXPECT_EQ(QString::fromUtf16(u"a1é"), edit->text());
  EXPECT_EQ(3u, ui.recorder.Beeps().size()) << "the hyphen, the space and the character above 255";
  type(Qt::Key_Backspace, "\b");
  EXPECT_EQ("a1", edit->text());

  QApplication::clipboard()->setText("zz-yy");
  type(Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
  EXPECT_EQ("a1", edit->text()) << "a paste with a hyphen is refused whole";
  EXPECT_EQ(4u, ui.recorder.Beeps().size()) << "and heard";
  QApplication::clipboard()->setText(QString::fromUtf16(u"zzéyy"));
  type(Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
  EXPECT_EQ(QString::fromUtf16(u"a1zzéyy"), edit->text()) << "and one the field holds is taken whole";

  QInputMethodEvent ime;
  ime.setCommitString(QString::fromUtf16(u"中b文c"));
  QApplication::sendEvent(edit, &ime);
  EXPECT_EQ(QString::fromUtf16(u"a1zzéyy"), edit->text());
  EXPECT_EQ(5u, ui.recorder.Beeps().size());
  edit->insert("bc");
  EXPECT_EQ(QString::fromUtf16(u"a1zzéyybc"), edit->text());

  dialog.accept();
  char password[kPasswordMaxBytes + 1];
  dialog.GetPassword(password);
  EXPECT_STREQ("a1zz\xE9yybc", password) << "é as the code page's byte";

  // A letter the code page lacks would go out as another byte: it beeps.
  SetTextCodePageOverride(950);
  CAuthorDialog big5;
  QKeyEvent e(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
  QApplication::sendEvent(big5.Edit(), &e);
  EXPECT_EQ("", big5.Edit()->text());
  EXPECT_EQ(6u, ui.recorder.Beeps().size());
}

// The text stays selected for typing over: no cut password goes out.
TEST(PasswordFieldTest, OkWithMoreThanNineteenIsRefusedWithTheCallersBox) {
  for (const StringId id : {StringId::kConnectionPasswordTooLong, StringId::kUnlockPasswordTooLong}) {
    SCOPED_TRACE(StringIdNumber(id));
    ScopedUiRecorder ui;
    CAuthorDialog dialog(nullptr, id);
    dialog.show();
    dialog.Edit()->setText("abcdefghijklmnopqrsWRONG");
    EXPECT_EQ("abcdefghijklmnopqrsWRONG", dialog.Edit()->text()) << "the field holds all of it";
    dialog.accept();
    ASSERT_EQ(1u, ui.recorder.Boxes().size());
    EXPECT_EQ(LoadStringById(id), ui.recorder.Boxes()[0].text);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(dialog.Edit()->text(), dialog.Edit()->selectedText());

    dialog.Edit()->setText("abcdefghijklmnopqrs");
    dialog.accept();
    EXPECT_EQ(1u, ui.recorder.Boxes().size()) << "no second box";
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    char password[kPasswordMaxBytes + 1];
    dialog.GetPassword(password);
    EXPECT_STREQ("abcdefghijklmnopqrs", password);
  }
}

TEST(PasswordFieldTest, EmptyFieldGivesEmptyPassword) {
  CAuthorDialog dialog;
  dialog.accept();
  char password[9] = "garbage";
  dialog.GetPassword(password);
  EXPECT_STREQ("", password);
}

TEST(AddressCheckTest, Table) {
  uint16_t port = 7;
  EXPECT_TRUE(ParsePort("12348", port));
  EXPECT_EQ(12348, port);
  EXPECT_TRUE(ParsePort("65535", port));
  EXPECT_TRUE(ParsePort("06020", port));
  EXPECT_EQ(6020, port);
  // More than five digits never wrap round into range: 2^32 + 1 and 2^32 + 6020.
  for (const char* bad : {"", "0", "65536", "99999", "123456", "12a", "-1", " 80", "4294967297", "4294973316", "006020"})
    EXPECT_FALSE(ParsePort(bad, port)) << bad;
}

// A digits field refuses what it does not take with a beep, a key or a
// whole paste, and never keeps part of a paste.
TEST(DigitsFieldTest, RefusedKeysAndPastesAreHeardAndNothingIsCut) {
  ScopedUiRecorder ui;
  QLineEdit field;
  widgets::TakeDigitsWhole(&field, 5);
  for (const char* key : {"-", "1"}) {
    QKeyEvent press(QEvent::KeyPress, key[0] == '-' ? Qt::Key_Minus : Qt::Key_1, Qt::NoModifier, key);
    QApplication::sendEvent(&field, &press);
  }
  EXPECT_EQ("1", field.text());
  EXPECT_EQ(1u, ui.recorder.Beeps().size()) << "the minus is refused with a beep";
  field.clear();
  for (const char* pasted : {"-1", "123456", "80 "}) {
    field.insert(pasted);
    EXPECT_EQ("", field.text()) << pasted;
  }
  EXPECT_EQ(4u, ui.recorder.Beeps().size());
  field.insert("12345");
  EXPECT_EQ("12345", field.text());
  field.insert("6");
  EXPECT_EQ("12345", field.text());
  EXPECT_EQ(5u, ui.recorder.Beeps().size()) << "a sixth digit is heard too";
}

TEST(SpinRangeTest, ClampTable) {
  struct Case {
    double minimum, maximum, step;
    int decimals;
    const char* text;
    const char* shown;
    int position;
  };
  const Case cases[] = {
      {33, 5000, 10, 0, "20", "33", 0},       {33, 5000, 10, 0, "abc", "33", 0},
      {33, 5000, 10, 0, "5000", "5000", 496}, {33, 5000, 10, 0, "99999", "5000", 496},
      {0, 1000, 10, 0, "12.7", "12", 1},      {1, 10, 1, 0, "-5", "1", 0},
      {1, 10, 1, 0, "inf", "1", 0},           {1, 10, 1, 0, "nan", "1", 0},
      {0, 10, 0.5, 1, "2.25", "2.25", 5},     {0, 1e9, 1, 0, "1000000000", "1000000000", 32767},
      // A whole number is its digits: no exponent, no sign, no blank before it.
      {0, 1000, 10, 0, "2e3", "2", 0},        {33, 5000, 10, 0, "12.7e1", "33", 0},
      {0, 1000, 10, 0, "+9", "0", 0},         {0, 1000, 10, 0, " 500", "0", 0},
      {0, 1000, 10, 0, "500x", "500", 50},    {0, 10, 0.5, 1, "2.5e0", "2.5", 5},
  };
  for (const Case& c : cases) {
    SpinRange range;
    range.SetRange(c.minimum, c.maximum, c.step, c.decimals);
    EXPECT_EQ(c.shown, range.DisplayText(c.text)) << c.text;
    EXPECT_EQ(c.position, range.Position()) << c.text;
  }
  SpinRange settings;
  settings.SetRange(33, 5000, 10, 0);
  EXPECT_EQ(496, settings.Span());
  settings.SetRange(0, 1000, 10, 0);
  EXPECT_EQ(100, settings.Span());
  settings.SetRange(1, 10, 1, 0);
  EXPECT_EQ(9, settings.Span());
}

TEST(SpinRangeTest, StepsStopAtTheEndsAndEqualBoundsGiveTheMinimum) {
  SpinRange range;
  range.SetRange(1, 10, 1, 0);
  EXPECT_EQ("10", range.StepText("10", 1));
  EXPECT_EQ("1", range.StepText("1", -1));
  EXPECT_EQ("4", range.StepText("3", 1));
  EXPECT_EQ("10", range.StepText("3", 40)) << "a held arrow moves further, still bounded";
  range.SetRange(0, 1000, 10, 0);
  EXPECT_EQ("30", range.StepText("20", 1));

  SpinRange flat;
  flat.SetRange(5, 5, 1, 0);
  flat.DisplayText("7");
  EXPECT_EQ(0, flat.Position());
  EXPECT_EQ("5", flat.DisplayText("900"));
  EXPECT_EQ(0, flat.Position()) << "the up-down never moves";
}

}  // namespace

#include "vistell/shell/input_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "vistell/core/message_box.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/edit_alpha_ctrl.h"
#include "vistell/shell/spin_range.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

TEST(PasswordFilterTest, CharacterTable) {
  struct Case {
    char32_t c;
    bool allowed;
  };
  const Case cases[] = {
      {'a', true},  {'Z', true},   {'0', true},    {'9', true},    {8, true},       {'-', false},
      {' ', false}, {'_', false},  {3, false},     {22, false},    {24, false},     {13, false},
      {0, false},   {0xE9, false}, {0xB2, false},  {0x4E2D, false}, {0xFF21, false}, {0x1F600, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.allowed, IsPasswordCharAllowed(c.c)) << static_cast<unsigned>(c.c);
  EXPECT_EQ(u"ab12", FilterPasswordText(u"a-b 1\b2"));
  EXPECT_EQ(u"abcdefghijklmnopqrstuvwxyz", FilterPasswordText(u"abcdefghijklmnopqrstuvwxyz")) << "no cut";
  EXPECT_EQ(u"x", FilterPasswordText(u"中x文"));
}

TEST(PasswordFieldTest, KeysPastingAndInputMethodTextAreFiltered) {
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
  EXPECT_EQ("a1", edit->text());
  type(Qt::Key_Backspace, "\b");
  EXPECT_EQ("a", edit->text());

  QApplication::clipboard()->setText("zz-yy");
  type(Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
  EXPECT_EQ("a", edit->text()) << "the paste shortcut has no effect";
  edit->paste();
  EXPECT_EQ("azzyy", edit->text()) << "pasted text is filtered";

  QInputMethodEvent ime;
  ime.setCommitString(QString::fromUtf16(u"中b文c"));
  QApplication::sendEvent(edit, &ime);
  EXPECT_EQ("azzyybc", edit->text());
  for (const char* k : {"d", "e", "f"}) type(Qt::Key_D, k);
  EXPECT_EQ("azzyybcdef", edit->text());

  dialog.accept();
  char password[kPasswordMaxBytes + 1];
  dialog.GetPassword(password);
  EXPECT_STREQ("azzyybcdef", password);
}

// The dialog takes up to 19 letters and digits whole; OK with more shows
// the box its caller named and leaves the dialog open with the text
// selected for typing over, so no cut password is ever sent or compared.
TEST(PasswordFieldTest, OkWithMoreThanNineteenIsRefusedWithTheCallersBox) {
  for (const int id : {kConnectionPasswordLengthId, kEnterUnlockPasswordId}) {
    SCOPED_TRACE(id);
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
  for (const char* bad : {"", "0", "65536", "99999", "123456", "12a", "-1", " 80"}) EXPECT_FALSE(ParsePort(bad, port)) << bad;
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
      {33, 5000, 10, 0, "12.7e1", "127", 9},  {0, 1000, 10, 0, "12.7", "12", 1},
      {0, 1000, 10, 0, " 500x", "500", 50},   {1, 10, 1, 0, "-5", "1", 0},
      {1, 10, 1, 0, "inf", "1", 0},           {1, 10, 1, 0, "nan", "1", 0},
      {0, 10, 0.5, 1, "2.25", "2.25", 5},     {0, 1e9, 1, 0, "1e9", "1000000000", 32767},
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

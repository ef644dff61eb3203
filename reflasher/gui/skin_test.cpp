// The skinned look and the updater's own controls: hex edit, list columns, the
// password dialog's caption and close glyph, the About link's hover.
#include <gtest/gtest.h>
#include <QTest>

#include <QEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>

#include "reflasher/gui/skin_controls.h"
#include "reflasher/gui/skin_dialog.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "reflasher/gui/updater_dialog.h"

namespace {

// Sends the event straight to the widget, past Qt's search for the control under the pointer. As
// in real input, a move names no changed button and carries just the held ones in buttons.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

TEST(Skin, HexEditTakesUpToEightHexadecimalDigits) {
  CHexEdit edit;
  // These characters sit at the edges of the accepted ranges: @ and ` come just before A and a, G
  // and g just after F and f.
  TypeText(&edit, "gG@` a");
  EXPECT_EQ(edit.text(), "a");  // what lies beside the letters a-f and A-F, and the blank, are swallowed
  TypeText(&edit, "F0x9");
  EXPECT_EQ(edit.text(), "aF09");
  TypeText(&edit, QString::fromUtf8("ä0Ä"));  // beyond the 8-bit range or not a digit
  EXPECT_EQ(edit.text(), "aF090");
  TypeText(&edit, "123");
  EXPECT_EQ(edit.text(), "aF090123");
  TypeText(&edit, "4");  // a ninth character
  EXPECT_EQ(edit.text(), "aF090123");
  // Backspace carries a control character that is no hexadecimal digit, yet it must still delete,
  // even from a full field.
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
  QCoreApplication::sendEvent(&edit, &back);
  EXPECT_EQ(edit.text(), "aF09012");
  edit.insert(QStringLiteral("zz"));  // pasted text obeys the same rule
  EXPECT_EQ(edit.text(), "aF09012");
}

TEST(Skin, FirmwareListColumnsCannotBeResized) {
  CFixedHeaderListCtrl list;
  list.resize(300, 200);
  list.InsertColumn(0, QStringLiteral("Model Name"), 90);
  list.InsertColumn(1, QStringLiteral("Version"), 70);
  list.show();
  QWidget* header = list.horizontalHeader()->viewport();
  const int y = list.horizontalHeader()->height() / 2;
  // Column 0 covers x 0 to 89, so the press lands on its right edge, where a resizable header
  // would take hold. Following the drag of 51 pixels would make it 141 wide.
  Mouse(header, QEvent::MouseButtonPress, QPoint(89, y), Qt::LeftButton);
  Mouse(header, QEvent::MouseMove, QPoint(140, y), Qt::LeftButton);
  Mouse(header, QEvent::MouseButtonRelease, QPoint(140, y), Qt::NoButton);
  EXPECT_EQ(list.columnWidth(0), 90);
  EXPECT_EQ(list.columnWidth(1), 70);
}

TEST(Skin, PasswordDialogWearsTheSkin) {
  CPasswordDlg dialog;
  dialog.show();
  const int w = dialog.width();
  auto* strip = dialog.findChild<CHoverButton*>("8200");
  auto* title = dialog.findChild<CHoverButton*>("8202");
  auto* close = dialog.findChild<CHoverButton*>("8201");
  ASSERT_TRUE(strip && title && close);
  EXPECT_EQ(strip->geometry(), QRect(QPoint(2, 3), QPoint(w - 3, 26)));
  EXPECT_EQ(title->geometry(), QRect(QPoint(8, 7), QPoint(w - 31, 30)));
  EXPECT_EQ(close->geometry(), QRect(QPoint(w - 27, 5), QPoint(w - 3, 24)));
  EXPECT_EQ(title->text(), "Password");
  EXPECT_EQ(close->text(), "X");
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);

  const QImage picture = dialog.grab().toImage();
  // Thin frame 0xE5D3BD (BGR), white inside, the strip from 0xF5EADD at the
  // top to white at the bottom, framed in 0xF5EADD.
  EXPECT_EQ(picture.pixelColor(0, dialog.height() / 2), QColor(0xBD, 0xD3, 0xE5));
  // One pixel in from the edge is already white, so the frame is one pixel wide.
  EXPECT_EQ(picture.pixelColor(1, dialog.height() - 2), QColor(Qt::white));
  EXPECT_EQ(picture.pixelColor(w / 2, 3), QColor(0xDD, 0xEA, 0xF5));
  // Rows 4 and 25 are the first and last inside the strip's own frame, which takes rows 3 and 26.
  const QColor top = picture.pixelColor(w / 2 - 30, 4);
  const QColor bottom = picture.pixelColor(w / 2 - 30, 25);
  EXPECT_LT(top.red(), bottom.red());
  // Red runs from 0xDD (221) to 0xFF (255) over 24 rows; row 25 is centred at 22.5 of them, which
  // gives about 253, above 0xF8 (248).
  EXPECT_GE(bottom.red(), 0xF8);
}

TEST(Skin, CaptionDragsThePasswordDialogAndTheGlyphCancelsIt) {
  CPasswordDlg dialog;
  dialog.move(100, 100);
  dialog.show();
  // The strip and the title let presses through to the dialog.
  EXPECT_TRUE(dialog.findChild<QWidget*>("8200")->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(dialog.findChild<QWidget*>("8202")->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QPoint at(40, 12);
  ASSERT_TRUE(dialog.CaptionRect().contains(at));
  Mouse(&dialog, QEvent::MouseButtonPress, at, Qt::LeftButton);
  // The pointer goes from (140, 112) to (170, 132) on the screen, so the dialog follows by (30,
  // 20). This exercises the move by hand: had startSystemMove accepted, the handler would have set
  // no drag.
  Mouse(&dialog, QEvent::MouseMove, at + QPoint(30, 20), Qt::LeftButton);
  Mouse(&dialog, QEvent::MouseButtonRelease, at + QPoint(30, 20), Qt::NoButton);
  EXPECT_EQ(dialog.pos(), QPoint(130, 120));
  // Below the caption nothing moves.
  Mouse(&dialog, QEvent::MouseButtonPress, QPoint(40, dialog.height() - 5), Qt::LeftButton);
  // The left button is held here too, so only the check against the caption rectangle at the press
  // keeps the dialog still.
  Mouse(&dialog, QEvent::MouseMove, QPoint(80, dialog.height() + 20), Qt::LeftButton);
  EXPECT_EQ(dialog.pos(), QPoint(130, 120));

  auto* close = dialog.findChild<CHoverButton*>("8201");
  Mouse(close, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
  Mouse(close, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // A fresh dialog's result is already Rejected, so its being hidden is what proves that the click
  // arrived.
  EXPECT_FALSE(dialog.isVisible());
}

TEST(Skin, PasswordDialogKeepsWhatWasTyped) {
  CPasswordDlg dialog;
  dialog.show();
  auto* edit = dialog.findChild<CHexEdit*>("1004");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  TypeText(edit, "1a2Bq");
  // Read before OK: textChanged alone has copied the text, without the refused q.
  EXPECT_EQ(dialog.Password(), "1a2B");
  dialog.findChild<QPushButton*>("1")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Password(), "1a2B");
}

// Enter and Escape typed into the password reach the dialog's OK and Cancel.
TEST(Skin, EnterAndEscapeInThePasswordAnswerTheDialog) {
  const struct {
    Qt::Key key;
    int result;
  } cases[] = {{Qt::Key_Return, QDialog::Accepted}, {Qt::Key_Enter, QDialog::Accepted},
               {Qt::Key_Escape, QDialog::Rejected}};
  for (const auto& c : cases) {
    CPasswordDlg dialog;
    dialog.show();
    auto* edit = dialog.findChild<CHexEdit*>("1004");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "beef");
    // A value that is neither answer, so that Rejected cannot be just the starting result.
    dialog.setResult(-1);
    QTest::keyClick(edit, c.key);
    EXPECT_EQ(dialog.result(), c.result) << c.key;
    EXPECT_FALSE(dialog.isVisible()) << c.key;
    // Escape does not clear the password; telling a cancel apart is the result's job.
    EXPECT_EQ(dialog.Password(), "beef");
  }
}

TEST(Skin, AboutLinkLightsUpUnderThePointer) {
  UpdaterFolders folders;
  ASSERT_TRUE(folders.MakePackage({"B0000001,B070,1.02,R1,00"}));
  UpdaterSettings settings;
  settings.programFolder = folders.program;
  settings.lockPath = folders.LockPath();
  CUpdaterDlg dialog(settings);
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.show();
  auto* link = dialog.findChild<CHoverButton*>("1020");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), " (?) About...");
  EXPECT_TRUE(link->Notifies());
  const QColor background = dialog.grab().toImage().pixelColor(link->geometry().topLeft() + QPoint(1, 1));

  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)));
  QCoreApplication::sendEvent(link, &enter);
  // Lighting up waits for a single-shot timer, so the state cannot be checked right after the
  // event.
  ASSERT_TRUE(WaitFor([&] { return link->Hovered(); }, 60000));
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  const QImage hovered = dialog.grab().toImage();
  // The expected colour is 0xF5EADD in BGR order, not CHoverButton's default 0xEDE1C5, so the
  // updater dialog has to set it.
  EXPECT_EQ(hovered.pixelColor(link->geometry().topLeft() + QPoint(1, 1)), QColor(0xDD, 0xEA, 0xF5));

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(link, &leave);
  EXPECT_FALSE(link->Hovered());
  EXPECT_NE(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(dialog.grab().toImage().pixelColor(link->geometry().topLeft() + QPoint(1, 1)), background);

  // A click opens the About box.
  bool about = false;
  // Set up before the click: the modal box runs its own event loop inside the release event, so it
  // has to be answered from there before Mouse can return.
  const auto acceptAbout = WhenModalShows("100", [&about](QDialog* box) {
    about = true;
    box->accept();
  });
  Mouse(link, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
  Mouse(link, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::NoButton);
  EXPECT_TRUE(about);
}

}  // namespace

#include "widgets/qt_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "platform/end_watch.h"
#include "platform/win_types.h"

namespace {

constexpr unsigned kAbortRetryIgnore = 0x2, kYesNoCancel = 0x3;
constexpr int kIdAbort = 3, kIdIgnore = 5;

// Shows a box of `type` and does `act` to it once it is up; the answer.
int AnswerAfter(unsigned type, const std::function<void(QMessageBox*)>& act) {
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      timer.stop();
      act(box);
    }
  });
  timer.start(5);
  return widgets::ShowMessageBox(QStringLiteral("text"), QStringLiteral("caption"), type);
}

// A box closed without a button, as the watch closes a dialog whose window
// another program destroyed, gives the answer of its Cancel or No, never
// the go-ahead; each of its buttons gives its own answer.
TEST(MessageBox, OnlyAPressedButtonAnswersAndAnyOtherCloseIsCancelOrNo) {
  struct Case {
    unsigned type;
    int unanswered;
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDCANCEL, {{QMessageBox::Ok, IDOK}}},
      {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}},
      {MB_RETRYCANCEL | MB_ICONERROR, IDCANCEL, {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}},
      {MB_YESNO | MB_ICONQUESTION, IDNO, {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}},
      {kYesNoCancel, IDCANCEL, {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}},
      {kAbortRetryIgnore | MB_ICONWARNING,
       kIdAbort,
       {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, kIdIgnore}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    EXPECT_EQ(c.unanswered, AnswerAfter(c.type, [](QMessageBox* box) {
                QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
              }));
    EXPECT_EQ(c.unanswered, AnswerAfter(c.type, [](QMessageBox* box) { box->done(QDialog::Accepted); }));
    for (const auto& pair : c.buttons) {
      const QMessageBox::StandardButton button = pair.first;
      EXPECT_EQ(pair.second, AnswerAfter(c.type, [button](QMessageBox* box) { box->button(button)->click(); }));
    }
  }
}

// A box asked for once the program is to end (a signal came while the
// user was busy elsewhere) answers Cancel at once, unseen: nobody is left
// to click it, and the ending must not wait for a click. In a process of
// its own, since an end request is for good.
TEST(MessageBoxDeathTest, ABoxAskedForAfterTheEndRequestAnswersCancelUnseen) {
  EXPECT_EXIT(
      {
        platform::RequestEnd();
        // A box that shows runs its own loop, which this ends with 3.
        QTimer::singleShot(0, [] { std::_Exit(QApplication::activeModalWidget() != nullptr ? 3 : 4); });
        const int answer = widgets::ShowMessageBox(QStringLiteral("text"), QStringLiteral("caption"), MB_YESNO);
        std::_Exit(answer == IDNO || answer == IDCANCEL ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

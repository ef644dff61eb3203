#include "widgets/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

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
    for (const auto& [button, answer] : c.buttons) {
      EXPECT_EQ(answer, AnswerAfter(c.type, [button = button](QMessageBox* box) { box->button(button)->click(); }));
    }
  }
}

}  // namespace

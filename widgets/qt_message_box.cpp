/*
 * Turns a numeric message-box type into a modal QMessageBox and the pressed button back into an ID
 * number. ButtonsOf feeds both ShowMessageBox and DefaultAnswer, so the default button shown and
 * the default answer reported cannot drift apart. The end request is checked on both sides of
 * exec(), whose event loop may run while one arrives.
 */
#include "widgets/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "platform/end_watch.h"
#include "platform/win_types.h"

namespace widgets {

namespace {

constexpr unsigned kAbortRetryIgnore = 0x2;
constexpr unsigned kYesNoCancel = 0x3;
constexpr int kIdAbort = 3;
constexpr int kIdIgnore = 5;

struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
  // The answer of a box closed by anything but one of its buttons.
  int unanswered;
};

// Only the low four bits count: MB_YESNO | MB_ICONQUESTION is 0x24, so 0x4 picks Yes and No here
// while IconOf reads 0x20. MB_OK and unknown types share the default case.
ButtonSet ButtonsOf(unsigned type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, IDCANCEL};
    case kAbortRetryIgnore:
      return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort, kIdAbort};
    case kYesNoCancel:
      return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, IDCANCEL};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, IDNO};
    case MB_RETRYCANCEL: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, IDCANCEL};
    default: return {QMessageBox::Ok, QMessageBox::Ok, IDCANCEL};
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int AnswerOf(QMessageBox::StandardButton button, int unanswered) {
  switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return kIdAbort;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return kIdIgnore;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // Reached for a button without an ID above, such as NoButton.
    default: return unanswered;
  }
}

}  // namespace

int DefaultAnswer(unsigned type) {
  const ButtonSet set = ButtonsOf(type);
  return AnswerOf(set.defaultButton, set.unanswered);
}

int ShowMessageBox(const QString& text, const QString& caption, unsigned type) {
  // An end request outranks the type: even a Yes/No box gives IDCANCEL here, not IDNO, so callers
  // must expect it from every type.
  if (platform::EndRequested()) return IDCANCEL;
  const ButtonSet set = ButtonsOf(type);
  QMessageBox box(IconOf(type), caption, text, set.buttons, QApplication::activeWindow());
  box.setDefaultButton(set.defaultButton);
  box.setObjectName("MessageBox");
  box.exec();
  // The ending closed the box: nobody answered it.
  if (platform::EndRequested()) return IDCANCEL;
  // What exec() returns for a box that no button closed is no answer at
  // all; only the button that was pressed counts.
  QAbstractButton* pressed = box.clickedButton();
  // For example, a Yes/No box ended by done(Accepted) has no clicked button and gives IDNO, though
  // its result code says accepted.
  return pressed == nullptr ? set.unanswered : AnswerOf(box.standardButton(pressed), set.unanswered);
}

}  // namespace widgets

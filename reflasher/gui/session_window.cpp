/*
 * Runs an update session on the user-interface thread and serves as the host it calls back into.
 * Run stores the session pointer for the length of the call, and that pointer is what Stop,
 * Waiting and Cancel consult to tell whether work is under way. A Stop press only records itself
 * and passes the request on through PostStop; Run hides the window once the session returns.
 */
#include "reflasher/gui/session_window.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/skin_dialog.h"

namespace {
constexpr int kPasswordPollMs = 500;
}

CSessionWindow::CSessionWindow(QWidget* parent) : widgets::Dialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  SetControlId(this, kTemplateId);
  setFont(TemplateFont9());
  setWindowTitle(QStringLiteral("Reflasher"));
  const DialogUnits du(font());
  setFixedSize(du.X(167), du.Y(43));
  bar_ = new QProgressBar(this);
  SetControlId(bar_, 1004);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  du.Place(bar_, 4, 14, 158, 8);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  SetControlId(stop_, 1005);
  du.Place(stop_, 66, 26, 36, 14);
  auto* low = new QLabel(QStringLiteral("0%"), this);
  low->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  du.Place(low, 4, 4, 18, 8);
  auto* high = new QLabel(QStringLiteral("100%"), this);
  high->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  du.Place(high, 144, 4, 20, 8);
  connect(stop_, &QPushButton::clicked, this, &CSessionWindow::Stop);
}

// The override cursor belongs to the whole application, so one left set would outlast this window.
CSessionWindow::~CSessionWindow() { SetWaitCursor(false); }

int CSessionWindow::Run(CUpdateSessionDlg& session) {
  session_ = &session;
  stopPressed_ = false;
  if (session.visibleFlag) {
    setWindowModality(Qt::ApplicationModal);
    if (parentWidget() != nullptr) move(parentWidget()->geometry().center() - rect().center());
    show();
  }
  const int result = session.Run();
  SetWaitCursor(false);
  hide();
  // From here a late Stop finds no session and leaves stopPressed_ as this run left it.
  session_ = nullptr;
  return result;
}

void CSessionWindow::SetProgress(int percent) {
  bar_->setValue(percent);
}

int CSessionWindow::ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
  const bool wait = waitCursor_;
  SetWaitCursor(false);
  // The leading :: picks the free function; without it this method would call itself without end.
  const int answer = ::ShowMessage(text, caption, type);
  SetWaitCursor(wait);
  return answer;
}

bool CSessionWindow::AskPassword(std::string& text, const std::function<void()>& whileOpen) {
  CPasswordDlg dialog(isVisible() ? this : parentWidget());
  QTimer poll;
  poll.setInterval(kPasswordPollMs);
  // The callback runs from the dialog's own event loop, first after 500 ms; holding it by
  // reference works because exec ends before this method returns.
  connect(&poll, &QTimer::timeout, &dialog, [&whileOpen] {
    if (whileOpen) whileOpen();
  });
  poll.start();
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.Password();
  return true;
}

void CSessionWindow::SetWaitCursor(bool on) {
  // Qt stacks override cursors, so a second set without this check would need a second restore.
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void CSessionWindow::HideWindow() { hide(); }

void CSessionWindow::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CSessionWindow::Stop() {
  if (session_ == nullptr) return;
  stopPressed_ = true;
  session_->PostStop();
}

// A thin frame in place of the frame the window manager does not draw.
void CSessionWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

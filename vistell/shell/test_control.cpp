#include "vistell/shell/test_control.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>

#include "vistell/shell/child_view.h"
#include "vistell/shell/main_frame.h"

TestControl::TestControl(const QString& folder) : folder_(folder) {
  connect(&timer_, &QTimer::timeout, this, &TestControl::Poll);
  timer_.start(100);
}

void TestControl::SetWindow(CMainFrame* frame, CChildView* view) {
  frame_ = frame;
  view_ = view;
}

void TestControl::Poll() {
  QFile file(folder_ + "/cmd");
  if (!file.open(QIODevice::ReadOnly)) return;
  // One short line; anything longer is not a command of ours.
  const QString line = QString::fromUtf8(file.read(1024)).trimmed();
  file.close();
  file.remove();
  const QString reply = Run(line);
  QFile out(folder_ + "/reply.tmp");
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  out.write(reply.toUtf8() + "\n");
  out.close();
  QFile::remove(folder_ + "/reply");
  QFile::rename(folder_ + "/reply.tmp", folder_ + "/reply");
}

QString TestControl::Run(const QString& line) {
  const QStringList words = line.split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) return "error empty";
  const QString& verb = words[0];
  if ((frame_ == nullptr || view_ == nullptr) && verb != "peek" && verb != "box") return "error not ready";
  if (verb == "click" && words.size() == 3) {
    const QPointF at(words[1].toInt(), words[2].toInt());
    const QPointF global = view_->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view_, &release);
    return "ok";
  }
  if (verb == "key" && words.size() == 2) {
    QKeyEvent press(QEvent::KeyPress, words[1].toInt(), Qt::NoModifier);
    QApplication::sendEvent(view_, &press);
    return "ok";
  }
  if (verb == "grab" && words.size() == 2) {
    // The view as it shows: the bezel and the last frame over it.
    return view_->grab().save(words[1], "PNG") ? "ok" : "error cannot save";
  }
  if (verb == "web" && words.size() == 2) {
    // The web view on at a port, as its settings dialog turns it on.
    bool ok = false;
    const uint port = words[1].toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return "error bad port";
    return view_->EnableWebView(static_cast<uint16_t>(port)) ? "ok" : "error cannot listen";
  }
  if (verb == "status") {
    return QString("session %1 frames %2 title %3")
        .arg(view_->SessionOpen() ? 1 : 0)
        .arg(view_->FrameCount())
        .arg(frame_->windowTitle());
  }
  if (verb == "command" && words.size() == 2) {
    // A menu command, as if chosen; it runs after this reply is written.
    const int id = words[1].toInt();
    QMetaObject::invokeMethod(frame_, [this, id] { frame_->OnCommand(id); }, Qt::QueuedConnection);
    return "ok";
  }
  if (verb == "peek") {
    // The open message box's text, left open.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->isVisible()) return "box " + box->text();
    }
    return "none";
  }
  if (verb == "box") {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      const QString text = box->text();
      QMetaObject::invokeMethod(
          box,
          [box] {
            if (QPushButton* button = box->defaultButton())
              button->click();
            else
              box->accept();
          },
          Qt::QueuedConnection);
      return "box " + text;
    }
    return "none";
  }
  if (verb == "close") {
    QMetaObject::invokeMethod(frame_, &QWidget::close, Qt::QueuedConnection);
    return "ok";
  }
  return "error unknown";
}

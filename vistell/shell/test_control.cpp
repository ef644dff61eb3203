/*
 * Lets another program drive the window through files in one folder. A timer calls Poll, which
 * reads and deletes the file "cmd", passes its line to Run and publishes the answer as "reply".
 * Run splits the line into a verb and its words and acts on the frame, the view or the active
 * modal window. Verbs that may open or close a window are mostly queued, so their "ok" means
 * accepted, not finished, and the reply is written before a dialog can hold up the caller.
 */
#include "vistell/shell/test_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>

#include "platform/timeout.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/main_frame.h"

namespace {

// The commands a user can reach: actions of the shown menu bar (through its
// menus and submenus) and of the shown tool bars.
void CollectMenuActions(QMenu* menu, QList<QAction*>& out) {
  // A submenu is replaced by its own entries, at its place in the order.
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    if (action->menu() != nullptr)
      CollectMenuActions(action->menu(), out);
    else
      out.append(action);
  }
}

QList<QAction*> ReachableActions(CMainFrame* frame) {
  QList<QAction*> out;
  QMenuBar* bar = frame->menuBar();
  if (bar != nullptr && bar->isVisible()) {
    for (QAction* action : bar->actions())
      if (action->isVisible() && action->menu() != nullptr) CollectMenuActions(action->menu(), out);
  }
  for (QToolBar* toolBar : frame->findChildren<QToolBar*>()) {
    if (!toolBar->isVisible()) continue;
    // An action that sits in both a menu and a tool bar is listed once.
    for (QAction* action : toolBar->actions())
      if (action->isVisible() && !action->isSeparator() && !out.contains(action)) out.append(action);
  }
  return out;
}

// NoButton stands for an unknown name; the "box" verb turns it into an error.
QMessageBox::StandardButton ButtonNamed(const QString& name) {
  if (name == "ok") return QMessageBox::Ok;
  if (name == "cancel") return QMessageBox::Cancel;
  if (name == "yes") return QMessageBox::Yes;
  if (name == "no") return QMessageBox::No;
  if (name == "retry") return QMessageBox::Retry;
  return QMessageBox::NoButton;
}

// The window that takes input now: a modal dialog or message box, if any.
QWidget* ModalWindow() { return QApplication::activeModalWidget(); }

}  // namespace

TestControl::TestControl(const QString& folder) : folder_(folder) {
  connect(&timer_, &QTimer::timeout, this, &TestControl::Poll);
  timer_.start(100);
}

// Until both pointers are set, Run answers "error not ready" to all verbs but "peek" and "box".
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
  // Removed before the command runs, so the next poll does not run it again.
  file.remove();
  // A tagged command ("#TAG command") has its tag put before the reply, so a
  // caller that gave up on an answer never takes it for a later command's.
  QString tag, command = line;
  // "#7 status" splits into the tag "#7 " and the command "status"; "#7" alone leaves an empty
  // command and is answered "#7 error empty".
  if (line.startsWith('#')) {
    const qsizetype space = line.indexOf(' ');
    tag = (space < 0 ? line : line.left(space)) + ' ';
    command = space < 0 ? QString() : line.mid(space + 1);
  }
  const QString reply = tag + Run(command);
  QFile out(folder_ + "/reply.tmp");
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  out.write(reply.toUtf8() + "\n");
  out.close();
  // QFile::rename does not replace an existing file, so the old reply goes first. Writing under
  // another name and renaming keeps a reader from seeing half a reply.
  QFile::remove(folder_ + "/reply");
  QFile::rename(folder_ + "/reply.tmp", folder_ + "/reply");
}

QString TestControl::Run(const QString& line) {
  // Blanks separate words and cannot be quoted, so a path with a blank in it makes too many words.
  // A known verb with a wrong number of words falls through to "error unknown".
  const QStringList words = line.split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) return "error empty";
  const QString& verb = words[0];
  // These two look through the application's top-level widgets and need neither pointer, so a
  // message box shown during start-up can be read and answered.
  if ((frame_ == nullptr || view_ == nullptr) && verb != "peek" && verb != "box") return "error not ready";
  if (verb == "click" && words.size() == 3) {
    // The position is in the view's own coordinates; the events also carry the matching screen
    // position.
    const QPointF at(words[1].toInt(), words[2].toInt());
    const QPointF global = view_->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_, &press);
    // The button list holds what is still down after the event, hence the left button for the
    // press and none for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view_, &release);
    return "ok";
  }
  if (verb == "key" && words.size() == 2) {
    QKeyEvent press(QEvent::KeyPress, words[1].toInt(), Qt::NoModifier);
    QApplication::sendEvent(view_, &press);
    return "ok";
  }
  if (verb == "grab-window" && words.size() == 2) {
    // Renders the whole frame with its child widgets, while "grab" below renders the view alone.
    return frame_->grab().save(words[1], "PNG") ? "ok" : "error cannot save";
  }
  if (verb == "grab" && words.size() == 2) {
    return view_->grab().save(words[1], "PNG") ? "ok" : "error cannot save";
  }
  if (verb == "web" && words.size() == 2) {
    bool ok = false;
    const uint port = words[1].toUInt(&ok);
    // Checked before the cast to 16 bits, which would turn 65537 into 1.
    if (!ok || port == 0 || port > 65535) return "error bad port";
    return view_->EnableWebView(static_cast<uint16_t>(port)) ? "ok" : "error cannot listen";
  }
  if (verb == "status") {
    // The title goes in last, so a "%1" inside it is not taken for a place marker.
    return QString("session %1 frames %2 title %3")
        .arg(view_->SessionOpen() ? 1 : 0)
        .arg(view_->FrameCount())
        .arg(frame_->windowTitle());
  }
  if (verb == "geometry") {
    const auto text = [](const QRect& r) {
      return QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QScreen* screen = frame_->screen();
    // Without a screen the area is reported as "0 0 0 0".
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect view(view_->mapToGlobal(QPoint(0, 0)), view_->size());
    // The visible region is relative to the view; moving it by the view's screen position makes it
    // comparable with the other rectangles.
    const QRect shown = view_->visibleRegion().boundingRect().translated(view.topLeft());
    return QString("geometry area %1 frame %2 window %3 view %4 shown %5 full %6")
        .arg(text(area), text(frame_->frameGeometry()), text(frame_->geometry()), text(view), text(shown))
        .arg(frame_->IsFullScreenMode() ? 1 : 0);
  }
  if (verb == "where" && words.size() == 2) {
    for (QToolBar* toolBar : frame_->findChildren<QToolBar*>()) {
      if (!toolBar->isVisible()) continue;
      for (QAction* action : toolBar->actions()) {
        // Tool bars that do not hold the action, or do not show its button at the moment, are
        // passed over; the first visible button answers.
        QWidget* button = action->objectName() == words[1] ? toolBar->widgetForAction(action) : nullptr;
        if (button == nullptr || !button->isVisible()) continue;
        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
        return QString("where %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
      }
    }
    return "none";
  }
  if (verb == "frames") {
    // "frames check" turns checking on and any other second word turns it off; "frames" alone just
    // reads the counters.
    if (words.size() == 2) view_->Drawer().Check().SetOn(words[1] == "check");
    return QString("renders %1 elements %2 checked %3 wrong %4")
        .arg(view_->Drawer().RenderCount())
        .arg(view_->Drawer().ElementRenderCount())
        .arg(view_->Drawer().Check().Checked())
        .arg(view_->Drawer().Check().Wrong());
  }
  if (verb == "timeouts" && words.size() == 2) {
    bool ok = false;
    const uint ms = words[1].toUInt(&ok);
    if (!ok) return "error bad time";
    platform::SetTimeoutSkip(ms);
    return "ok";
  }
  if (verb == "command" && words.size() == 2) {
    const int id = words[1].toInt();
    // Queued, because a command that opens a modal dialog would otherwise keep Run from returning,
    // and the caller from its reply, until the dialog closed.
    QMetaObject::invokeMethod(frame_, [this, id] { frame_->OnCommand(id); }, Qt::QueuedConnection);
    return "ok";
  }
  if (verb == "print" && words.size() == 2) {
    const QString path = words[1];
    // An old file must go first, since the file's existence afterwards is what decides the reply.
    QFile::remove(path);
    view_->SetPrintDialog([path](QPrinter& printer, QWidget*) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      printer.setResolution(72);
      printer.setFullPage(true);
      // A point is 1/72 inch, so at 72 dots per inch this page is 1024 by 768 dots with no
      // margins.
      printer.setPageLayout(QPageLayout(QPageSize(QSizeF(1024, 768), QPageSize::Point), QPageLayout::Portrait,
                                        QMarginsF(), QPageLayout::Point));
      return true;
    });
    frame_->OnCommand(command::kPrint);
    view_->SetPrintDialog({});
    return QFile::exists(path) ? "ok" : "error nothing printed";
  }
  if (verb == "peek") {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->isVisible()) return "box " + box->text();
    }
    return "none";
  }
  if (verb == "box" && words.size() <= 2) {
    const QMessageBox::StandardButton named = words.size() == 2 ? ButtonNamed(words[1]) : QMessageBox::NoButton;
    // A misspelt name is refused here, as it would otherwise look like no name at all and press
    // the default button.
    if (words.size() == 2 && named == QMessageBox::NoButton) return "error unknown button";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      const QString text = box->text();
      QAbstractButton* button = named != QMessageBox::NoButton ? box->button(named) : box->defaultButton();
      if (named != QMessageBox::NoButton && button == nullptr) return "error the box has no such button";
      // Queued with the box as context: the text is returned first, and the call is dropped if the
      // box is destroyed before it is delivered. Without a default button the box is accepted
      // instead.
      QMetaObject::invokeMethod(
          box,
          [box, button] {
            if (button != nullptr)
              button->click();
            else
              box->accept();
          },
          Qt::QueuedConnection);
      return "box " + text;
    }
    return "none";
  }
  if (verb == "enabled" && words.size() == 2) {
    QAction* action = frame_->Action(words[1].toInt());
    if (action == nullptr) return "error no such command";
    return QString("enabled ") + (action->isEnabled() ? "1" : "0");
  }
  if (verb == "menus") {
    QStringList entries;
    for (QAction* action : ReachableActions(frame_))
      entries << action->objectName() + ":" + (action->isEnabled() ? "1" : "0");
    return "menus " + entries.join(' ');
  }
  if (verb == "trigger" && words.size() == 2) {
    for (QAction* action : ReachableActions(frame_)) {
      if (action->objectName() != words[1]) continue;
      // Triggering a disabled action does nothing, so the caller is told instead of getting an
      // empty "ok".
      if (!action->isEnabled()) return "error disabled";
      QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
      return "ok";
    }
    return "error not in the menus";
  }
  if (verb == "dialog") {
    QWidget* modal = ModalWindow();
    return modal == nullptr ? QString("none") : "dialog " + modal->objectName();
  }
  if (verb == "window") {
    QWidget* modal = ModalWindow();
    return modal == nullptr ? QString("none") : "window " + QString::number(modal->winId());
  }
  if (verb == "dismiss") {
    auto* dialog = qobject_cast<QDialog*>(ModalWindow());
    // The cast gives null both without a modal window and for one that is not a QDialog.
    if (dialog == nullptr) return "none";
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    return "ok";
  }
  if (verb == "press" && words.size() == 2) {
    QWidget* modal = ModalWindow();
    if (modal == nullptr) return "none";
    // Searches by object name through all levels below the modal window.
    auto* button = modal->findChild<QAbstractButton*>(words[1]);
    if (button == nullptr) return "error no such button";
    if (!button->isEnabled() || !button->isVisible()) return "error disabled";
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    return "ok";
  }
  if (verb == "spot" && words.size() == 2) {
    QWidget* modal = ModalWindow();
    QWidget* control = modal != nullptr ? modal->findChild<QWidget*>(words[1]) : nullptr;
    if (control == nullptr || !control->isVisible()) return "none";
    const QRect r(control->mapToGlobal(QPoint(0, 0)), control->size());
    return QString("where %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  if (verb == "rows" && words.size() == 2) {
    QWidget* modal = ModalWindow();
    auto* list = modal != nullptr ? modal->findChild<QTreeWidget*>(words[1]) : nullptr;
    if (list == nullptr) return "error no such list";
    // Counts top-level rows; nested items are left out.
    return "rows " + QString::number(list->topLevelItemCount());
  }
  if (verb == "pick" && words.size() == 3) {
    QWidget* modal = ModalWindow();
    auto* list = modal != nullptr ? modal->findChild<QTreeWidget*>(words[1]) : nullptr;
    if (list == nullptr) return "error no such list";
    // Null for a row number outside the list, so no range check is needed before it.
    QTreeWidgetItem* item = list->topLevelItem(words[2].toInt());
    if (item == nullptr || !list->isEnabled()) return "error no such row";
    list->setCurrentItem(item);
    return "ok";
  }
  if (verb == "focus" && words.size() == 2) {
    QWidget* modal = ModalWindow();
    QWidget* control = modal != nullptr ? modal->findChild<QWidget*>(words[1]) : nullptr;
    if (control == nullptr || !control->isVisible()) return "error no such control";
    control->setFocus(Qt::TabFocusReason);
    return "ok";
  }
  if (verb == "field" && words.size() == 2) {
    QWidget* modal = ModalWindow();
    auto* field = modal != nullptr ? modal->findChild<QLineEdit*>(words[1]) : nullptr;
    if (field == nullptr) return "error no such field";
    return "field " + field->text();
  }
  if (verb == "type" && words.size() == 2) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) return "error nothing has the focus";
    for (QChar c : words[1]) {
      // Qt's key codes for Latin letters are those of the capitals, while the text keeps the typed
      // case: "a" is sent as key 0x41 with the text "a".
      const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &release);
    }
    return "ok";
  }
  if (verb == "close") {
    // Queued so that the reply is written before the window handles the close.
    QMetaObject::invokeMethod(frame_, &QWidget::close, Qt::QueuedConnection);
    return "ok";
  }
  return "error unknown";
}

#include "vistell/shell/main_frame.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>

#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/power_control.h"
#include "vistell/shell/qt_text.h"

namespace {

constexpr int kUpdateMs = 250;

QString MenuText(int id) { return UiQText('M', std::to_string(id)); }
QString PopupText(const char* path) { return UiQText('P', path); }
QString StringText(int id) { return FromU16(LoadStringById(id)); }

// The 16 x 16 button pictures of the toolbars.
QIcon ButtonIcon(int id) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0x20, 0x30, 0x50), 1.6);
  p.setPen(pen);
  switch (id) {
    case command::kNewConnection:  // a plug going in
      p.setBrush(QColor(0x40, 0xA0, 0x40));
      p.drawRect(2, 5, 7, 6);
      p.drawLine(9, 7, 14, 7);
      p.drawLine(9, 9, 14, 9);
      break;
    case command::kCloseConnection:  // a cross
      p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2.2));
      p.drawLine(3, 3, 13, 13);
      p.drawLine(13, 3, 3, 13);
      break;
    case command::kZoomIn:
    case command::kZoomOut:  // a magnifier with + or -
      p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
      p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
      p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
      if (id == command::kZoomIn) p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
      break;
    case command::kFullScreen:  // corners pointing out
      p.drawRect(2, 3, 12, 10);
      p.fillRect(4, 5, 8, 6, QColor(0x30, 0x70, 0xC0));
      break;
    case command::kAbout:  // a question mark
      p.setBrush(QColor(0xFF, 0xE0, 0x70));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setFont(QFont("DejaVu Sans", 8, QFont::Bold));
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
      break;
    case command::kStartRecording:  // a red dot
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xD0, 0x20, 0x20));
      p.drawEllipse(QRectF(3, 3, 10, 10));
      break;
    case command::kStopRecording:  // a dark square
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x30, 0x30, 0x30));
      p.drawRect(4, 4, 8, 8);
      break;
    default:
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName("128");
  auto* placeholder = new QWidget(this);
  placeholder->setObjectName(QString::number(kViewId));
  placeholder->setAutoFillBackground(true);
  QPalette palette = placeholder->palette();
  palette.setColor(QPalette::Window, Qt::black);
  placeholder->setPalette(palette);
  view_ = placeholder;
  setCentralWidget(placeholder);
  // Icon 128: the operator panel of the program's own picture.
  setWindowIcon(QIcon(QPixmap::fromImage(AboutBitmap().copy(36, 56, 158, 118))));
  qApp->installEventFilter(this);
  connect(&updateTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
}

CMainFrame::~CMainFrame() { qApp->removeEventFilter(this); }

QAction* CMainFrame::MakeAction(int id, const QString& text, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QString::number(id));
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  std::erase_if(actions_, [](const auto& entry) { return entry.second.isNull(); });
  actions_.emplace(id, action);
  return action;
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text) {
  QAction* action = MakeAction(id, text, menu);
  menu->addAction(action);
  return action;
}

bool CMainFrame::LoadFrame() {
  setWindowTitle(StringText(128));
  BuildMenuBar();
  BuildToolBars();
  UpdateCommandStates();
  updateTimer_.start(kUpdateMs);
  resize(800, 600);
  return true;
}

void CMainFrame::BuildMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QString::number(kMenuBarId));
  bar->clear();
  using namespace command;
  QMenu* connection = bar->addMenu(PopupText("128.0"));
  AddCommand(connection, kNewConnection, MenuText(kNewConnection));
  // 32774 belongs to the menu but the menu bar never shows it.
  AddCommand(connection, kCloseConnection, MenuText(kCloseConnection))->setEnabled(false);
  connection->addSeparator();
  QMenu* language = connection->addMenu(PopupText("128.0.4"));
  for (int id : {kTradChinese, kEnglish, kSimpChinese}) AddCommand(language, id, MenuText(id));
  connection->addSeparator();
  AddCommand(connection, kExit, MenuText(kExit));

  QMenu* zoom = bar->addMenu(PopupText("128.1"));
  for (int id : {kZoomIn, kZoomOut, kFullScreen}) AddCommand(zoom, id, MenuText(id));
  zoom->addSeparator();
  AddCommand(zoom, kZoomReset, MenuText(kZoomReset));

  QMenu* operation = bar->addMenu(PopupText("128.2"));
  AddCommand(operation, kLockScreen, MenuText(kLockScreen));
  AddCommand(operation, kUnlockScreen, MenuText(kUnlockScreen));
  operation->addSeparator();

  QMenu* tools = bar->addMenu(PopupText("128.3"));
  for (int id : {kSettings, kMakeFile, kPrint, kWebSettings}) AddCommand(tools, id, MenuText(id));

  QMenu* help = bar->addMenu(PopupText("128.4"));
  AddCommand(help, kAbout, MenuText(kAbout));
  for (QMenu* menu : {connection, language, zoom, operation, tools, help})
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
}

void CMainFrame::BuildToolBars() {
  using namespace command;
  delete mainToolBar_;
  delete recordToolBar_;
  mainToolBar_ = new QToolBar(StringText(124), this);
  mainToolBar_->setObjectName("128");
  mainToolBar_->setIconSize(QSize(16, 16));
  for (int id : {kNewConnection, kCloseConnection, kZoomIn, kZoomOut, kFullScreen, kAbout}) {
    QAction* action = Action(id);
    action->setIcon(ButtonIcon(id));
    mainToolBar_->addAction(action);
  }
  recordToolBar_ = new QToolBar(StringText(127), this);
  recordToolBar_->setObjectName("319");
  recordToolBar_->setIconSize(QSize(16, 16));
  for (int id : {kStartRecording, kStopRecording}) {
    QAction* action = MakeAction(id, MenuText(id), recordToolBar_);
    action->setIcon(ButtonIcon(id));
    recordToolBar_->addAction(action);
  }
  addToolBar(Qt::TopToolBarArea, mainToolBar_);
  addToolBar(Qt::TopToolBarArea, recordToolBar_);
}

QMenu* CMainFrame::CreateContextMenu(QWidget* parent) {
  using namespace command;
  auto* menu = new QMenu(PopupText("315.0"), parent);
  menu->setObjectName("315");
  AddCommand(menu, kLockScreen, PopupText("315.0.0"));
  AddCommand(menu, kUnlockScreen, PopupText("315.0.1"));
  menu->addSeparator();
  QMenu* zoom = menu->addMenu(PopupText("315.0.3"));
  AddCommand(zoom, kZoomIn, PopupText("315.0.3.0"));
  AddCommand(zoom, kZoomOut, PopupText("315.0.3.1"));
  AddCommand(zoom, kFullScreen, PopupText("315.0.3.2"));
  AddCommand(zoom, kZoomReset, PopupText("315.0.3.3"));
  AddCommand(menu, kSettings, PopupText("315.0.4"));
  menu->addSeparator();
  AddCommand(menu, kShutDown, PopupText("315.0.6"));
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
  connect(zoom, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
  UpdateCommandStates();
  return menu;
}

void CMainFrame::SetView(QWidget* view, CommandTarget* target) {
  if (view != nullptr) {
    view->setObjectName(QString::number(kViewId));
    setCentralWidget(view);  // deletes the previous one
    view_ = view;
  }
  target_ = target;
  UpdateCommandStates();
}

QAction* CMainFrame::Action(int id) const {
  auto [first, last] = actions_.equal_range(id);
  for (auto it = first; it != last; ++it)
    if (!it->second.isNull()) return it->second;
  return nullptr;
}

void CMainFrame::OnCommand(int id) {
  if (target_ != nullptr && target_->OnCommand(id)) return;
  if (id == command::kShutDown) OnShutDown();
}

void CMainFrame::UpdateCommandStates() {
  for (auto& [id, action] : actions_) {
    if (action.isNull()) continue;
    bool enabled = true;
    if (target_ != nullptr && target_->OnUpdateCommand(id, enabled)) {
      // the view decided
    } else if (id == command::kCloseConnection) {
      enabled = sessionOpen_ && sessionOpen_();
    } else if (id == command::kFullScreen) {
      enabled = !fullScreen_;
    }
    action->setEnabled(enabled);
  }
}

void CMainFrame::ShowBars(bool show) {
  menuBar()->setVisible(show);
  if (mainToolBar_) mainToolBar_->setVisible(show);
  if (recordToolBar_) recordToolBar_->setVisible(show);
}

void CMainFrame::EnterFullScreen() {
  if (fullScreen_) return;
  fullScreen_ = true;
  barsShownBeforeFullScreen_ = menuBar()->isVisible() || (mainToolBar_ && mainToolBar_->isVisible());
  showFullScreen();
  HidePanesForFullScreen(this);
  UpdateCommandStates();
}

void CMainFrame::LeaveFullScreen() {
  if (!fullScreen_) return;
  fullScreen_ = false;
  showNormal();
  ShowBars(barsShownBeforeFullScreen_);
  UpdateCommandStates();
}

void HidePanesForFullScreen(CMainFrame* frame) {
  if (frame == nullptr) return;
  frame->menuBar()->setVisible(false);
  for (QToolBar* bar : frame->findChildren<QToolBar*>()) bar->setVisible(false);
}

bool CMainFrame::OnShutDown() {
  if (MessageBoxById(MB_YESNO, 119) != IDYES) return false;
  return power_ != nullptr && power_->ShutDown();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (fullScreen_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
  QMainWindow::focusInEvent(event);
  if (view_ != nullptr) view_->setFocus();
}

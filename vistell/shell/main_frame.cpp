#include "vistell/shell/main_frame.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>

#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/power_control.h"
#include "vistell/shell/qt_text.h"

namespace {

constexpr int kUpdateMs = 250;
// Where the full-screen bar floats, from the screen's top-left corner.
constexpr int kFullScreenBarMargin = 16;

QString MenuText(int id) { return UiQText('M', std::to_string(id)); }
QString PopupText(const char* path) { return UiQText('P', path); }
QString StringText(StringId id) { return FromU16(LoadStringById(id)); }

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
  // The view sits in a scroll area: a view larger than the room the screen
  // leaves scrolls into sight instead of growing the frame off the screen.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(true);
  // The keys belong to the view, never to the scroll bars.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
  scrollArea_->viewport()->setPalette(palette);
  scrollArea_->viewport()->setAutoFillBackground(true);
  scrollArea_->setWidget(placeholder);
  setCentralWidget(scrollArea_);
  // Icon 128: the operator panel of the program's own picture.
  setWindowIcon(QIcon(QPixmap::fromImage(AboutBitmap().copy(36, 56, 158, 118))));
  qApp->installEventFilter(this);
  connect(&updateTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
  framedCheck_.setInterval(50);
  connect(&framedCheck_, &QTimer::timeout, this, &CMainFrame::PlaceAgainWhenFramed);
}

CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  // The view closes its session as it goes, and reads the frame's state to
  // do so: it goes while the frame is still whole, not among the children
  // the base class deletes after this frame's own part is gone.
  delete view_;
  view_ = nullptr;
}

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
  setWindowTitle(StringText(StringId::kFrameTitle));
  BuildMenuBar();
  BuildToolBars();
  BuildFullScreenBar();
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

void CMainFrame::BuildFullScreenBar() {
  delete fullScreenBar_;
  // Over the view rather than in the frame's bar area, which full screen
  // hides; its one button is the zoom reset, which leaves full screen.
  fullScreenBar_ = new QToolBar(MenuText(command::kFullScreen), scrollArea_);
  fullScreenBar_->setObjectName("fullscreen");
  fullScreenBar_->setMovable(false);
  fullScreenBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  fullScreenBar_->setAutoFillBackground(true);
  fullScreenBar_->addAction(MakeAction(command::kZoomReset, MenuText(command::kZoomReset), fullScreenBar_));
  fullScreenBar_->hide();
}

void CMainFrame::BuildToolBars() {
  using namespace command;
  delete mainToolBar_;
  delete recordToolBar_;
  mainToolBar_ = new QToolBar(StringText(StringId::kStandardToolBarName), this);
  mainToolBar_->setObjectName("128");
  mainToolBar_->setIconSize(QSize(16, 16));
  for (int id : {kNewConnection, kCloseConnection, kZoomIn, kZoomOut, kFullScreen, kAbout}) {
    QAction* action = Action(id);
    action->setIcon(ButtonIcon(id));
    mainToolBar_->addAction(action);
  }
  recordToolBar_ = new QToolBar(StringText(StringId::kRecordVideoToolBarName), this);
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
    // The scroll area turns the view's background filling on; the view
    // keeps its own choice (it paints every pixel itself).
    const bool fills = view->autoFillBackground();
    scrollArea_->setWidget(view);  // deletes the previous one
    view->setAutoFillBackground(fills);
    // The view hears when the window onto it changes size, which changes
    // what shows of it. A filter rather than the view's own event handler:
    // that one also takes the events link threads post to the view.
    scrollArea_->viewport()->installEventFilter(view);
    view_ = view;
    if (viewSize_.isValid() && !fullScreen_) view_->setMinimumSize(viewSize_);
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
  if (isVisible()) {
    normalFrame_ = frameGeometry();
    normalClient_ = size();
    normalDecoration_ = Decoration();
  }
  // The view is the screen: the full-screen zoom fits the panel to it.
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (view_ != nullptr) view_->setMinimumSize(1, 1);
  // Only a window manager acts on the full-screen state; without one (the
  // launcher's kiosk) the frame covers the screen itself, and a window
  // manager then takes the state over.
  if (QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen())
    setGeometry(screen->geometry());
  showFullScreen();
  HidePanesForFullScreen(this);
  if (fullScreenBar_ != nullptr) {
    fullScreenBar_->adjustSize();
    fullScreenBar_->move(kFullScreenBarMargin, kFullScreenBarMargin);
    fullScreenBar_->show();
    fullScreenBar_->raise();
  }
  UpdateCommandStates();
}

void CMainFrame::LeaveFullScreen() {
  if (!fullScreen_) return;
  fullScreen_ = false;
  if (fullScreenBar_ != nullptr) fullScreenBar_->hide();
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  if (view_ != nullptr && viewSize_.isValid()) view_->setMinimumSize(viewSize_);
  showNormal();
  ShowBars(barsShownBeforeFullScreen_);
  // Until the window manager answers, the frame's geometry is the full
  // screen's: placed from it, it would lose its title bar.
  if (normalFrame_.isValid())
    PlaceFrame(normalFrame_.topLeft(), normalClient_, false);
  UpdateCommandStates();
}

QMargins CMainFrame::Decoration() const {
  const QRect outer = frameGeometry(), inner = geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

void CMainFrame::FitViewTo(QSize client, bool keepPosition) {
  QPoint at = frameGeometry().topLeft();
  if (fullScreen_) {
    at = normalFrame_.topLeft();
    LeaveFullScreen();
  }
  viewSize_ = client;
  if (view_ != nullptr) {
    view_->setMinimumSize(client);
    // The scroll area widens it again to whatever room is left over.
    view_->resize(client);
  }
  if (!isVisible()) show();
  // Bars shown or hidden just now take their room before it is measured.
  if (layout() != nullptr) layout()->activate();
  const QSize bars = size() - scrollArea_->size();
  PlaceFrame(at, client + bars, !keepPosition);
}

void CMainFrame::PlaceFrame(QPoint topLeft, QSize inner, bool centre) {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    resize(inner);
    return;
  }
  // Before the window manager framed the window its frame is unknown: the
  // one it had before full screen is the best guess.
  QMargins frame = Decoration();
  if (frame.isNull()) frame = normalDecoration_;
  if (frame.isNull() && !fullScreen_) {
    unframedPlacement_ = Placement{topLeft, inner, centre};
    framedChecks_ = 0;
    framedCheck_.start();
  } else {
    unframedPlacement_.reset();
  }
  const QRect area = screen->availableGeometry();
  const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize least = (minimumSize().expandedTo(minimumSizeHint()) + decoration).boundedTo(area.size());
  QPoint at = topLeft;
  // Moved only when it would stand partly outside the area.
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - least.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - least.height())));
  const QSize room = centre ? area.size() - decoration
                            : QSize(area.right() + 1 - at.x(), area.bottom() + 1 - at.y()) - decoration;
  // A cut brings that direction's scroll bar, which takes room from the other.
  QSize size = inner;
  const int barHeight = scrollArea_->horizontalScrollBar()->sizeHint().height();
  const int barWidth = scrollArea_->verticalScrollBar()->sizeHint().width();
  bool cutWidth = false, cutHeight = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (!cutWidth && size.width() > room.width()) {
      cutWidth = true;
      size.rheight() += barHeight;
    }
    if (!cutHeight && size.height() > room.height()) {
      cutHeight = true;
      size.rwidth() += barWidth;
    }
  }
  size = size.boundedTo(room).expandedTo(QSize(1, 1));
  if (centre) {
    const QSize outer = size + decoration;
    at = QPoint(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
  }
  // Placed by its client area: a move by the outer corner goes by the frame
  // the window has just now, none at all while full screen is being left.
  setGeometry(QRect(at + QPoint(frame.left(), frame.top()), size));
}

void HidePanesForFullScreen(CMainFrame* frame) {
  if (frame == nullptr) return;
  frame->menuBar()->setVisible(false);
  for (QToolBar* bar : frame->findChildren<QToolBar*>())
    if (bar != frame->FullScreenBar()) bar->setVisible(false);
}

bool CMainFrame::OnShutDown() {
  if (MessageBoxById(MB_YESNO, StringId::kShutDownQuestion) != IDYES) return false;
  return power_ != nullptr && power_->ShutDown();
}

void CMainFrame::PlaceAgainWhenFramed() {
  // Without a window manager no frame ever comes.
  constexpr int kMostChecks = 40;
  if (!unframedPlacement_ || fullScreen_ || ++framedChecks_ > kMostChecks) {
    framedCheck_.stop();
    return;
  }
  if (Decoration().isNull()) return;
  framedCheck_.stop();
  const Placement again = *unframedPlacement_;
  unframedPlacement_.reset();
  PlaceFrame(again.topLeft, again.inner, again.centre);
}

bool CMainFrame::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && unframedPlacement_) PlaceAgainWhenFramed();
  return handled;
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

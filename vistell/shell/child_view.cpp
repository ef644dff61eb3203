// The window side of the main view: input mapping, painting, zoom, full
// screen, screen lock, the context menu and the view's other commands.
#include "vistell/shell/child_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "platform/timeout.h"
#include "platform/win_types.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_box.h"
#include "vistell/core/desktop.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/not_live_mark.h"
#include "vistell/core/session.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/link/globals.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/file_maker_dialog.h"
#include "vistell/shell/print_rx.h"
#include "vistell/shell/print_screen.h"
#include "vistell/shell/setting_dialog.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/mark_place.h"
#include "vistell/shell/panel_key_map.h"
#include "vistell/shell/settings.h"

namespace {

constexpr float kZoomStep = 0.25f;
constexpr float kZoomMax = 3.0f;
constexpr float kZoomMin = 0.25f;

}  // namespace

CChildView::CChildView(CMainFrame* frame, QWidget* parent)
    : QWidget(parent),
      frame_(frame),
      frameBell_(this,
                 [this] {
                   ShowNewFrame();
                   if (recordingFailed_.exchange(false)) OnRecordingFailed();
                 }),
      drawer_(g_Session, handOver_, [this] { frameBell_.Ring(); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(1, 1);
  CEmuPainter* painter = GfxGetPainter() ? GfxGetPainter() : GfxCreatePainter();
  if (painter != nullptr) painter->Create(std::max(width(), 1), std::max(height(), 1));
  // The Recording thread only leaves news and rings the Drawing bell: the box and
  // the record commands' state belong to this thread.
  recording_.SetFailureHandler([this] {
    recordingFailed_.store(true);
    frameBell_.Ring();
  });
  // Read whenever needed: options and the settings dialog change them while a session runs.
  g_SessionLink.SetRuleSource([] {
    return ReconnectRule{EnvironmentSettings::nReconnect.load(), EnvironmentSettings::bReconnect.load() == 1};
  });
  g_SessionLink.SetListener([this] { OnLinkStateChange(); });
  if (parentWidget() != nullptr) parentWidget()->installEventFilter(this);
  connect(&timer1_, &QTimer::timeout, this, &CChildView::OnTimer1);
  connect(&timer2_, &QTimer::timeout, this, &CChildView::OnTimer2);
}

CChildView::~CChildView() {
  // First: the session's threads draw into the painter and read this view.
  CloseSession();
  g_SessionLink.SetListener(nullptr);
  GfxDestroyPainter();
}

bool CChildView::InputAccepted() const {
  return sessionOpen_.load() == 1 && g_RemoteLock.load() != 1 && g_ScreenLocked.load() != 1;
}

PenMapping CChildView::CurrentMapping() const {
  PenMapping m;
  m.zoomX = zoomX_;
  m.zoomY = zoomY_;
  m.offsetX = offsetX_;
  m.offsetY = offsetY_;
  m.panelWidth = g_PanelWidth;
  m.panelHeight = g_PanelHeight;
  m.rotation = g_PanelRotate;
  m.fullScreen = frame_ != nullptr && frame_->IsFullScreenMode();
  m.bezelLeft = g_BezelOffsetX;
  m.bezelTop = g_BezelOffsetY;
  return m;
}

void CChildView::PostPen(uint32_t type, QPoint point) {
  int px = 0, py = 0;
  // Window points travel as two signed 16-bit halves.
  const int mx = static_cast<int16_t>(point.x()), my = static_cast<int16_t>(point.y());
  if (!MapWindowPoint(CurrentMapping(), mx, my, type, &px, &py)) return;
  PostViewMessage(g_Session.DesktopForInput(), nullptr, type, 0, PackPenPoint(px, py));
}

void CChildView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (!InputAccepted()) return;
  const QPoint at = event->position().toPoint();
  // Unrotated at the window's top left, zoomed.
  if (SessionOpen() && bezel_.HasPicture() && !(frame_ != nullptr && frame_->IsFullScreenMode()) && zoomX_ > 0.0f &&
      zoomY_ > 0.0f &&
      bezel_.PressAt(static_cast<int32_t>(at.x() / zoomX_), static_cast<int32_t>(at.y() / zoomY_)))
    return;
  PostPen(kViewMessagePenDown, at);
}

void CChildView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  if (InputAccepted()) PostPen(kViewMessagePenUp, event->position().toPoint());
}

void CChildView::mouseMoveEvent(QMouseEvent* event) {
  if (InputAccepted()) PostPen(kViewMessagePenMove, event->position().toPoint());
}

void CChildView::keyPressEvent(QKeyEvent* event) {
  const uint32_t key = VirtualKeyOf(event->key());
  if (key == 0) return QWidget::keyPressEvent(event);
  if (!InputAccepted()) return;
  // lparam as the key-down message carries it: repeat count and scan code.
  const uint32_t lparam = 1u | ((event->nativeScanCode() & 0xFFu) << 16) | (event->isAutoRepeat() ? 1u << 30 : 0u);
  PostViewMessage(g_Session.DesktopForInput(), nullptr, kViewMessageKey, key, lparam);
}

// ---- painting ----

bool CChildView::WindowMarked() const {
  return MarkOverFrame(g_SessionLink.Overlay(platform::TimeoutTickCount(), handOver_.ShownDate()),
                       handOver_.ShownBox());
}

void CChildView::ShowSession(bool shown) {
  if (shown == showsSession_) return;
  showsSession_ = shown;
  // Nothing of a closed session may show in the next one before its first frame.
  if (!shown) shown_.Clear();
  if (isVisible()) repaint();
}

void CChildView::ShowNewFrame() {
  CEmuPainter* painter = GfxGetPainter();
  if (painter == nullptr || !showsSession_) return;
  bool whole = false;
  if (!shown_.Take(handOver_, *painter, &whole)) return;
  // Painted now: an update would post the paint and wake the GUI thread again per frame.
  const QRect panel = PanelRect();
  if (whole) {
    repaint(panel);
    return;
  }
  QRegion changed;
  for (const RECT& r : shown_.TakenRects()) changed += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top) & panel;
  // The reconnect box the frames carry shows in sight too.
  if (changed.intersects(StaleBoxRect())) changed += PlaceInSight();
  if (!changed.isEmpty()) repaint(changed);
}

QRect CChildView::PanelRect() const {
  const bool fullScreen = frame_ != nullptr && frame_->IsFullScreenMode();
  const int left = static_cast<int>((fullScreen ? offsetX_ : g_BezelOffsetX) * zoomX_);
  const int top = static_cast<int>((fullScreen ? offsetY_ : g_BezelOffsetY) * zoomY_);
  return QRect(left, top, static_cast<int>(g_PanelWidth * zoomX_), static_cast<int>(g_PanelHeight * zoomY_));
}

QImage CChildView::LastFrame() const { return shown_.Image().copy(); }

void CChildView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect panel = PanelRect();
  const QImage& frame = shown_.Image();
  const bool panelOnly = showsSession_ && !frame.isNull() && panel.contains(event->rect());
  if (!panelOnly) {
    p.fillRect(rect(), Qt::black);
    const bool fullScreen = frame_ != nullptr && frame_->IsFullScreenMode();
    if (showsSession_ && bezel_.HasPicture() && !fullScreen)
      bezel_.Paint(p, zoomX_, zoomY_);
  }
  // Only the panel's part (the bezel lies around it); a few changed rectangles repaint alone.
  if (showsSession_ && !frame.isNull())
    for (const QRect& r : event->region()) {
      const QRect part = r & panel;
      for (int top = part.top(); top <= part.bottom(); top += 64) {
        const QRect band(part.left(), top, part.width(), std::min(64, part.bottom() + 1 - top));
        p.drawImage(band, frame, band);
      }
    }
  if (!showsSession_) return;
  p.setClipRect(panel);
  // The part of the box's place the frames show, and where it stands in sight.
  const QRect place = StaleBoxRect(), part = place & panel, seen = PlaceInSight();
  const OverlayChoice answer = g_SessionLink.Overlay(platform::TimeoutTickCount(), handOver_.ShownDate());
  const bool box = handOver_.ShownBox();
  if (seen != part && !frame.isNull() && answer.overlay == LinkOverlay::kReconnectBox && box)
    p.drawImage(seen, frame, part);
  const NotLiveMark& mark = g_NotLiveMark;
  if (!mark.Empty() && MarkOverFrame(answer, box)) {
    // Cut to the panel and zoomed, as the reconnect box is; the mark's pixels stay put while a
    // session is open.
    const QImage image(reinterpret_cast<const uchar*>(mark.pixels().data()), mark.width(), mark.height(),
                       mark.width() * 4, QImage::Format_RGB32);
    if (seen == part) {
      p.drawImage(place, image);
    } else {
      const QRectF cut((part.left() - place.left()) / zoomX_, (part.top() - place.top()) / zoomY_,
                       part.width() / zoomX_, part.height() / zoomY_);
      p.drawImage(QRectF(seen), image, cut);
    }
  }
}

QRect CChildView::ShownRect() const {
  // The view sits in the scroll area's window onto it.
  const QWidget* port = parentWidget();
  if (port == nullptr) return rect();
  return QRect(mapFrom(port, QPoint(0, 0)), port->size()) & rect();
}

QRect CChildView::PlaceInSight() const {
  return MarkPlaceInSight(StaleBoxRect() & PanelRect(), ShownRect() & PanelRect());
}

void CChildView::FollowSight() {
  // A scroll or resize: the mark or box goes where it is seen now; its old place shows the panel again.
  const QRect seen = PlaceInSight();
  if (seen == placeInSight_) return;
  update(placeInSight_);
  update(seen);
  placeInSight_ = seen;
}

void CChildView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FollowSight();
}

bool CChildView::eventFilter(QObject* watched, QEvent* event) {
  // The scroll area's window onto the view (the frame installs this filter): its size is what shows.
  if (watched == parentWidget() && event->type() == QEvent::Resize) FollowSight();
  return QWidget::eventFilter(watched, event);
}

QRect CChildView::StaleBoxRect() const {
  const NotLiveMark& mark = g_NotLiveMark;
  return MarkRect(PanelRect(), zoomX_, zoomY_, QRect(mark.left(), mark.top(), mark.width(), mark.height()));
}

void CChildView::OnLinkStateChange() {
  // The box goes into frames; the mark lies over the window picture, which only this thread paints.
  RingDrawing();
  platform::MutexLock hold(staleRepaintMutex_);
  if (staleRepaintPending_) return;
  staleRepaintPending_ = true;
  QMetaObject::invokeMethod(this, "RepaintStaleBox", Qt::QueuedConnection);
}

void CChildView::RepaintStaleBox() {
  {
    platform::MutexLock hold(staleRepaintMutex_);
    staleRepaintPending_ = false;
  }
  update(StaleBoxRect());
  update(PlaceInSight());
}

void CChildView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (CEmuPainter* painter = GfxGetPainter()) painter->ResizeWindow(std::max(width(), 1), std::max(height(), 1));
  drawer_.Gate().NoteViewChange();
  RingDrawing();
  FollowSight();
}

// ---- zoom and full screen ----

void CChildView::ApplyPainterZoom(int viewportX, int viewportY) {
  CEmuPainter* painter = GfxGetPainter();
  if (painter == nullptr) return;
  platform::ScopedLock hold(g_Session.ViewLock());
  painter->SetZoom(zoomX_, zoomY_);
  painter->SetViewport(viewportX, viewportY, g_PanelWidth, g_PanelHeight);
  RingDrawing();
}

void CChildView::ZoomCommand(int id) {
  if (!SessionOpen()) {
    // Nothing to zoom, yet a session closed in full screen must not leave
    // the operator on a black screen: without a window manager the restore
    // button is the only way out.
    if (frame_ != nullptr && frame_->IsFullScreenMode()) frame_->LeaveFullScreen();
    return;
  }
  if (id == command::kZoomIn) {
    zoomX_ = std::min(zoomX_ + kZoomStep, kZoomMax);
    zoomY_ = std::min(zoomY_ + kZoomStep, kZoomMax);
  } else if (id == command::kZoomOut) {
    zoomX_ = std::max(zoomX_ - kZoomStep, kZoomMin);
    zoomY_ = std::max(zoomY_ - kZoomStep, kZoomMin);
  } else {
    zoomX_ = zoomY_ = 1.0f;
  }
  offsetX_ = offsetY_ = 0;
  ApplyPainterZoom(g_BezelOffsetX, g_BezelOffsetY);
  FitFrameToPanel(true);
  update();
}

void CChildView::FullScreenCommand(int screenWidth, int screenHeight) {
  if (!SessionOpen() || g_PanelWidth <= 0 || g_PanelHeight <= 0) return;
  const float zx = static_cast<float>(screenWidth) / static_cast<float>(g_PanelWidth);
  const float zy = static_cast<float>(screenHeight) / static_cast<float>(g_PanelHeight);
  const float z = std::min(zx, zy);
  zoomX_ = zoomY_ = z;
  offsetX_ = static_cast<int>((screenWidth - g_PanelWidth * z) / 2.0f / z);
  offsetY_ = static_cast<int>((screenHeight - g_PanelHeight * z) / 2.0f / z);
  ApplyPainterZoom(offsetX_, offsetY_);
  if (frame_ != nullptr) {
    if (!frame_->IsFullScreenMode())
      frame_->EnterFullScreen();
    else
      frame_->LeaveFullScreen();
  }
  update();
}

// ---- commands ----

bool CChildView::OnCommand(int id) {
  using namespace command;
  switch (id) {
    case kNewConnection: OnNewConnection(); return true;
    case kCloseConnection: OnCloseConnection(); return true;
    case kExit: OnExit(); return true;
    case kZoomIn:
    case kZoomOut:
    case kZoomReset: ZoomCommand(id); return true;
    case kFullScreen: {
      QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
      if (screen != nullptr) FullScreenCommand(screen->geometry().width(), screen->geometry().height());
      return true;
    }
    case kLockScreen:
      g_ScreenLocked = 1;
      RingDrawing();
      return true;
    case kUnlockScreen: UnlockCommand(); return true;
    case kEnglish:
    case kTradChinese:
    case kSimpChinese: LanguageCommand(id); return true;
    case kAbout: AboutCommand(); return true;
    case kMakeFile: RunMakeFileCommand(finder_, this); return true;
    case kPrint:
      if (SessionOpen()) PrintCommand();
      return true;
    case kSettings: SettingsCommand(); return true;
    case kWebSettings:
      if (SessionOpen()) web_.RunWebSettingsCommand(this);
      return true;
    case kStartRecording:
      if (SessionOpen() && recording_.RecordStartEnabled()) recording_.OnRecordStart(EnvironmentSettings::RecordPath);
      return true;
    case kStopRecording:
      if (recording_.RecordStopEnabled()) recording_.OnRecordStop();
      return true;
    default: return false;
  }
}

bool CChildView::OnUpdateCommand(int id, bool& enabled) {
  using namespace command;
  switch (id) {
    case kNewConnection: enabled = !connecting_; return true;
    case kCloseConnection:
    case kPrint:
    case kWebSettings: enabled = SessionOpen(); return true;
    // Without a session there is no frame: the command would make no file and say nothing.
    case kStartRecording: enabled = SessionOpen() && recording_.RecordStartEnabled(); return true;
    case kStopRecording: enabled = recording_.RecordStopEnabled(); return true;
    default: return false;
  }
}

void CChildView::OnRecordingFailed() {
  if (frame_ != nullptr) frame_->UpdateCommandStates();
  std::string folder;
  const RecordingFailure failure = recording_.LastFailure(&folder);
  MessageBoxFormat(MB_OK, "%s", WideToUtf8(RecordingFailureText(failure, folder)).c_str());
}

void CChildView::PrintCommand() {
  QImage frame;
  if (!GrabPanelFrame(&frame)) return;
  // The dialog runs without the view lock: the Drawing thread goes on.
  CPrintRX print(this, printDialog_);
  PrintScreenImage(print, frame);
}

bool CChildView::GrabPanelFrame(QImage* frame) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!GrabWebFrame(&pixels, &w, &h)) return false;
  *frame = QImage(w, h, QImage::Format_RGB32);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(frame->scanLine(y), pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                static_cast<size_t>(w) * 4);
  return true;
}

void CChildView::PostWebClick(int32_t x, int32_t y) {
  PostWebClickTo(this, x, y, [this](int32_t px, int32_t py) -> std::optional<QPoint> {
    if (px < 0 || py < 0 || px >= g_PanelWidth || py >= g_PanelHeight) return std::nullopt;
    return PanelToWindowPoint(CurrentMapping(), px, py);
  });
}

std::string CChildView::WebPassword() {
  platform::MutexLock hold(webPasswordMutex_);
  return webPassword_;
}

void CChildView::KeepWebPassword() {
  platform::MutexLock hold(webPasswordMutex_);
  webPassword_ = WideToUtf8(AnsiToWide(PanelText(ConnectionSettings::ConnPass)));
}

bool CChildView::MarkDue(const WebFrameDate& date) {
  return MarkOverFrame(g_SessionLink.Overlay(platform::TimeoutTickCount(), date.shows), date.box);
}

bool CChildView::GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height, WebFrameDate* date) {
  // The panel's own frame: zoom and rotation are the window's business.
  int w = 0, h = 0;
  if (sessionOpen_.load() != 1) return false;
  // Without the view lock: a touch or element waiting on a silent panel holds it
  // for seconds, and the picture must still come, with the mark that says so.
  bool box = false;
  PictureDate shows;
  if (!drawer_.Gate().CopyShown(pixels, &w, &h, &box, &shows)) {
    // No frame of this session presented yet: black, as the window shows it. The
    // back buffer may still hold the last session's picture, of another panel.
    w = g_PanelWidth;
    h = g_PanelHeight;
    pixels->assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), 0xFF000000u);
  }
  if (w <= 0 || h <= 0) return false;
  // Asked once copied, with the moment shown: a picture that aged while made is marked.
  const bool marked = MarkOverFrame(g_SessionLink.Overlay(platform::TimeoutTickCount(), shows), box);
  if (marked) g_NotLiveMark.LayOver(pixels->data(), w, h);
  if (date != nullptr) *date = {marked, shows, box};
  *width = w;
  *height = h;
  return true;
}

bool CChildView::EnableWebView(uint16_t port) {
  web_.ApplyWebSettings(1, port);
  return web_.running();
}

void CChildView::UnlockCommand() {
  if (g_UnlockRequired.load() == 0) {
    g_ScreenLocked = 0;
    RingDrawing();
    return;
  }
  CAuthorDialog dialog(this, StringId::kUnlockPasswordTooLong);
  if (dialog.exec() != QDialog::Accepted) return;
  char typed[kPasswordMaxBytes + 1] = {};
  dialog.GetPassword(typed);
  if (std::strcmp(typed, g_UnlockPassword) != 0) {
    MessageBoxById(MB_OK, StringId::kWrongPassword);
    return;
  }
  g_ScreenLocked = 0;
  RingDrawing();
}

void CChildView::LanguageCommand(int id) {
  if (MessageBoxById(MB_YESNO, StringId::kRestartForLanguageQuestion) != IDYES) return;
  const char* name = id == command::kEnglish ? "English" : id == command::kTradChinese ? "TradChinese" : "SimpChinese";
  if (!CopyBoundedToField(EnvironmentSettings::Language, name, "Language")) return;
  g_RestartOnExit = 1;
  if (frame_ != nullptr) QMetaObject::invokeMethod(frame_, &QWidget::close, Qt::QueuedConnection);
}

void CChildView::SettingsCommand() {
  CSettingDialog dialog(this);
  // The threads and the link state read the periods and reconnect settings anew each time.
  dialog.exec();
}

void CChildView::AboutCommand() {
  CAboutDialog dialog(this);
  dialog.exec();
}

void CChildView::contextMenuEvent(QContextMenuEvent* event) {
  if (!SessionOpen() || frame_ == nullptr) return;
  QMenu* menu = frame_->CreateContextMenu(this);
  if (!frame_->IsFullScreenMode())
    for (QAction* action : menu->findChildren<QAction*>())
      if (action->objectName() == QString::number(command::kShutDown)) menu->removeAction(action);
  menu->exec(event->globalPos());
  delete menu;
}

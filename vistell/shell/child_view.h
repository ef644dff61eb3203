// The main view and session controller: owns a running session's desktop,
// input queue, driver and threads, and turns mouse and keys into view messages.
// Only the GUI thread touches the widget; the Drawing thread hands changed
// rectangles over (handOver_) and rings frameBell_, and no worker waits for
// or posts to the GUI thread.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "platform/sync.h"
#include "vistell/core/alarm_reads.h"
#include "vistell/shell/alarm_watch.h"
#include "vistell/shell/bezel_view.h"
#include "vistell/shell/frame_bell.h"
#include "vistell/frame/frame_drawer.h"
#include "vistell/frame/frame_hand_over.h"
#include "vistell/shell/recording_controller.h"
#include "vistell/shell/shown_picture.h"
#include "vistell/shell/web_handler.h"
#include "vistell/shell/web_service.h"
#include "vistell/shell/main_frame.h"
#include "vistell/shell/pen_mapping.h"
#include "vistell/shell/print_rx.h"
#include "vistell/shell/worker_thread.h"

class CEmuPainter;
class CMainFrame;
class PanelFinder;
struct ViewMessage;

// Fetches a project and its picture bank into projectPath; 1 when whole. Shows its own errors.
using ProjectUploader =
    std::function<int(const char* address, uint16_t port, const char* projectPath, const char* password)>;

// RefreshTimeSpan less 100 ms above 200 ms, else 100 ms.
uint32_t PoolingPeriodFor(uint32_t refreshTimeSpan);
void ResetSessionGlobals();
// One VirtualComm in g_Drivers and g_DriverSemaphore (1 of 1); returns 1.
int CreateDrivers();

class CChildView : public QWidget, public CommandTarget, public WebViewHost {
  Q_OBJECT
 public:
  explicit CChildView(CMainFrame* frame, QWidget* parent = nullptr);
  ~CChildView() override;

  // ---- session ----
  // Opens a session from a connection file; always 0. SessionOpen() tells.
  int OpenSession(const char* vinPath);
  // Ends the running session; harmless without one and when called twice.
  void CloseSession();
  // The display is gone: ends threads, recording and link as CloseSession does
  // but leaves window and memory (the process ends next). Any thread, even during
  // a GUI close; returns the closed recording's file ("" when none).
  std::string CloseSessionWithoutWindow();
  // The file of the recording that the session's close ended ("" when none).
  std::string RecordingClosed();
  bool SessionOpen() const { return sessionOpen_.load() == 1; }

  void StartPooling(int connectFirst);
  void StopPooling();
  void StartProcessing();
  void StopProcessing();
  void StartDrawing();
  void StopDrawing();
  void StartReconnecting();
  void StopReconnecting();
  // Asks the link threads to stop; cuts their panel waits short if they linger.
  void AskLinkThreadsToStop();
  uint32_t PoolingPeriod() const;

  // ---- connection commands ----
  void OnNewConnection();
  // The password is sent whole (ConnPassHolds); callers refuse any other first.
  // 1 once the project arrived and its connection file was written (the
  // session then opens from it, or says why not); 0 after a box that tells.
  int ConnectAndUpload(const char* address, uint16_t port, const char* password, const char* vinPath,
                       const char* projectPath);
  int ConnectFromCommandLine(const char* address, uint16_t port, const char* password);
  void OnCloseConnection();
  // Ends the program, cancelling a connection being made.
  void OnExit();
  void SetUploader(ProjectUploader uploader) { uploader_ = std::move(uploader); }
  void SetPanelFinder(PanelFinder* finder) { finder_ = finder; }
  // How long a project may take to open before its progress window shows.
  void SetProgressShowDelay(int ms) { progressShowDelayMs_ = ms; }
  // Where the bezel pictures lie; the program folder unless set (tests).
  void SetBezelFolder(const std::string& folder) { bezel_.SetPictureFolder(folder); }

  // ---- view commands ----
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, bool& enabled) override;
  void ZoomCommand(int id);
  void FullScreenCommand(int screenWidth, int screenHeight);
  float ZoomX() const { return zoomX_; }

  // The frame the window shows (GUI thread).
  QImage LastFrame() const;
  // Frames shown so far; tests wait on it.
  uint64_t FrameCount() const { return shown_.Count(); }
  // The Drawing thread's frames: what it rendered and the whole-frame check.
  FrameDrawer& Drawer() { return drawer_; }
  // Tests: replaces Qt's print dialog (without a printer it only says so); empty restores it.
  void SetPrintDialog(CPrintRX::PrintDialog dialog) { printDialog_ = std::move(dialog); }

  // ---- web view (called on web-server threads) ----
  std::string WebPassword() override;
  bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height,
                    WebFrameDate* date = nullptr) override;
  bool MarkDue(const WebFrameDate& date) override;
  // (x, y) is in the panel frame; points outside are dropped so no web click hits the bezel.
  void PostWebClick(int32_t x, int32_t y) override;
  // As the web settings dialog would; false when the server could not start.
  bool EnableWebView(uint16_t port);

 signals:
  void SessionChanged(bool open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InputAccepted() const;
  void PostPen(uint32_t type, QPoint point);
  PenMapping CurrentMapping() const;
  void ApplyPainterZoom(int viewportX, int viewportY);
  // Closing without the window: web server, link threads, recording, then the rest, in order.
  void StopSessionThreads() REQUIRES(closeLock_);
  // The desktop's OpenProject with the progress window and its Cancel (-3).
  int OpenProjectWithProgress(const char* vinPath);
  void FitFrameToPanel(bool keepPosition);
  void SetSessionTitle();
  void UnlockCommand();
  void LanguageCommand(int id);
  void AboutCommand();
  void SettingsCommand();
  void PrintCommand();
  // The panel frame as the web view sends it; false when there is none.
  bool GrabPanelFrame(QImage* frame);

  void PoolingLoop();
  // Each turn: a view message, or a due refresh; then the alarm watch and busy-panel release.
  void ProcessingLoop();
  struct ProcessingState;
  void HandleViewMessage(ViewMessage* message);
  // Tells the Drawing thread what changed, with the date of the values the frame now shows.
  void Refresh(ProcessingState* state);
  // While the screen saver shows, the frames show the polls alone.
  void DateScreenSaverFrame();
  void StepAlarmWatch(uint32_t* lastStep);
  // Runs the elements' panel requests (DeferPanelRequest) as they come.
  void RequestsLoop();
  void DrawingLoop();
  // Any thread: a frame may have changed; wakes a Drawing thread waiting for news.
  void RingDrawing();
  void ReconnectingLoop();
  // Whether the window's picture shows the mark now (GUI thread).
  bool WindowMarked() const;
  // The one rule of what the window shows: a session's picture from its opening
  // to the start of its close, black otherwise; a change is painted at once, so
  // no box or wait that follows a close stands over the last picture.
  void ShowSession(bool shown);
  void ShowNewFrame();
  QRect PanelRect() const;
  void OnTimer1();
  void OnTimer2();
  // GUI thread, at open. The web threads keep their own copy: the settings' copy
  // changes while a session runs, and the view lock may be held by a silent panel.
  void KeepWebPassword();
  // Any thread: the frames may need the reconnect box, the window the mark.
  void OnLinkStateChange();
  // Repaints the mark's place (GUI thread), posted by OnLinkStateChange.
  Q_INVOKABLE void RepaintStaleBox();
  // The reconnect box's place, 300 x 100 centred on the panel, zoomed (mark_place.h).
  QRect StaleBoxRect() const;
  // The part of the view the scroll area shows.
  QRect ShownRect() const;
  // Where the mark, and the reconnect box the frames carry, show in sight.
  QRect PlaceInSight() const;
  void FollowSight();
  // Resumes after a reconnect to the same project, else kScreensUpdatedReconnect and close.
  void ResumeOrClose();
  void AskAfterGivingUp();

  CMainFrame* frame_;
  std::atomic<int> sessionOpen_{0};
  // Held while threads stop and drivers go: a GUI close and a windowless ending take turns.
  platform::Mutex closeLock_;
  // Whichever of the two closed it (closeLock_).
  std::string recordingClosed_ GUARDED_BY(closeLock_);
  int progressShowDelayMs_ = 400;
  float zoomX_ = 1.0f, zoomY_ = 1.0f;
  int offsetX_ = 0, offsetY_ = 0;

  WorkerThreadBlock pooling_;
  WorkerThreadBlock processing_;
  // Elements' panel requests wait for the panel here, not under the view lock or the refresh.
  WorkerThreadBlock requests_;
  // Queued by the refresh; tells it when what alarm elements show changed.
  AlarmReads alarmReads_;
  WorkerThreadBlock drawing_;
  // Rung by the Drawing thread per frame, and when a recording cannot write (recordingFailed_).
  FrameBell frameBell_;
  std::atomic<bool> recordingFailed_{false};
  WorkerThreadBlock reconnecting_;
  // One mark repaint waits at a time, posted under our lock: the thread checker
  // cannot see Qt's event lock and would flag the event's hand-over as a race.
  platform::Mutex staleRepaintMutex_;
  bool staleRepaintPending_ GUARDED_BY(staleRepaintMutex_) = false;
  // GUI thread: PlaceInSight when the view last moved or its shown part changed.
  QRect placeInSight_;
  QTimer timer1_;
  QTimer timer2_;
  // Set while a connection uploads and opens its project (GUI thread).
  bool connecting_ = false;
  platform::Mutex webPasswordMutex_;
  std::string webPassword_ GUARDED_BY(webPasswordMutex_);

  FrameHandOver handOver_;
  FrameDrawer drawer_;
  // GUI thread: whether timer 1 last saw the picture marked (pictures age without news).
  bool timerSawMark_ = false;
  // GUI thread: ShowSession's state.
  bool showsSession_ = false;
  ShownPicture shown_;

  ProjectUploader uploader_;
  PanelFinder* finder_ = nullptr;

  // The model's bezel picture and keys, loaded at every session start.
  BezelView bezel_;
  CPrintRX::PrintDialog printDialog_;
  // Last, so the web server and Recording thread stop before the rest of the view goes.
  WebService web_{this};
  RecordingController recording_{
      MakeJpegFrameSource([this](auto* p, auto* w, auto* h) { return GrabWebFrame(p, w, h); })};
  // Processing thread only (and the GUI thread once Processing stopped).
  AlarmWatch alarmWatch_{MakeAlarmActions()};
  AlarmWatch::Actions MakeAlarmActions();
  // GUI thread: a recording could not write; says so and shows recording stopped.
  void OnRecordingFailed();
  // Flashes the frame's caption and task-bar entry, or stops (GUI thread).
  void FlashFrame(bool on);
};

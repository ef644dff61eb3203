// The main view and the session controller: it opens a session from a
// connection file and owns what a running session is made of (the desktop,
// the input queue, the panel driver and the Pooling, Processing, Drawing and
// Reconnecting threads), turns mouse and keys into view messages in panel
// coordinates, shows the frames the Drawing thread finishes, and watches and
// restores the link.
//
// Only the GUI thread touches the widget. The Drawing thread's drawer_
// presents each frame into the painter's window picture, hands over which
// rectangles it changed (handOver_) and rings frameBell_; the GUI thread
// then copies those rectangles into the picture it shows (shown_) and
// repaints them. No worker ever waits for the GUI thread or posts to it.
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
#include "vistell/shell/alarm_reads.h"
#include "vistell/shell/alarm_watch.h"
#include "vistell/shell/bezel_view.h"
#include "vistell/shell/frame_bell.h"
#include "vistell/shell/frame_drawer.h"
#include "vistell/shell/frame_hand_over.h"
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

// Fetches a panel's project into projectPath (and its picture bank beside
// it); 1 when every byte arrived. Shows its own failure messages.
using ProjectUploader =
    std::function<int(const char* address, uint16_t port, const char* projectPath, const char* password)>;

// RefreshTimeSpan less 100 ms above 200 ms, else 100 ms.
uint32_t PoolingPeriodFor(uint32_t refreshTimeSpan);
// The start values of a session's globals.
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
  // The display went away, or does not answer: ends the session's threads,
  // its recording and its link as CloseSession does, without touching the
  // window or freeing what the session used, since the process ends next.
  // Any thread, also while the GUI thread closes the session. Returns the
  // file of the recording it closed ("" when none ran).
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
  // Asks the Reconnecting, Processing and Pooling threads to stop and, when
  // they do not end at once, cuts the waits on the panel they are in short.
  void AskLinkThreadsToStop();
  uint32_t PoolingPeriod() const;

  // ---- connection commands ----
  void OnNewConnection();
  // The password is one the connection sends whole (ConnPassHolds): the
  // command line and the password dialog refuse any other before this.
  int ConnectAndUpload(const char* address, uint16_t port, const char* password, const char* vinPath,
                       const char* projectPath);
  int ConnectFromCommandLine(const char* address, uint16_t port, const char* password);
  void OnCloseConnection();
  // Exit: the program ends (a connection being made is cancelled).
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
  // Test control: the dialog the print command asks instead of Qt's (which
  // with no printer set up only says so); empty for Qt's own again.
  void SetPrintDialog(CPrintRX::PrintDialog dialog) { printDialog_ = std::move(dialog); }

  platform::CriticalSection ViewLock;

  // ---- web view (called on web-server threads) ----
  std::string WebPassword() override;
  bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height,
                    WebFrameDate* date = nullptr) override;
  bool MarkDue(const WebFrameDate& date) override;
  // (x, y) is a point of the web picture, the panel frame; points outside it
  // are dropped, so no web click lands on the bezel.
  void PostWebClick(int32_t x, int32_t y) override;
  // Turns the web view on at a port as the web settings dialog would; false
  // when the server could not start.
  bool EnableWebView(uint16_t port);

 signals:
  // The session opened or closed.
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
  // What of closing a session needs no window: the web server, the link
  // threads, the recording and the other threads end, in that order.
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
  // The Processing thread: each turn takes a view message to the desktop,
  // or refreshes the elements from the newest poll when a refresh is due,
  // then steps the alarm watch and lets a stale busy panel go.
  void ProcessingLoop();
  struct ProcessingState;
  void HandleViewMessage(ViewMessage* message);
  // Brings the elements up to the newest poll and tells the Drawing thread
  // what changed, with the date of the values the frame now shows.
  void Refresh(ProcessingState* state);
  // While the screen saver shows, the frames show the polls alone.
  void DateScreenSaverFrame();
  void StepAlarmWatch(uint32_t* lastStep);
  // Runs the elements' panel requests (DeferPanelRequest) as they come.
  void RequestsLoop();
  void DrawingLoop();
  // Any thread: what a frame shows may have changed; a Drawing thread that
  // waits for news looks now.
  void RingDrawing();
  void ReconnectingLoop();
  // The window's picture's answer as the mark goes: whether the mark is
  // over it now (GUI thread).
  bool WindowMarked() const;
  void ShowNewFrame();
  // The panel's part of the window.
  QRect PanelRect() const;
  void OnTimer1();
  void OnTimer2();
  // The session's password becomes the web view's (GUI thread, when the
  // session opens). The web threads read their own copy: the connection
  // dialog writes the settings' copy while a session runs, and a request
  // must not wait for the view lock, which a touch of a silent panel holds.
  void KeepWebPassword();
  // The session's link state may answer otherwise: the frames may need the
  // box, the window the mark (any thread).
  void OnLinkStateChange();
  // Repaints the mark's place (GUI thread), posted by OnLinkStateChange.
  Q_INVOKABLE void RepaintStaleBox();
  // Where the not-live mark goes in the window: the reconnect box's place,
  // 300 x 100 in the middle of the panel, zoomed with it (mark_place.h).
  QRect StaleBoxRect() const;
  // The part of the view the scroll area shows.
  QRect ShownRect() const;
  // Where the mark, and the reconnect box the frames carry, show in sight.
  QRect PlaceInSight() const;
  void FollowSight();
  // Resume after a reconnect to the same project; else
  // StringId::kScreensUpdatedReconnect and close.
  void ResumeOrClose();
  void AskAfterGivingUp();

  CMainFrame* frame_;
  std::atomic<int> sessionOpen_{0};
  // Held while the session's threads stop and its drivers go: the GUI
  // thread's close and a windowless ending on another thread take turns.
  platform::Mutex closeLock_;
  // The file of the recording the session's close ended, whichever of the
  // two closed it (closeLock_).
  std::string recordingClosed_ GUARDED_BY(closeLock_);
  int progressShowDelayMs_ = 400;
  float zoomX_ = 1.0f, zoomY_ = 1.0f;
  int offsetX_ = 0, offsetY_ = 0;

  WorkerThreadBlock pooling_;
  WorkerThreadBlock processing_;
  // The elements' panel requests wait for the panel here: neither the view
  // lock nor the refresh that takes a poll's values waits for them.
  WorkerThreadBlock requests_;
  // The refresh queues them; they tell the refresh when they changed what
  // alarm elements show.
  AlarmReads alarmReads_;
  WorkerThreadBlock drawing_;
  // Rung by the Drawing thread after each frame it hands over, and by the
  // Recording thread when its recording could not write its file
  // (recordingFailed_); the newest frame is shown.
  FrameBell frameBell_;
  std::atomic<bool> recordingFailed_{false};
  WorkerThreadBlock reconnecting_;
  // One repaint of the mark's place waits at a time. It is posted and taken
  // under this lock of ours: Qt's own event lock is invisible to the thread
  // checker, which would otherwise see the event made by the reporting
  // thread and freed by the GUI thread as a race.
  platform::Mutex staleRepaintMutex_;
  bool staleRepaintPending_ GUARDED_BY(staleRepaintMutex_) = false;
  // GUI thread: where PlaceInSight stood when the view last moved or the
  // part shown last changed.
  QRect placeInSight_;
  QTimer timer1_;
  QTimer timer2_;
  // Set while a connection uploads and opens its project (GUI thread).
  bool connecting_ = false;
  platform::Mutex webPasswordMutex_;
  std::string webPassword_ GUARDED_BY(webPasswordMutex_);

  FrameHandOver handOver_;
  FrameDrawer drawer_;
  // GUI thread: whether the window's picture was marked when timer 1 last
  // looked (a picture grows old without any news).
  bool timerSawMark_ = false;
  ShownPicture shown_;

  ProjectUploader uploader_;
  PanelFinder* finder_ = nullptr;

  // The model's bezel picture and keys, loaded at every session start.
  BezelView bezel_;
  CPrintRX::PrintDialog printDialog_;
  // Last: the web server and the Recording thread stop before the rest of the
  // view goes.
  WebService web_{this};
  RecordingController recording_{
      MakeJpegFrameSource([this](auto* p, auto* w, auto* h) { return GrabWebFrame(p, w, h); })};
  // Processing thread only (and the GUI thread once Processing stopped).
  AlarmWatch alarmWatch_{MakeAlarmActions()};
  AlarmWatch::Actions MakeAlarmActions();
  // A recording could not write its file (GUI thread): says so, and the
  // record commands show it stopped.
  void OnRecordingFailed();
  // Flashes the frame's caption and task-bar entry, or stops (GUI thread).
  void FlashFrame(bool on);
};

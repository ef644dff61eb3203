// The session side of the main view: opening and closing a session, the
// worker threads, the two timers and the reconnect.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/timeout.h"
#include "platform/win_types.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/debug.h"
#include "vistell/core/desktop.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_box.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/model_database.h"
#include "vistell/core/not_live_mark.h"
#include "vistell/core/screen.h"
#include "vistell/core/text_utils.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/system_font.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/end_request.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/progress_dialog.h"
#include "vistell/shell/qt_text.h"
#include "vistell/shell/settings.h"
#include "vistell/syswin/globals.h"

namespace {

constexpr int kTimerPeriodMs = 100;
constexpr int kProgressTemplate = 131;
constexpr int kProgressUpdateMs = 30;
constexpr uint32_t kIdleStepMs = 100;
constexpr uint32_t kBusyExpiryMs = 10000;
// How long a Drawing thread with nothing to draw waits for a ring before it
// looks anyway.
constexpr uint32_t kUnrungLookMs = 500;
// However long the frame period, it looks at least this often: each look
// that finds nothing changed dates the frame shown anew (it shows the newest
// poll's values too), so a still picture of a panel that answers is never
// taken for an old one.
constexpr uint32_t kLongestLookMs = 1000;
// How long an ending gives the link threads to finish the request they wait
// on before their waits are cut short: long enough for a panel that answers,
// so the close notice still goes out on a live link.
constexpr uint32_t kLinkStopGraceMs = 250;
constexpr int32_t kUnsupportedElement = -9997;
constexpr int32_t kRotatedProject = -9998;

// Once a second, when the alive traces are switched on.
class AliveTrace {
 public:
  explicit AliveTrace(const char* text) : text_(text) {}
  void Tick() {
    const uint32_t now = platform::TickCount();
    if (now - last_ < 1000) return;
    last_ = now;
    if (g_DebugLevel.load() & kDebugAlive) DebugPrint("%s", text_);
  }

 private:
  const char* text_;
  uint32_t last_ = platform::TickCount();
};

void SleepWhile(WorkerThreadBlock& block, uint32_t ms) { block.SleepWhileRunning(ms); }

bool HasUnsupportedElement() {
  if (g_Desktop == nullptr) return false;
  for (CScreen* screen : g_Desktop->GetScreens())
    for (CElement* element : screen->GetElements())
      if (element->GetTypeCode() == 0) return true;
  return false;
}

void DeleteDrivers() {
  for (CHmiDriver* driver : g_Drivers) {
    driver->Disconnect();
    delete driver;
  }
  g_Drivers.clear();
  delete g_DriverSemaphore;
  g_DriverSemaphore = nullptr;
}

void DeleteDesktopAndQueue() {
  delete g_Desktop;
  g_Desktop = nullptr;
  platform::ScopedLock hold(g_ViewMessageMutex);
  delete g_MessageQueue;
  g_MessageQueue = nullptr;
}

// One try: reconnect and log in, then ask the panel's project size and CRC.
// True only when all of it was answered: a question that fails is a failed
// try, not a sign of another project.
bool TryReconnect(uint32_t* size, uint32_t* crc) {
  uint32_t ok = 0;
  for (CHmiDriver* driver : g_Drivers) driver->Control(0, &ok);
  if (ok == 0) return false;
  bool answered = true;
  for (CHmiDriver* driver : g_Drivers) {
    answered = driver->Control(1, size) == 1 && answered;
    answered = driver->Control(2, crc) == 1 && answered;
  }
  return answered;
}

// Moves whenever a driver may have learnt something new from the panel
// (the drivers' list changes only while the Processing thread is stopped).
uint64_t DriversGeneration() {
  uint64_t sum = 0;
  for (CHmiDriver* driver : g_Drivers) sum += driver->DataGeneration();
  return sum;
}

// What a refresh of the desktop leaves for the Drawing thread: the date of
// the values the frame would show now, whether more than the elements that
// marked themselves changed (a whole frame is due), and whether the frame
// shows the current screen alone (its elements then mark what new data
// changed, and only they are drawn again).
struct FrameNews {
  PictureDate date;
  bool changed = false;
  bool alone = false;
};

// Brings the desktop's elements up to the poll taken whole at `pollDate`
// (under the view lock). The frame is dated by the oldest of the poll and
// what the elements show from their own requests, and of the alarm table
// (dated `alarmsDate`) when it shows.
FrameNews RefreshDesktop(CDesktop& desktop, bool dataMoved, uint64_t elementsFrom, const PictureDate& pollDate,
                         const PictureDate& alarmsDate, bool alarmsChanged) {
  FrameNews frame{pollDate};
  desktop.Refresh(dataMoved);
  if (frame.date.known) frame.date = OlderDate(frame.date, desktop.ContentDate());
  const bool showsAlarmTable = FrameShowsAlarmTable(desktop.ShowsAlarms());
  if (frame.date.known && showsAlarmTable) frame.date = OlderDate(frame.date, alarmsDate);
  // Alarm answers show in elements drawn from the alarm tables and in the
  // moving sign, which only a whole frame draws.
  if (alarmsChanged && (showsAlarmTable || !desktop.FrameShowsScreenAlone())) frame.changed = true;
  // A change that landed while the elements refreshed (a poll, the panel's
  // clock asked by an element) may already show in them.
  if (DriversGeneration() != elementsFrom) desktop.DirtyUnknownChanges();
  frame.alone = desktop.FrameShowsScreenAlone();
  // A screen shown anew waited for its elements' visibility.
  if (desktop.TakeVisibilityCame()) frame.changed = true;
  return frame;
}

// Whether a frame may look otherwise than after the last refresh, beyond the
// elements that mark their own changes: the desktop handled a message, the
// refresh read the clock, or the drivers learnt something while the frame
// shows more than the screen's elements.
bool FrameMayHaveMoved(bool handledSinceRefresh, uint64_t lastRefreshFrom, bool alone) {
  return handledSinceRefresh || GfxClockWasRead() || (!alone && DriversGeneration() != lastRefreshFrom);
}

// How long an idle Processing thread waits for a message, `since` ms after
// the last refresh.
uint32_t UntilRefreshDue(uint32_t since) { return since < kIdleStepMs ? kIdleStepMs + 1 - since : 1; }

// A busy panel that never said it is done is taken as done after a while;
// true when it was.
bool ExpirePanelBusy() {
  const uint32_t busySince = g_PanelBusySince.load();
  if (busySince == 0 || platform::TickCount() - busySince <= kBusyExpiryMs) return false;
  g_PanelBusy = 0;
  g_PanelBusySince = 0;
  return true;
}

}  // namespace

uint32_t PoolingPeriodFor(uint32_t refreshTimeSpan) { return refreshTimeSpan > 200 ? refreshTimeSpan - 100 : 100; }

uint32_t CChildView::PoolingPeriod() const { return PoolingPeriodFor(EnvironmentSettings::RefreshTimeSpan.load()); }

void ResetSessionGlobals() {
  g_BezelOffsetX = 0;
  g_BezelOffsetY = 0;
  g_PanelRotate = 0;
  ConnectionSettings::ConnIP[0] = '\0';
  ConnectionSettings::ConnPort = 12346;
  g_TwinkleTime = 1000;
  g_LevelPromptFlags = 0;
  ResetPanelStatus();
  std::snprintf(g_ProjectFirmwareText, sizeof g_ProjectFirmwareText, "1.0000");
  g_RemoteLock = 0;
  g_ScreenLocked = 0;
  g_PanelBusy = 0;
  g_PanelBusySince = kBusyExpiryMs;
}

int CreateDrivers() {
  g_Drivers.push_back(new VirtualComm());
  g_DriverSemaphore = new platform::Semaphore(1, 1);
  return 1;
}

// ---- opening and closing ----

int CChildView::OpenSession(const char* vinPath) {
  offsetX_ = offsetY_ = 0;
  ResetSessionGlobals();
  g_Desktop = new CDesktop(RECT{0, 0, 640, 480});
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    g_MessageQueue = new CMessageQueue();
  }
  CreateDrivers();
  int result = OpenProjectWithProgress(vinPath);
  if (result == kProjectLoaded && HasUnsupportedElement()) {
    MessageBoxById(MB_OK, StringId::kUnsupportedElements);
    result = kUnsupportedElement;
  } else if (result == kProjectLoaded && g_PanelRotate != 0) {
    MessageBoxById(MB_OK, StringId::kScreenRotationUnsupported);
    result = kRotatedProject;
  }
  if (result != kProjectLoaded) {
    DeleteDesktopAndQueue();
    DeleteDrivers();
    if (result == kProjectFirmwareTooNew)
      MessageBoxFormat(MB_OK, "Vistell does not support Firmware Ver-%s !!!", g_ProjectFirmwareText);
    else if (result == kProjectModelUnsupported)
      MessageBoxFormat(MB_OK, "Not support this model...");
    else if (result == kProjectUnreadable)
      MessageBoxFormat(MB_OK, "Initialize HMI Fail...");
    GfxUnloadSystemFonts();
    return 0;
  }
  GfxInit(GetPanelBpp(g_ModelId));
  // Before the session's threads draw: the mark is drawn with the panel's
  // drawing. The session is not live until its first poll is taken whole.
  g_NotLiveMark.Render();
  g_SessionLink.Open();
  g_Desktop->ShowScreen(g_CurrentScreenId.load());
  // Without its picture the bezel's offsets would push the panel past the
  // window's right and bottom edges: the panel then sits at the top left.
  if (!bezel_.Load(g_ModelId)) {
    g_BezelOffsetX = 0;
    g_BezelOffsetY = 0;
  }
  FitFrameToPanel(false);
  zoomX_ = zoomY_ = 1.0f;
  ApplyPainterZoom(g_BezelOffsetX, g_BezelOffsetY);
  // No frame of this session shows a poll yet.
  drawer_.ForgetDate();
  handOver_.ForgetDates();
  {
    const platform::MutexLock hold(closeLock_);
    recordingClosed_.clear();
  }
  StartPooling(1);
  StartProcessing();
  drawer_.Gate().Reset();
  StartDrawing();
  timer1_.start(kTimerPeriodMs);
  SetSessionTitle();
  KeepWebPassword();
  web_.StartForSession();
  sessionOpen_ = 1;
  // The Drawing thread draws only an open session's frames: its first.
  RingDrawing();
  emit SessionChanged(true);
  return 0;
}

void CChildView::CloseSession() {
  timer2_.stop();
  {
    const platform::MutexLock hold(closeLock_);
    StopSessionThreads();
  }
  DropDeferredPanelRequests();
  alarmReads_.Reset();
  alarmWatch_.Reset();
  FlashFrame(false);
  {
    const platform::MutexLock hold(closeLock_);
    if (!g_Drivers.empty() || g_DriverSemaphore != nullptr) DeleteDrivers();
  }
  DeleteDesktopAndQueue();
  GfxUnloadSystemFonts();
  GfxShutdown();
  bezel_.Clear();
  timer1_.stop();
  g_SessionLink.Close();
  if (frame_ != nullptr) frame_->setWindowTitle("Vistell");
  const bool wasOpen = sessionOpen_.exchange(0) == 1;
  if (wasOpen) emit SessionChanged(false);
}

void CChildView::StopSessionThreads() {
  web_.Stop();
  // First, so that no thread goes on waiting for the panel with the view
  // lock held, which the Recording thread's frames need.
  AskLinkThreadsToStop();
  // Never under the view lock: the Recording thread may wait for it.
  if (recording_.IsRecording()) recordingClosed_ = recording_.path();
  recording_.OnRecordStop();
  recording_.StopRecordingThread();
  if (sessionOpen_.load() == 1) PostViewMessage(nullptr, nullptr, kViewMessageDestroyWindow, 0, 0);
  DebugPrint("Stop Reconnecting thread...\n");
  StopReconnecting();
  DebugPrint("Stop Process thread...\n");
  StopProcessing();
  DebugPrint("Stop Pooling thread...\n");
  StopPooling();
  DebugPrint("Stop Draw thread...\n");
  StopDrawing();
  DebugPrint("All thread have been stopped...\n");
  // Processing may have started an alarm recording before it stopped.
  if (recording_.IsRecording()) recordingClosed_ = recording_.path();
  recording_.OnRecordStop();
  recording_.StopRecordingThread();
}

std::string CChildView::CloseSessionWithoutWindow() {
  const platform::MutexLock hold(closeLock_);
  StopSessionThreads();
  // The close notice, within the driver's own bound. Nothing is freed: the
  // process ends next, and a thread that did not end in time may still use it.
  for (CHmiDriver* driver : g_Drivers) driver->Disconnect();
  return recordingClosed_;
}

std::string CChildView::RecordingClosed() {
  const platform::MutexLock hold(closeLock_);
  return recordingClosed_;
}

int CChildView::OpenProjectWithProgress(const char* vinPath) {
  CProgressDialog dialog;
  dialog.CreateModeless(kProgressTemplate, frame_ != nullptr ? static_cast<QWidget*>(frame_) : this);
  dialog.setWindowTitle(QStringLiteral("Opening ..."));
  ProjectOpenProgress progress;
  QElapsedTimer sinceStart, sinceUpdate;
  sinceStart.start();
  // The loader calls back on this thread for every line: the window's
  // events flow there a few dozen times a second, so Cancel (or an end
  // signal) is seen at once without slowing a long load down. A load that
  // ends quickly never shows the window at all.
  progress.progress = [this, &dialog, &progress, &sinceStart, &sinceUpdate](size_t offset, size_t total) {
    if (sinceUpdate.isValid() && sinceUpdate.elapsed() < kProgressUpdateMs && offset < total) return;
    sinceUpdate.start();
    if (!dialog.isVisible() && sinceStart.elapsed() >= progressShowDelayMs_) {
      dialog.setWindowTitle(QStringLiteral("Parsing ..."));
      dialog.show();
    }
    dialog.SetProgress(static_cast<uint32_t>(std::min<size_t>(total, UINT32_MAX)),
                       static_cast<uint32_t>(std::min<size_t>(offset, UINT32_MAX)));
    QCoreApplication::processEvents();
    if (dialog.CancelFlag() != 0 || EndRequested()) progress.cancel = true;
  };
  g_Desktop->SetOpenProgress(&progress);
  const int result = g_Desktop->OpenProject(vinPath);
  if (g_Desktop != nullptr) g_Desktop->SetOpenProgress(nullptr);
  return result;
}

// ---- alarms ----

AlarmWatch::Actions CChildView::MakeAlarmActions() {
  AlarmWatch::Actions actions;
  // Only the GUI thread touches the window: the flash is posted, never
  // waited for.
  actions.flash = [this](bool on) {
    QMetaObject::invokeMethod(
        this,
        [this, on] {
          if (!on || SessionOpen()) FlashFrame(on);
        },
        Qt::QueuedConnection);
  };
  actions.startRecording = [this] { recording_.OnAlarmRecordStart(EnvironmentSettings::RecordPath); };
  actions.recordingRequested = [this] { return recording_.recordingRequested(); };
  actions.stopRecording = [this] { recording_.OnRecordStop(); };
  return actions;
}

void CChildView::FlashFrame(bool on) {
  // Zero flashes until stopped; a one-millisecond alert ends a running one.
  QApplication::alert(window(), on ? 0 : 1);
}

// ---- frame size and title ----

void CChildView::FitFrameToPanel(bool keepPosition) {
  if (frame_ == nullptr) {
    resize(g_PanelWidth, g_PanelHeight);
    return;
  }
  RECT panel{0, 0, g_PanelWidth - 1, g_PanelHeight - 1}, turned{};
  GfxRotateRect(&panel, &turned, 0.0f, 0.0f, g_PanelRotate);
  // The whole panel shows: its width and height, one more than the
  // rectangle's inclusive right and bottom.
  int w = turned.right - turned.left + 1, h = turned.bottom - turned.top + 1;
  if (bezel_.HasPicture()) {
    w = bezel_.picture().width();
    h = bezel_.picture().height();
  }
  // The frame leaves full screen itself: it knows where it stood before.
  frame_->FitViewTo(QSize(static_cast<int>(w * zoomX_), static_cast<int>(h * zoomY_)), keepPosition);
}

void CChildView::SetSessionTitle() {
  if (frame_ == nullptr) return;
  const QString old = frame_->windowTitle().left(64);
  QString title;
  if (g_ConnectionName[0] != '\0')
    title = old + "-" + AnsiToQString(PanelText(g_ConnectionName));
  else
    title = old + "-" + AnsiToQString(PanelText(ConnectionSettings::ConnIP)) + ":" +
            QString::number(ConnectionSettings::ConnPort.load());
  frame_->setWindowTitle(title.left(79));
}

// ---- threads ----

void CChildView::StartPooling(int connectFirst) {
  if (connectFirst)
    for (CHmiDriver* driver : g_Drivers) driver->Connect();
  if (!pooling_.Start([this] { PoolingLoop(); }, "Pooling")) MessageBoxFormat(MB_OK, "Create Pooling thread fail ...");
}
void CChildView::StopPooling() { pooling_.Stop(); }

void CChildView::StartProcessing() {
  if (!processing_.Start([this] { ProcessingLoop(); }, "Processing")) MessageBoxFormat(MB_OK, "Create Processing thread fail ...");
  if (!requests_.Start([this] { RequestsLoop(); }, "Requests")) MessageBoxFormat(MB_OK, "Create Requests thread fail ...");
}
void CChildView::StopProcessing() {
  processing_.Stop();
  requests_.Stop();
}

void CChildView::StartDrawing() {
  if (!drawing_.Start([this] { DrawingLoop(); }, "Drawing")) MessageBoxFormat(MB_OK, "Create Drawing thread fail ...");
}
void CChildView::StopDrawing() { drawing_.Stop(); }

void CChildView::AskLinkThreadsToStop() {
  WorkerThreadBlock* const link[] = {&reconnecting_, &processing_, &requests_, &pooling_};
  for (WorkerThreadBlock* thread : link) thread->ClearRun();
  const auto start = std::chrono::steady_clock::now();
  bool ended = true;
  for (WorkerThreadBlock* thread : link) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto left = static_cast<uint32_t>(std::max<int64_t>(0, kLinkStopGraceMs - spent.count()));
    ended = thread->WaitDone(left) && ended;
  }
  if (ended) return;
  for (CHmiDriver* driver : g_Drivers)
    if (auto* comm = dynamic_cast<VirtualComm*>(driver)) comm->Client().Stop();
}

void CChildView::StartReconnecting() {
  if (!reconnecting_.Start([this] { ReconnectingLoop(); }, "Reconnecting"))
    MessageBoxFormat(MB_OK, "Create Reconnecting thread fail ...");
  timer2_.start(kTimerPeriodMs);
}
void CChildView::StopReconnecting() {
  reconnecting_.Stop();
  // The timer is the GUI thread's; a session closed without a window (the
  // display went away) ends the process next, so its timer never fires.
  if (QThread::currentThread() == thread()) timer2_.stop();
}

void CChildView::PoolingLoop() {
  AliveTrace alive("Pooling alive ...\n");
  while (pooling_.Running()) {
    alive.Tick();
    // The driver list changes only on the GUI thread, and only while this
    // thread is stopped.
    const uint64_t inputs = PanelInputs();
    if (!g_SessionLink.Lost()) {
      // The elements' requests wait for the poll: on a slow link they would
      // otherwise take the connection back to back and hold it from the poll.
      const PollUnderWay turn;
      for (CHmiDriver* driver : g_Drivers) driver->Poll();
    }
    // The reads that waited for this poll go now.
    requests_.Ring();
    // The panel's state is drawn straight from what the poll stored; its
    // values wait for the refresh, which rings itself.
    if (PanelInputs() != inputs) RingDrawing();
    SleepWhile(pooling_, PoolingPeriod());
  }
}

// What the Processing thread carries from one turn of its loop to the next.
struct CChildView::ProcessingState {
  uint32_t lastRefresh = platform::TickCount() - kIdleStepMs - 1;
  uint32_t lastAlarmStep = platform::TickCount();
  // The drivers' generation when the last refresh began, and whether the
  // desktop handled a message since: a handled message can leave work for
  // the refresh (a new screen's visibility, an element that fetches again).
  uint64_t lastRefreshFrom = 0;
  bool handledSinceRefresh = true;
  // The panel's inputs the last ring told of.
  uint64_t toldInputs = 0;
  // The drivers' generation when the elements last refreshed.
  uint64_t lastElementsFrom = 0;
};

void CChildView::ProcessingLoop() {
  AliveTrace alive("Processing alive ...\n");
  ProcessingState state;
  // This thread asks under the view lock: what the operator did goes to the
  // panel from the requests' thread, in order, and no frame waits for the
  // panel's answer to it.
  const PanelSendsQueued sendsQueued;
  while (processing_.Running()) {
    const uint64_t posted = ViewMessagesPosted();
    if (ViewMessage* message = GetViewMessage()) {
      HandleViewMessage(message);
      state.handledSinceRefresh = true;
    } else if (g_SessionLink.Lost()) {
      SleepWhile(processing_, PoolingPeriod());
    } else if (PanelStatus.screenSaver.load()) {
      DateScreenSaverFrame();
      SleepWhile(processing_, PoolingPeriod());
    } else if (platform::TickCount() - state.lastRefresh > kIdleStepMs) {
      Refresh(&state);
    } else {
      // Waits for a message until the refresh is due, so an idle session
      // stays off the processor and a touch still reaches the desktop at once.
      WaitForViewMessage(posted, UntilRefreshDue(platform::TickCount() - state.lastRefresh));
    }
    alive.Tick();
    StepAlarmWatch(&state.lastAlarmStep);
    if (ExpirePanelBusy()) RingDrawing();
  }
}

void CChildView::HandleViewMessage(ViewMessage* message) {
  {
    platform::ScopedLock hold(ViewLock);
    if (g_Desktop != nullptr) g_Desktop->HandleMessage(message);
    // Told before the lock goes: a frame drawn next must not take the
    // changed desktop for one where only elements moved on.
    drawer_.Gate().NoteChange();
  }
  // A touch the message queued goes to the panel now, not at the next
  // refresh.
  requests_.Ring();
  RingDrawing();
  delete message;
}

void CChildView::DateScreenSaverFrame() {
  // The screen saver's frames are drawn from the polls alone.
  platform::ScopedLock hold(ViewLock);
  drawer_.NoteNews(g_SessionLink.NewestPoll(), false);
}

void CChildView::Refresh(ProcessingState* state) {
  const uint64_t from = DriversGeneration();
  GfxClearClockRead();
  alarmReads_.Queue();
  bool alone = false;
  // Whether this refresh leaves anything for the Drawing thread to draw.
  bool news = false;
  {
    platform::ScopedLock hold(ViewLock);
    const uint64_t elementsFrom = DriversGeneration();
    // The elements take the values of this poll, or of a newer one.
    FrameNews frame{g_SessionLink.NewestPoll()};
    if (g_Desktop != nullptr) {
      // The alarm table's date is taken before its change is asked, and both
      // before the elements copy from the table: a step tells its change
      // before its answers date the table, so a frame dated by them is drawn
      // anew, from copies that hold them.
      const PictureDate alarmsDate = AlarmTableDate();
      const bool alarmsChanged = alarmReads_.TakeChanged();
      frame = RefreshDesktop(*g_Desktop, state->handledSinceRefresh || elementsFrom != state->lastElementsFrom,
                             elementsFrom, frame.date, alarmsDate, alarmsChanged);
    }
    state->lastElementsFrom = elementsFrom;
    alone = frame.alone;
    // Elements of a window that changed are drawn with the whole frame.
    if (FrameMayHaveMoved(state->handledSinceRefresh, state->lastRefreshFrom, alone) ||
        (g_Desktop != nullptr && g_Desktop->HasDirtyWindowElements()))
      frame.changed = true;
    // Elements that moved on in time are drawn without a change noted.
    news = frame.changed || (g_Desktop != nullptr && g_Desktop->HasDirtyElements());
    // The date and the change go together, before the lock goes, so no frame
    // drawn meanwhile redraws only the dirty elements and leaves the rest as
    // it was, or shows this refresh's values under the last one's date.
    drawer_.NoteNews(frame.date, frame.changed);
  }
  // The requests the elements asked for wait for the panel on a thread of
  // their own, so neither frames nor the next refresh wait for them.
  requests_.Ring();
  // A change the drivers saw since the last refresh began counts even when
  // it landed after the elements read their values: it is drawn by the
  // next frame.
  if (FrameMayHaveMoved(state->handledSinceRefresh, state->lastRefreshFrom, alone)) {
    drawer_.Gate().NoteChange();
    news = true;
  }
  // A refresh also sets what a frame reads directly (a system window opened
  // or closed, the busy panel).
  if (const uint64_t inputs = PanelInputs(); inputs != state->toldInputs) {
    state->toldInputs = inputs;
    news = true;
  }
  if (news) RingDrawing();
  state->lastRefreshFrom = from;
  state->handledSinceRefresh = false;
  state->lastRefresh = platform::TickCount();
}

void CChildView::StepAlarmWatch(uint32_t* lastStep) {
  const uint32_t now = platform::TickCount();
  if (now - *lastStep <= AlarmWatch::kStepMs) return;
  *lastStep = now;
  alarmWatch_.Step(CountAlarmsOn() > 0, EnvironmentSettings::bAlarmRecord.load() == 1, now);
}

void CChildView::RequestsLoop() {
  while (requests_.Running()) {
    // The refresh rings once it asked for something; a look now and then is
    // the net under that.
    if (RunDeferredPanelRequests() == 0) requests_.SleepUntilRung(kIdleStepMs);
  }
}

void CChildView::DrawingLoop() {
  uint32_t lastTrace = platform::TickCount();
  uint32_t lastFrame = platform::TickCount() - EnvironmentSettings::RefreshTimeSpan.load();
  while (drawing_.Running()) {
    if ((g_DebugLevel.load() & kDebugAlive) && platform::TickCount() - lastTrace >= 1000) {
      lastTrace = platform::TickCount();
      DebugPrint("Main alive ..., CPU Utilization %d\n", CpuLoadPercent());
    }
    const bool rendered = sessionOpen_.load() == 1 && drawer_.DrawIfChanged();
    const uint32_t period = EnvironmentSettings::RefreshTimeSpan.load();
    if (rendered) lastFrame = platform::TickCount();
    if (rendered && drawer_.Gate().ClockRead()) {
      // A frame drawn from the clock is due again a period on.
      SleepWhile(drawing_, period);
      continue;
    }
    // Otherwise the threads that change what a frame shows ring when they
    // do; a look now and then is the net under them.
    drawing_.SleepUntilRung(std::min(std::max(period, kUnrungLookMs), kLongestLookMs));
    // Frames stay a period apart however soon the news came.
    const uint32_t since = platform::TickCount() - lastFrame;
    if (since < period) SleepWhile(drawing_, period - since);
  }
}

void CChildView::RingDrawing() { drawing_.Ring(); }

void CChildView::ReconnectingLoop() {
  // A try counts as a success only once a poll is answered and taken whole
  // after it: a panel that takes the login but fails every poll goes on
  // using up the tries, a pace apart, and is given up as one that refuses
  // the connection (with endless tries, never).
  for (;;) {
    uint32_t wait = 0;
    if (!g_SessionLink.MayTry(platform::TickCount(), &wait)) break;
    if (wait > 0) SleepWhile(reconnecting_, wait);
    if (!reconnecting_.Running()) return;
    const uint32_t started = platform::TickCount();
    g_SessionLink.TryStarted();
    // Size and CRC are asked here, not on the GUI thread, so the window never
    // waits for a panel that answers slowly.
    uint32_t size = 0, crc = 0;
    const bool done = TryReconnect(&size, &crc);
    g_SessionLink.TryEnded(done, started, platform::TickCount(), EnvironmentSettings::CommDelayTime.load(), size, crc);
    if (done) {
      reconnecting_.ClearRun();
      return;
    }
  }
  g_SessionLink.TriesRanOut();
  reconnecting_.ClearRun();
}

// ---- timers ----

void CChildView::OnTimer1() {
  g_SessionLink.Tick(platform::TimeoutTickCount());
  // The window's picture grows old without news of the link: its mark comes
  // (and goes with a newer frame) as the time passes.
  if (const bool marked = WindowMarked(); marked != timerSawMark_) {
    timerSawMark_ = marked;
    RepaintStaleBox();
  }
  if (g_SessionLink.Lost()) {
    timer1_.stop();
    // With nReconnect 0 the session stays open with polling skipped and the
    // last picture marked, until the user closes it.
    if (g_SessionLink.LinkLost()) {
      StopPooling();
      StopProcessing();
      StartReconnecting();
    }
  } else if (PanelStatus.calibrationWindow.load()) {
    OnCloseConnection();
    MessageBoxById(MB_OK, StringId::kLinkLostToSystemMode);
  }
}

void CChildView::OnTimer2() {
  if (!g_SessionLink.Lost()) {
    timer2_.stop();
    reconnecting_.Stop();
    ResumeOrClose();
  } else if (!reconnecting_.Running()) {
    timer2_.stop();
    reconnecting_.Stop();
    AskAfterGivingUp();
  }
}

void CChildView::ResumeOrClose() {
  if (g_SessionLink.ResumeWith(g_ProjectFileSize, g_ProjectFileCrc)) {
    StartPooling(0);
    StartProcessing();
    timer1_.start(kTimerPeriodMs);
    return;
  }
  MessageBoxById(MB_OK, StringId::kScreensUpdatedReconnect);
  OnCloseConnection();
}

void CChildView::AskAfterGivingUp() {
  if (MessageBoxById(MB_YESNO, StringId::kLinkLostReconnectQuestion) != IDYES) {
    OnCloseConnection();
    return;
  }
  // One more try, on the Reconnecting thread so that the window stays alive
  // while the panel is waited for; timer 2 judges its outcome as before and
  // asks again when it failed.
  reconnecting_.Start([this] {
    const uint32_t started = platform::TickCount();
    uint32_t size = 0, crc = 0;
    const bool done = TryReconnect(&size, &crc);
    g_SessionLink.TryEnded(done, started, platform::TickCount(), 0, size, crc);
    reconnecting_.ClearRun();
  }, "Reconnecting");
  timer2_.start(kTimerPeriodMs);
}

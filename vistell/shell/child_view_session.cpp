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
#include "vistell/core/session.h"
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
// How long a Drawing thread with nothing to draw waits for a ring before looking anyway.
constexpr uint32_t kUnrungLookMs = 500;
// Looks at least this often: each look that finds nothing changed dates the frame
// anew, so a still picture of a panel that answers is never taken for an old one.
constexpr uint32_t kLongestLookMs = 1000;
// What an ending gives the link threads before their waits are cut: enough for a
// panel that answers, so the close notice still goes out on a live link.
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

// The desktop for the GUI thread while the session's threads are not running: no
// other thread uses it then, so it is used without the view lock.
CDesktop* OpenersDesktop() {
  platform::ScopedLock hold(g_Session.ViewLock());
  return g_Session.Desktop();
}

bool HasUnsupportedElement() {
  const CDesktop* desktop = OpenersDesktop();
  if (desktop == nullptr) return false;
  for (CScreen* screen : desktop->GetScreens())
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
  // Deleted while still the session's: its windows leave it as they go.
  delete OpenersDesktop();
  g_Session.SetDesktop(nullptr);
  platform::ScopedLock hold(g_ViewMessageMutex);
  delete g_MessageQueue;
  g_MessageQueue = nullptr;
}

// One try: reconnect, log in, ask project size and CRC. True only when all was
// answered: a failed question is a failed try, not a sign of another project.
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

// Moves whenever a driver may have learnt something (the list changes only while Processing stops).
uint64_t DriversGeneration() {
  uint64_t sum = 0;
  for (CHmiDriver* driver : g_Drivers) sum += driver->DataGeneration();
  return sum;
}

// What a refresh leaves the Drawing thread: the values' date, whether a whole
// frame is due, and whether the frame shows the screen alone (then only the
// elements that marked themselves changed are drawn again).
struct FrameNews {
  PictureDate date;
  bool changed = false;
  bool alone = false;
};

// Under the view lock. The frame is dated by the oldest of the poll at `pollDate`,
// the elements' own requests and, when it shows, the alarm table (`alarmsDate`).
FrameNews RefreshDesktop(CDesktop& desktop, bool dataMoved, uint64_t elementsFrom, const PictureDate& pollDate,
                         const PictureDate& alarmsDate, bool alarmsChanged) {
  FrameNews frame{pollDate};
  desktop.Refresh(dataMoved);
  if (frame.date.known) frame.date = OlderDate(frame.date, desktop.ContentDate());
  const bool showsAlarmTable = FrameShowsAlarmTable(desktop.ShowsAlarms());
  if (frame.date.known && showsAlarmTable) frame.date = OlderDate(frame.date, alarmsDate);
  // Alarm answers show in alarm-table elements and in the moving sign, which only a whole frame draws.
  if (alarmsChanged && (showsAlarmTable || !desktop.FrameShowsScreenAlone())) frame.changed = true;
  // A poll or clock read that landed while the elements refreshed may already show in them.
  if (DriversGeneration() != elementsFrom) desktop.DirtyUnknownChanges();
  frame.alone = desktop.FrameShowsScreenAlone();
  // A screen shown anew waited for its elements' visibility.
  if (desktop.TakeVisibilityCame()) frame.changed = true;
  return frame;
}

// Whether a frame may differ beyond self-marking elements: a handled message, a
// clock read, or driver news while the frame shows more than the screen's elements.
bool FrameMayHaveChanged(bool handledSinceRefresh, uint64_t lastRefreshFrom, bool alone) {
  return handledSinceRefresh || GfxClockWasRead() || (!alone && DriversGeneration() != lastRefreshFrom);
}

// How long an idle Processing thread waits for a message, `since` ms after the last refresh.
uint32_t UntilRefreshDue(uint32_t since) { return since < kIdleStepMs ? kIdleStepMs + 1 - since : 1; }

// A busy panel that never said done is taken as done after a while; true when it was.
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
  // Nothing of the last panel stands before this one's first poll, its login window
  // and level included (a project's "StartLevel" is read next).
  ResetPanelStatus();
  g_LoginWindowOpen = 0;
  g_StartLevel = 0;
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
  g_Session.SetDesktop(new CDesktop(RECT{0, 0, 640, 480}));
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
  // Before the threads draw, as the mark is drawn with the panel's drawing. The
  // session is not live until its first poll is taken whole.
  g_NotLiveMark.Render();
  g_SessionLink.Open();
  OpenersDesktop()->ShowScreen(g_CurrentScreenId.load());
  // Without its picture the bezel's offsets would push the panel off the window: top left instead.
  if (!bezel_.Load(g_ModelId)) {
    g_BezelOffsetX = 0;
    g_BezelOffsetY = 0;
  }
  FitFrameToPanel(false);
  zoomX_ = zoomY_ = 1.0f;
  ApplyPainterZoom(g_BezelOffsetX, g_BezelOffsetY);
  drawer_.ForgetDate();
  handOver_.Forget();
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
  ShowSession(true);
  // The Drawing thread draws only an open session's frames.
  RingDrawing();
  emit SessionChanged(true);
  return 0;
}

void CChildView::CloseSession() {
  ShowSession(false);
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
  // First, so no thread waits for the panel holding the view lock the Recording thread needs.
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
  // The close notice, within the driver's bound. Nothing is freed: the process ends
  // next, and a thread that did not end in time may still use it.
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
  // Called on this thread per line: pumping events here a few dozen times a second
  // sees Cancel or an end signal at once; a quick load never shows the window.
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
  OpenersDesktop()->SetOpenProgress(&progress);
  const int result = OpenersDesktop()->OpenProject(vinPath);
  if (CDesktop* desktop = OpenersDesktop()) desktop->SetOpenProgress(nullptr);
  return result;
}

// ---- alarms ----

AlarmWatch::Actions CChildView::MakeAlarmActions() {
  AlarmWatch::Actions actions;
  // Only the GUI thread touches the window: the flash is posted, never waited for.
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
  // Inclusive right and bottom, hence + 1.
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
  // The GUI thread's timer; a windowless close ends the process next, so it never fires.
  if (QThread::currentThread() == thread()) timer2_.stop();
}

void CChildView::PoolingLoop() {
  AliveTrace alive("Pooling alive ...\n");
  while (pooling_.Running()) {
    alive.Tick();
    // The driver list changes only on the GUI thread, and only while this thread is stopped.
    const uint64_t inputs = PanelInputsHash();
    if (!g_SessionLink.Lost()) {
      // Elements' requests wait for the poll, or on a slow link they would hold the connection from it.
      const PollUnderWay turn;
      for (CHmiDriver* driver : g_Drivers) driver->Poll();
    }
    requests_.Ring();
    // The panel's state is drawn from the poll at once; its values wait for the refresh, which rings.
    if (PanelInputsHash() != inputs) RingDrawing();
    SleepWhile(pooling_, PoolingPeriod());
  }
}

struct CChildView::ProcessingState {
  uint32_t lastRefresh = platform::TickCount() - kIdleStepMs - 1;
  uint32_t lastAlarmStep = platform::TickCount();
  // A handled message can leave work for the refresh (a new screen's visibility,
  // an element that fetches again).
  uint64_t lastRefreshFrom = 0;
  bool handledSinceRefresh = true;
  uint64_t toldInputs = 0;
  uint64_t lastElementsFrom = 0;
};

void CChildView::ProcessingLoop() {
  AliveTrace alive("Processing alive ...\n");
  ProcessingState state;
  // Operator actions reach the panel from the requests' thread, in order, so no
  // frame waits under the view lock for the panel's answer.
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
      // Until the refresh is due: an idle session stays off the processor, a touch still lands at once.
      WaitForViewMessage(posted, UntilRefreshDue(platform::TickCount() - state.lastRefresh));
    }
    alive.Tick();
    StepAlarmWatch(&state.lastAlarmStep);
    if (ExpirePanelBusy()) RingDrawing();
  }
}

void CChildView::HandleViewMessage(ViewMessage* message) {
  {
    platform::ScopedLock hold(g_Session.ViewLock());
    if (CDesktop* desktop = g_Session.Desktop()) desktop->HandleMessage(message);
    // Before the lock goes, so the next frame does not take the changed desktop for moved elements.
    drawer_.Gate().NoteChange();
  }
  // A touch the message queued goes to the panel now, not at the next refresh.
  requests_.Ring();
  RingDrawing();
  delete message;
}

void CChildView::DateScreenSaverFrame() {
  platform::ScopedLock hold(g_Session.ViewLock());
  drawer_.NoteNews(g_SessionLink.NewestPoll(), false);
}

void CChildView::Refresh(ProcessingState* state) {
  const uint64_t from = DriversGeneration();
  GfxClearClockRead();
  alarmReads_.Queue();
  bool alone = false;
  bool news = false;
  {
    platform::ScopedLock hold(g_Session.ViewLock());
    CDesktop* const desktop = g_Session.Desktop();
    const uint64_t elementsFrom = DriversGeneration();
    FrameNews frame{g_SessionLink.NewestPoll()};
    if (desktop != nullptr) {
      // Date taken before the change is asked, both before the elements copy: a frame
      // dated by a step's answers is then drawn anew from copies that hold them.
      const PictureDate alarmsDate = AlarmTableDate();
      const bool alarmsChanged = alarmReads_.TakeChanged();
      frame = RefreshDesktop(*desktop, state->handledSinceRefresh || elementsFrom != state->lastElementsFrom,
                             elementsFrom, frame.date, alarmsDate, alarmsChanged);
    }
    state->lastElementsFrom = elementsFrom;
    alone = frame.alone;
    if (FrameMayHaveChanged(state->handledSinceRefresh, state->lastRefreshFrom, alone) ||
        (desktop != nullptr && desktop->HasDirtyWindowElements()))
      frame.changed = true;
    news = frame.changed || (desktop != nullptr && desktop->HasDirtyElements());
    // Date and change go together before the lock goes, so no frame meanwhile redraws
    // only dirty elements or shows this refresh's values under the last one's date.
    drawer_.NoteNews(frame.date, frame.changed);
  }
  // On their own thread, so neither frames nor the next refresh wait for the panel.
  requests_.Ring();
  // A driver change since the refresh began counts even if it landed after the elements read.
  if (FrameMayHaveChanged(state->handledSinceRefresh, state->lastRefreshFrom, alone)) {
    drawer_.Gate().NoteChange();
    news = true;
  }
  // What a frame reads directly (a system window, the busy panel) may have changed too.
  if (const uint64_t inputs = PanelInputsHash(); inputs != state->toldInputs) {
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
    // The refresh rings once it asked for something; a look now and then is the net under that.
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
      SleepWhile(drawing_, period);
      continue;
    }
    // Otherwise changers ring; a look now and then is the net under them.
    drawing_.SleepUntilRung(std::min(std::max(period, kUnrungLookMs), kLongestLookMs));
    const uint32_t since = platform::TickCount() - lastFrame;
    if (since < period) SleepWhile(drawing_, period - since);
  }
}

void CChildView::RingDrawing() { drawing_.Ring(); }

void CChildView::ReconnectingLoop() {
  // A try succeeds only once a poll after it is taken whole: a panel that takes the
  // login but fails every poll uses up the tries and is given up as refusing.
  for (;;) {
    uint32_t wait = 0;
    if (!g_SessionLink.MayTry(platform::TickCount(), &wait)) break;
    if (wait > 0) SleepWhile(reconnecting_, wait);
    if (!reconnecting_.Running()) return;
    const uint32_t started = platform::TickCount();
    g_SessionLink.TryStarted();
    // Asked here, not on the GUI thread, so the window never waits for a slow panel.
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
  // The picture ages without link news: its mark comes, and goes with a newer frame.
  if (const bool marked = WindowMarked(); marked != timerSawMark_) {
    timerSawMark_ = marked;
    RepaintStaleBox();
  }
  if (g_SessionLink.Lost()) {
    timer1_.stop();
    // With nReconnect 0 the session stays open, polling skipped and the picture marked, until closed.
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
  // On the Reconnecting thread so the window stays alive while the panel is waited
  // for; timer 2 judges the outcome and asks again on failure.
  reconnecting_.Start([this] {
    const uint32_t started = platform::TickCount();
    uint32_t size = 0, crc = 0;
    const bool done = TryReconnect(&size, &crc);
    g_SessionLink.TryEnded(done, started, platform::TickCount(), 0, size, crc);
    reconnecting_.ClearRun();
  }, "Reconnecting");
  timer2_.start(kTimerPeriodMs);
}

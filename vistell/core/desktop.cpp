#include "vistell/core/desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>

#include "platform/byte_io.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/mutex.h"
#include "platform/timeout.h"
#include "platform/ui_services.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/desktop_window.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/core/ini_file.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/model_database.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"
#include "vistell/core/screen_visit.h"
#include "vistell/core/series.h"
#include "vistell/core/service_section_hooks.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/element_font.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_device.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr const char* kSubWinType = "CHmiSubWin";
constexpr const char* kSysMsgBoxType = "CHmiSysMsgBox";

bool IsType(const CHmiView* view, const char* name) { return std::strcmp(view->GetTypeName(), name) == 0; }

// The five window flags of the last poll, read once per refresh.
struct WindowFlags {
  bool login, dateTime, lcd, audio, calibration;
  bool Any() const { return login || dateTime || lcd || audio || calibration; }
};

WindowFlags ReadWindowFlags() {
  return {g_LoginWindowOpen.load() != 0, PanelStatus.dateTimeWindow.load() != 0, PanelStatus.lcdWindow.load() != 0,
          PanelStatus.audioWindow.load() != 0, PanelStatus.calibrationWindow.load() != 0};
}

// The flag that keeps an open system window of this kind; false for a kind
// the desktop does not open.
bool FlagOfWindow(const CHmiView* window, const WindowFlags& flags) {
  const char* name = window->GetTypeName();
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  if (is("CPwdKeypadWin") || is("CPwdKeypadWinCE")) return flags.login;
  if (is("CDateTimeWin") || is("CDateTimeWinCE")) return flags.dateTime;
  if (is("CLcdParamWin") || is("CLcdParamWinCE")) return flags.lcd;
  if (is("CAudioParamWinCE")) return flags.audio;
  if (is("CCalibrateKeypad")) return flags.calibration;
  return false;
}

struct ScreenRecordView {
  uint16_t screen;
  uint8_t flags;
  int32_t x, y, width, height;
};

// Panel coordinates fit 16 bits; what the poll reports beyond that is cut,
// so window arithmetic on it cannot overflow.
int32_t PanelCoordinate(int32_t v) { return std::clamp<int32_t>(v, -32768, 32767); }
int32_t PanelExtent(int32_t v) { return std::clamp<int32_t>(v, 0, 32767); }

ScreenRecordView DecodeRecord(platform::ByteReader& in) {
  ScreenRecordView r{};
  r.screen = in.U16LE();
  r.flags = in.U8();
  r.x = PanelCoordinate(static_cast<int32_t>(in.U32LE()));
  r.y = PanelCoordinate(static_cast<int32_t>(in.U32LE()));
  r.width = PanelExtent(static_cast<int32_t>(in.U32LE()));
  r.height = PanelExtent(static_cast<int32_t>(in.U32LE()));
  return r;
}

// The collapse and position a screen record gives a sub-screen window.
void ApplyRecord(CDesktopWindow* window, const ScreenRecordView& r) {
  window->SetCollapsed(r.flags & 1);
  if (r.flags & 1) {
    RECT client{};
    window->GetClientRect(client);
    const RECT& wr = window->GetRect();
    window->Move(r.x, r.y, r.width, (wr.bottom - wr.top) - client.bottom);
    return;
  }
  if (r.flags & 0x80) window->SetStyle(window->GetStyle() & ~kViewStyleTitleBar);
  // A window without frame has no title bar to add, whatever height it
  // keeps for one: it covers only what the panel's window covers.
  const int title = (window->GetStyle() & kViewStyleTitleBar) ? window->GetTitleHeight() : 0;
  window->Move(r.x, r.y, r.width, r.height + title);
}

// The reconnect overlay's dots: kept for the program's run, touched only by
// the Drawing thread under the desktop lock.
struct ReconnectDots {
  bool started = false;
  uint32_t stepTime = 0;
  int count = 0;
};
ReconnectDots g_dots;

}  // namespace

namespace {

// A connection file's value for a fixed field: whole, or not at all. This
// program never writes one longer than its field; cut short, the project's
// path would name another file and the address another panel.
struct WholeValue {
  char text[IniFile::kMaxValueChars + 1] = {};
  size_t length = 0;
  template <size_t N>
  bool Fits(const char (&)[N]) const {
    return length < N && length < IniFile::kMaxValueChars;
  }
  template <size_t N>
  void Into(char (&field)[N]) const {
    if (length > 0) std::memcpy(field, text, length + 1);
  }
};

}  // namespace

bool ReadConnectionFile(const char* path) {
  IniFile ini;
  WholeValue cinPath, connIP;
  const bool loaded = path && ini.Load(path) == 1;
  if (loaded) {
    cinPath.length = ini.GetString("Panel", "CinPath", cinPath.text, sizeof cinPath.text);
    connIP.length = ini.GetString("Panel", "ConnIP", connIP.text, sizeof connIP.text);
  }
  if (!loaded || !cinPath.Fits(ConnectionSettings::CinPath) || !connIP.Fits(ConnectionSettings::ConnIP)) {
    platform::Ui().MessageBox(u"Open " + platform::ShownPath(path ? path : "") + u" fail", u"Vistell", MB_OK);
    return false;
  }
  cinPath.Into(ConnectionSettings::CinPath);
  int32_t connect = ConnectionSettings::Connect;
  if (ini.GetInt("Panel", "Connect", &connect)) ConnectionSettings::Connect = connect;
  connIP.Into(ConnectionSettings::ConnIP);
  int32_t port = ConnectionSettings::ConnPort;
  if (ini.GetInt("Panel", "ConnPort", &port)) ConnectionSettings::ConnPort = port;
  // A password the session cannot send whole is refused as a missing key
  // is: the one held in memory stays.
  char pass[IniFile::kMaxValueChars + 1] = {};
  if (ini.GetString("Panel", "ConnPass", pass, sizeof pass) > 0) SetConnPass(pass);
  return true;
}

void ResetReconnectDots() { g_dots = ReconnectDots{}; }

CDesktop::CDesktop(const RECT& rect) : CHmiMultiView(rect, nullptr) {
  SetTypeName("CDesktop");
  g_TotalLanguage = 0;
  g_CurrentLanguage = 0;
  g_DefaultLanguage = 0;
}

CDesktop::~CDesktop() {
  for (CScreen* screen : screens_) delete screen;
  screens_.clear();
  currentScreen_ = nullptr;
  delete g_ScreenSaver;
  g_ScreenSaver = nullptr;
  for (CElement* element : unplaced_) delete element;
  unplaced_.clear();
  FreeProjectTables();
  FreeServiceTables();
  GfxFreeProjectFonts();
  // The child windows go with the base; nothing may name them afterwards.
  for (CHmiView* child : children_)
    if (child == static_cast<CHmiView*>(g_SysMsgBox)) g_SysMsgBox = nullptr;
  openSystemWindow_ = nullptr;
  // Its and its elements' windows go with it, open or held by the title: their
  // flags would keep the next session's touches and screens from the panel.
  g_SysWinOpen = 0;
  g_SysWinDragging = 0;
}

void CDesktop::FreeProjectTables() {
  for (int i = 1; i <= kPictureBankCount; ++i) {
    if (g_PictureBank[i] == banks_[i].get()) g_PictureBank[i] = nullptr;
    banks_[i].reset();
  }
}

// ---- opening a project ----

int CDesktop::OpenProject(const char* vinPath) {
  if (!ReadConnectionFile(vinPath)) return kConnectionFileUnreadable;
  for (int i = 1; i <= kPictureBankCount; ++i) {
    banks_[i] = std::make_unique<CPrivateAVISBitmap>();
    g_PictureBank[i] = banks_[i].get();
  }
  const int result = LoadProject(ConnectionSettings::CinPath);
  if (result != 0) FreeProjectTables();
  return result;
}

int CDesktop::LoadProject(const char* cinPath) {
  SetElementItemRegistrar(&RegisterPanelItem);
  ProjectReadOptions options;
  if (openProgress_) {
    options.cancel = &openProgress_->cancel;
    options.progress = openProgress_->progress;
  }
  options.systemPictureFolder = dataFolder_;
  ServiceSectionHooks hooks;
  options.hooks = &hooks;
  BeginServiceTables();
  CProjectContent content;
  const int result = LoadProjectFile(cinPath ? cinPath : "", options, content);
  EndServiceTables(g_ModelId, dataFolder_);
  if (result != 0 && !content.error.empty() && (g_DebugLevel & kDebugProject))
    DebugPrint("Project %s: %s\n", cinPath ? cinPath : "", content.error.c_str());

  // What was read stays with the desktop, also after a failure.
  screens_.insert(screens_.end(), content.screens.begin(), content.screens.end());
  content.screens.clear();
  unplaced_.insert(unplaced_.end(), content.unplaced.begin(), content.unplaced.end());
  content.unplaced.clear();
  if (content.screenSaver) {
    if (g_ScreenSaver != content.screenSaver) delete g_ScreenSaver;
    g_ScreenSaver = content.screenSaver;
    content.screenSaver = nullptr;
  }
  // Banks the reader had to make (a load without OpenProject) stay too.
  for (int i = 1; i <= kPictureBankCount; ++i) {
    if (content.banks[i] && !banks_[i]) banks_[i] = std::move(content.banks[i]);
  }
  if (result == kProjectUnreadable || result == kProjectModelUnsupported) return result;

  const uint32_t model = g_ModelId;
  rect_ = {0, 0, g_PanelWidth - 1, g_PanelHeight - 1};
  dragRect_ = rect_;
  if (CEmuPainter* painter = GfxGetPainter()) {
    painter->SetColourMode(GetPanelBpp(model));
    painter->SetViewport(g_BezelOffsetX, g_BezelOffsetY, g_PanelWidth, g_PanelHeight);
    painter->SetZoom(1.0f, 1.0f);
  }
  if (const auto openChrome = GetWindowSystemHooks().openChrome) openChrome(model);

  const std::string folder = dataFolder_.empty() ? platform::ProgramFolder() : dataFolder_;
  const bool fontsB = UsesSystemFontsB(model);
  const std::string fontFile = platform::JoinPath(folder, fontsB ? "STD_Fonts_B.bin" : "STD_Fonts_A.bin");
  const int fonts = GfxLoadSystemFontFile(fontFile.c_str());
  // 0: a font file stays loaded from an earlier project of this run.
  if (fonts != 1 && fonts != 0 && (g_DebugLevel & kDebugProject)) DebugPrint("Loading system fonts fail\n");
  GfxInitSystemFonts(fontsB ? 1 : 0);

  if (result != 0) return result;
  if (CEmuPainter* painter = GfxGetPainter()) painter->SetRotation(g_PanelRotate);
  if (g_ScreenSaver) g_ScreenSaver->SetScreenList(&screens_);
  return 0;
}

// ---- input ----

void CDesktop::HandleMessage(const ViewMessage* message) {
  if (!message) return;
  const bool saver = PanelStatus.screenSaver.load() != 0;
  const int x = message->X(), y = message->Y();
  if (saver && message->type == kViewMessagePenDown) {
    // The panel leaves its screen saver by itself.
    SendTouchEvent(kTouchPenDown, g_CurrentScreenId, x, y);
    return;
  }
  if (!saver && g_SysMsgBox && message->type == kViewMessagePenDown) {
    g_SysMsgBox->PenDown(1, x, y);
    return;
  }
  if (message->type <= kViewMessagePenUp) {
    if (CHmiView* pressed = GetPressedControl()) {
      pressed->HandleMessage(message);
      return;
    }
  }
  CHmiMultiView::HandleMessage(message);
}

void CDesktop::PenMove(uint32_t, int x, int y) {
  platform::ScopedLock hold(lock_);
  if (currentScreen_) currentScreen_->PenMove(x, y);
}

void CDesktop::PenDown(uint32_t, int x, int y) {
  platform::ScopedLock hold(lock_);
  if (PanelStatus.screenSaver.load()) {
    SendTouchEvent(kTouchPenDown, g_CurrentScreenId, x, y);
  } else if (!g_SysWinOpen && currentScreen_) {
    currentScreen_->PenDown(x, y);
  }
}

void CDesktop::PenUp(uint32_t, int x, int y) {
  platform::ScopedLock hold(lock_);
  if (!g_SysWinOpen && currentScreen_) currentScreen_->PenUp(x, y);
}

// ---- following the poll ----

void StartScreenVisit(CScreen& screen) {
  for (CElement* element : screen.GetElements()) {
    // Shown as when it was made until the panel's visibility of this visit
    // comes.
    if (element->IsHidden()) {
      element->SetHidden(0);
      element->SetDirty();
    }
    StartElementVisit(*element);
  }
}

void StartElementVisit(CElement& element) {
  if (auto* keeper = dynamic_cast<ScreenVisitStart*>(&element)) keeper->StartVisit();
  // Its reads drop the answers asked for on the visit before, and the date
  // of what that visit showed: none of it may date this one.
  element.Reads().StartVisit();
}

// A screen left asks nothing more: a pass of its strips would hold the shown
// screen's reads back for as long as it ran. What it shows is left as it is.
namespace {
void LeaveScreen(CScreen& screen) {
  for (CElement* element : screen.GetElements()) StartElementVisit(*element);
}
}  // namespace

void CDesktop::AwaitVisibility() {
  awaitedVisit_ = ++visits_;
  awaitedSince_ = platform::TimeoutTickCount();
}

bool CDesktop::AwaitsVisibility(uint32_t now) {
  platform::ScopedLock hold(lock_);
  return awaitedVisit_ != 0 && now - awaitedSince_ < LinkState::kPollTimeoutMs;
}

bool CDesktop::TakeVisibilityCame() {
  platform::ScopedLock hold(lock_);
  const bool came = visibilityCame_;
  visibilityCame_ = false;
  return came;
}

namespace {

// The oldest date of what the screen's shown elements show from their own
// requests; showsAlarms is set when one of them draws from the alarm table.
PictureDate ScreenContentDate(const CScreen& screen, bool& showsAlarms) {
  for (const CElement* element : screen.GetElements())
    showsAlarms = showsAlarms || (!element->IsHidden() && element->ShowsAlarms());
  return screen.ShownReadsDate();
}

}  // namespace

PictureDate CDesktop::ContentDate() {
  platform::ScopedLock hold(lock_);
  if (currentScreen_ == nullptr) return {};
  // The screens the refresh keeps up: the current one and those in windows.
  bool showsAlarms = false;
  PictureDate oldest = ScreenContentDate(*currentScreen_, showsAlarms);
  for (const CScreen* screen : screens_)
    if (screen != currentScreen_ && screen->GetOwner() && screen->GetOwner() != this)
      oldest = OlderDate(oldest, ScreenContentDate(*screen, showsAlarms));
  // The windows that show what they read of the panel themselves (the
  // system windows).
  for (const CHmiView* window : children_) oldest = OlderDate(oldest, window->Reads().Date());
  // The desktop's own reads (the message box's texts).
  oldest = OlderDate(oldest, Reads().Date());
  // The alarm table is read on its own steps, not with the poll.
  if (FrameShowsAlarmTable(showsAlarms)) oldest = OlderDate(oldest, AlarmTableDate());
  return oldest;
}

CScreen* CDesktop::GetCurrentScreen() {
  platform::ScopedLock hold(lock_);
  return currentScreen_;
}

CDesktopWindow* CDesktop::GetOpenSystemWindow() {
  platform::ScopedLock hold(lock_);
  return openSystemWindow_;
}

bool CDesktop::FrameCarriesBox() {
  platform::ScopedLock hold(lock_);
  return boxInFrame_;
}

ShowScreenResult CDesktop::ShowScreen(uint16_t number) {
  platform::ScopedLock hold(lock_);
  auto found = std::find_if(screens_.begin(), screens_.end(), [number](CScreen* s) { return s->GetId() == number; });
  if (found == screens_.end()) return {};
  CScreen* screen = *found;
  if (!screen->IsSubScreen()) {
    if (currentScreen_) currentScreen_->SetOwner(nullptr);
    if (screen != currentScreen_) {
      screen->SetAllDirty();
      // Nothing it kept from an earlier visit may show on this one.
      StartScreenVisit(*screen);
      AwaitVisibility();
      if (currentScreen_) {
        currentScreen_->RefreshAll();
        LeaveScreen(*currentScreen_);
      }
    }
    currentScreen_ = screen;
    screen->SetOwner(this);
    g_CurrentScreenId = number;
    return {ShowScreenResult::kMainScreen, this};
  }
  for (CHmiView* child : children_) {
    if (!IsType(child, kSubWinType)) continue;
    CScreen* shown = static_cast<CDesktopWindow*>(child)->GetScreen();
    if (shown && shown->GetId() == number) return {ShowScreenResult::kAlreadyShown, child};
  }
  RECT rect = screen->GetRect();
  rect.bottom += SystemWindowTitleHeight();
  CDesktopWindow* window = CreateSystemWindow(kSubWinType, rect, this);
  if (!window) return {};
  StartScreenVisit(*screen);
  AwaitVisibility();
  window->SetScreen(screen);
  window->SetBackColor(screen->GetBackColour());
  screen->SetOwner(window);
  if (screen->GetUseTitleBar() == 0) window->SetTitleHeight(0);
  if (screen->GetUseFrame() == 0) window->SetStyle(window->GetStyle() | kViewStyleNoFrame);
  AddChild(window);
  return {ShowScreenResult::kNewWindow, window};
}

void CDesktop::Refresh(bool dataMoved) {
  CHmiMultiView::Refresh();
  platform::ScopedLock hold(lock_);
  if (!g_SysWinDragging) FollowScreenRecords();
  FollowSystemWindowFlags();
  if (currentScreen_) {
    TraceUnreadReply(kDebugNetwork, "Element visibility", FollowVisibility());
    currentScreen_->RefreshAll(dataMoved);
    for (CScreen* screen : screens_) {
      if (screen != currentScreen_ && screen->GetOwner() && screen->GetOwner() != this)
        screen->RefreshAll(dataMoved);
    }
  }
  FollowSystemMessage();
  OrderChildren();
}

void CDesktop::FollowSystemMessage() {
  constexpr const char* kText = "Ecxeed the limit!!!";
  constexpr const char* kTitle = "Error";
  constexpr uint32_t kBoxType = 0x10010;
  if (PanelStatus.message[2].load() == 0) {
    systemMessage_.Drop();
    systemMessage_.Forget();
    UpdateSystemMessageBox(kText, kTitle, kBoxType, nullptr);
    return;
  }
  // Read while the box is up: a refresh asks, a later one takes the answer
  // and asks again at once, so the message is still read once a refresh.
  if (systemMessage_.Asking()) {
    const std::optional<SystemMessageAnswer> answer = systemMessage_.Take();
    if (!answer) return;
    UpdateSystemMessageBox(kText, kTitle, kBoxType, &answer->read);
    systemMessage_.Answered(answer->fromPanel);
  }
  systemMessage_.Ask([](SystemMessageAnswer& a) {
    a.read.boxType = kBoxType;
    a.read.result = ReadSystemMessage(a.read.text, sizeof a.read.text, a.read.title, sizeof a.read.title,
                                      &a.read.boxType);
    a.fromPanel = PanelAnsweredLast();
  });
}

void CDesktop::FollowScreenRecords() {
  std::vector<ScreenRecordView> records;
  {
    ReplyBuffer buffer;
    const int n = GetScreenRecords(buffer.Out());
    if (n <= 0 || !buffer) return;
    // The driver's own records of the last poll, n of them end to end as it
    // wrote them: read in one pass, each of its fixed size.
    platform::ByteReader in(buffer.get(), static_cast<size_t>(n) * kScreenRecordSize);
    for (int i = 0; i < n; ++i) records.push_back(DecodeRecord(in));
  }

  for (size_t i = 0; i < records.size(); ++i) {
    const ScreenRecordView& r = records[i];
    bool matched = false;
    std::vector<CHmiView*> topFirst(children_.rbegin(), children_.rend());
    for (CHmiView* child : topFirst) {
      if (!IsType(child, kSubWinType)) continue;
      auto* window = static_cast<CDesktopWindow*>(child);
      if (!window->GetScreen() || window->GetScreen()->GetId() != r.screen) continue;
      matched = true;
      ApplyRecord(window, r);
      if (i >= 1 && children_.size() >= i) Raise(window);
    }
    if (matched) continue;
    const ShowScreenResult shown = ShowScreen(r.screen);
    if (shown.kind == ShowScreenResult::kNewWindow) ApplyRecord(static_cast<CDesktopWindow*>(shown.view), r);
  }

  std::vector<CHmiView*> closing;
  for (CHmiView* child : children_) {
    if (!IsType(child, kSubWinType)) continue;
    CScreen* screen = static_cast<CDesktopWindow*>(child)->GetScreen();
    const uint16_t number = screen ? screen->GetId() : 0;
    const bool listed = screen && std::any_of(records.begin(), records.end(),
                                              [number](const ScreenRecordView& r) { return r.screen == number; });
    if (!listed) closing.push_back(child);
  }
  for (CHmiView* window : closing) {
    if (CScreen* screen = static_cast<CDesktopWindow*>(window)->GetScreen()) {
      screen->SetOwner(nullptr);
      LeaveScreen(*screen);
    }
    RemoveChild(window);
    delete window;
  }
}

void CDesktop::CloseSystemWindow() {
  if (!openSystemWindow_) return;
  RemoveChild(openSystemWindow_);
  delete openSystemWindow_;
  openSystemWindow_ = nullptr;
  g_SysWinOpen = 0;
}

void CDesktop::FollowSystemWindowFlags() {
  const WindowFlags flags = ReadWindowFlags();
  if (openSystemWindow_ && !FlagOfWindow(openSystemWindow_, flags)) CloseSystemWindow();
  if (!flags.Any()) {
    CloseSystemWindow();
    // A flag that opened no window (the audio window off CE panels, a class
    // not built) held the pen off the screens only while it lasted.
    if (windowlessFlag_) g_SysWinOpen = 0;
    windowlessFlag_ = false;
    return;
  }
  if (!openSystemWindow_) {
    OpenSystemWindow();
    g_SysWinOpen = 1;
    windowlessFlag_ = openSystemWindow_ == nullptr;
  } else if (!g_SysWinDragging && !(IsSeriesCE() && flags.login)) {
    const RECT& r = openSystemWindow_->GetRect();
    openSystemWindow_->Move(PanelCoordinate(PanelStatus.windowX.load()), PanelCoordinate(PanelStatus.windowY.load()),
                            r.right - r.left + 1, r.bottom - r.top + 1);
  }
}

void CDesktop::OpenSystemWindow() {
  platform::ScopedLock hold(lock_);
  if (openSystemWindow_) return;
  const WindowFlags flags = ReadWindowFlags();
  const bool ce = IsSeriesCE() != 0;
  const char* name = nullptr;
  if (flags.login)
    name = ce ? "CPwdKeypadWinCE" : "CPwdKeypadWin";
  else if (flags.dateTime)
    name = ce ? "CDateTimeWinCE" : "CDateTimeWin";
  else if (flags.lcd)
    name = ce ? "CLcdParamWinCE" : "CLcdParamWin";
  else if (flags.audio)
    name = ce ? "CAudioParamWinCE" : nullptr;
  else if (flags.calibration)
    name = "CCalibrateKeypad";
  if (!name) return;
  // The calibration keypad covers the panel.
  const WindowSize size =
      std::strcmp(name, "CCalibrateKeypad") == 0 ? WindowSize{g_PanelWidth, g_PanelHeight} : SystemWindowSize(name);
  const int x = PanelCoordinate(PanelStatus.windowX.load()), y = PanelCoordinate(PanelStatus.windowY.load());
  const RECT rect{x, y, x + size.width - 1, y + size.height - 1};
  if (CDesktopWindow* window = CreateSystemWindow(name, rect, this)) {
    AddChild(window);
    openSystemWindow_ = window;
  }
}

platform::ReadResult CDesktop::FollowVisibility() {
  platform::ReadResult read = platform::ReadResult::Valid();
  if (visibility_.Asking()) {
    // Asked for before a screen shown since, whose frames wait for its
    // visibility: that screen asks now, ahead of its elements' requests,
    // and this answer is not taken.
    const bool passed = awaitedVisit_ != 0 && visibilityAskedAtVisit_ < awaitedVisit_;
    const std::optional<std::vector<uint8_t>> reply = visibility_.Take();
    // Still on its way: the flags stay, and nothing more is asked.
    if (!reply && !passed) return read;
    visibility_.Drop();
    const bool taken = reply && !passed;
    if (taken && !reply->empty()) read = ApplyVisibility(reply->data(), reply->size());
    // Asked for once every screen shown was: whatever it held (or none came
    // in time), the screens show as it left them.
    if (taken && awaitedVisit_ != 0 && visibilityAskedAtVisit_ >= awaitedVisit_) {
      awaitedVisit_ = 0;
      visibilityCame_ = true;
    }
  }
  // Asked for in the refresh's order of requests, before the elements'; it
  // waits for the panel on the requests' own thread, outside the view lock.
  visibilityAskedAtVisit_ = visits_;
  visibility_.Ask([](std::vector<uint8_t>& reply) {
    ReplyBuffer buffer;
    const int m = ReadElementVisibility(buffer.Out());
    if (m > 0 && buffer) reply.assign(buffer.get(), buffer.get() + m);
  });
  return read;
}

platform::ReadResult CDesktop::ApplyVisibility(const uint8_t* buffer, size_t length) {
  platform::ByteReader in(buffer, length);
  bool first = true;
  uint32_t applied = 0;
  // Each record: screen, count v, then v + 1 flags; one that runs past the
  // reply ends the walk, and the records before it stay applied.
  while (!in.AtEnd()) {
    if (in.remaining() < 4) return platform::ReadResult::PastEnd(applied);
    const uint16_t number = in.U16LE();
    const size_t flagCount = static_cast<size_t>(in.U16LE()) + 1;
    if (in.remaining() < flagCount) return platform::ReadResult::PastEnd(applied);
    const uint8_t* flags = buffer + in.position();
    in.Skip(flagCount);
    CScreen* target = nullptr;
    if (first) {
      if (currentScreen_->GetId() == number) target = currentScreen_;
    } else {
      for (CScreen* screen : screens_) {
        if (screen != currentScreen_ && screen->GetOwner() && screen->GetId() == number) {
          target = screen;
          break;
        }
      }
    }
    first = false;
    if (target) {
      target->SetHiddenFlags(flags, flagCount);
      ++applied;
    }
  }
  return platform::ReadResult::Valid(applied);
}

void CDesktop::OrderChildren() {
  std::list<CHmiView*> ordered;
  for (CHmiView* c : children_)
    if (IsType(c, kSubWinType)) ordered.push_back(c);
  for (CHmiView* c : children_)
    if (!IsType(c, kSubWinType) && !IsType(c, kSysMsgBoxType)) ordered.push_back(c);
  for (CHmiView* c : children_)
    if (IsType(c, kSysMsgBoxType)) ordered.push_back(c);
  children_.swap(ordered);
}

// ---- painting ----

void CDesktop::Paint(GfxContext* context) {
  platform::ScopedLock hold(lock_);
  if (currentScreen_) currentScreen_->Draw(context);
  std::vector<CHmiView*> bottomFirst(children_.begin(), children_.end());
  for (CHmiView* child : bottomFirst) {
    if (child->IsAlive())
      child->Paint(context);
    else
      DebugPrint("Window IS DISAPPEAR ... DRAW\n");
  }
  if (!g_SysWinOpen) PaintPanelMessage(context);
}

void CDesktop::PaintPanelMessage(GfxContext* context) {
  int32_t block[kSystemMessageWords];
  for (size_t i = 0; i < kSystemMessageWords; ++i) block[i] = PanelStatus.message[i].load();
  if (block[0] == 0) return;
  const BoxSize size = MessageBoxSize();
  const int left = (g_PanelWidth - size.width) >> 1;
  const int top = (g_PanelHeight - size.height) >> 1;
  const RECT rect{left, top, left + size.width, top + size.height};
  std::unique_ptr<CDesktopWindow> box(CreateSystemWindow("CHmiMsgBox", rect, this));
  if (box) {
    box->SetTitleColor(static_cast<uint32_t>(g_GfxDarkBlueColour));
    box->SetPanelMessage(block);
    box->Paint(context);
  }
}

namespace {

// The link's answer for a frame rendered now, which shows the newest poll
// at best: only the reconnect box is drawn into frames, and it does not
// depend on what the frame shows.
OverlayChoice LinkOverlayNow() {
  return g_SessionLink.Overlay(platform::TimeoutTickCount(), g_SessionLink.NewestPoll());
}

}  // namespace

bool CDesktop::ScreenAlone(const OverlayChoice& link) const {
  return currentScreen_ != nullptr && children_.empty() && !PanelStatus.screenSaver.load() &&
         PanelStatus.message[0].load() == 0 && link.overlay != LinkOverlay::kReconnectBox &&
         g_ScreenLocked.load() != 1 && g_RemoteLock.load() != 1 && g_PanelBusy.load() != 1;
}

bool CDesktop::FrameShowsScreenAlone() {
  platform::ScopedLock hold(lock_);
  return ScreenAlone(LinkOverlayNow()) && currentScreen_ == aloneInFrame_;
}

void CDesktop::DirtyUnknownChanges() {
  platform::ScopedLock hold(lock_);
  for (CScreen* screen : screens_)
    if (screen == currentScreen_ || screen->GetOwner() != nullptr) screen->DirtyUnknownChanges();
}

bool CDesktop::ShowsAlarms() {
  platform::ScopedLock hold(lock_);
  for (CScreen* screen : screens_)
    if ((screen == currentScreen_ || screen->GetOwner() != nullptr) && screen->ShowsAlarms()) return true;
  return false;
}

bool CDesktop::HasDirtyElements() {
  platform::ScopedLock hold(lock_);
  return currentScreen_ != nullptr && currentScreen_->HasDirtyElements();
}

bool CDesktop::HasDirtyWindowElements() {
  platform::ScopedLock hold(lock_);
  for (CScreen* screen : screens_)
    if (screen != currentScreen_ && screen->GetOwner() != nullptr && screen->HasDirtyElements()) return true;
  return false;
}

bool CDesktop::RenderChanged(std::vector<RECT>* drawn) {
  platform::ScopedLock hold(lock_);
  drawn->clear();
  CEmuPainter* painter = GfxGetPainter();
  if (painter == nullptr || !ScreenAlone(LinkOverlayNow()) || currentScreen_ != aloneInFrame_) return false;
  GfxDeviceContext* back = painter->GetBackBufferDC();
  const POINT origin = back->Origin();
  ScreenPixels target;
  target.pixels = back->Pixels();
  target.stride = back->Width();
  target.x0 = std::max(0, static_cast<int>(origin.x));
  target.y0 = std::max(0, static_cast<int>(origin.y));
  target.width = std::min<int>(rect_.right - rect_.left + 1, back->Width() - target.x0);
  target.height = std::min<int>(rect_.bottom - rect_.top + 1, back->Height() - target.y0);
  GfxScopedContext frame(rect_.right - rect_.left + 1, rect_.bottom - rect_.top + 1, this);
  GfxContext* context = frame.get();
  if (!context) return false;
  return currentScreen_->DrawDirty(context, target, drawn);
}

void CDesktop::RenderFrame() {
  platform::ScopedLock hold(lock_);
  const int width = rect_.right - rect_.left + 1;
  const int height = rect_.bottom - rect_.top + 1;
  aloneInFrame_ = nullptr;
  boxInFrame_ = false;
  GfxScopedContext frame(width, height, this);
  GfxContext* context = frame.get();
  if (!context) return;
  // One answer for the whole frame.
  const OverlayChoice overlay = LinkOverlayNow();
  if (ScreenAlone(overlay)) aloneInFrame_ = currentScreen_;
  if (!PanelStatus.screenSaver.load()) {
    Paint(context);
    DrawAlarmMarquee(context);
  } else if (g_ScreenSaver) {
    g_ScreenSaver->Draw(context);
  } else {
    GfxClearContext(context, g_GfxBlackColour);
  }
  if (overlay.overlay == LinkOverlay::kReconnectBox) {
    DrawReconnectOverlay(context, overlay);
    boxInFrame_ = true;
  }
  else if (g_ScreenLocked.load() == 1 || g_RemoteLock.load() == 1)
    DrawLockedOverlay(context);
  else if (g_PanelBusy.load() == 1)
    DrawBusyOverlay(context);
}

RECT ReconnectBoxRect() {
  const int left = (g_PanelWidth - 300) >> 1;
  const int top = (g_PanelHeight - 100) >> 1;
  return {left, top, left + 300, top + 100};
}

void DrawReconnectBox(GfxContext* context, const RECT& box, const char* text) {
  GfxFillRect(context, box.left, box.top, box.right, box.bottom, g_GfxRedColour);
  GfxDrawTextBox(context, box.left, box.top, box.right, box.bottom, 2, g_GfxWhiteColour, 0x22, 1, 0, text, 0, 0);
  GfxDrawFrame3D(context, box.left, box.top, box.right, box.bottom, 5);
}

void CDesktop::DrawReconnectOverlay(GfxContext* context, const OverlayChoice& choice) {
  const uint32_t now = GfxGetTickCount();
  if (!g_dots.started) {
    g_dots.started = true;
    g_dots.stepTime = now;
  }
  if (now - g_dots.stepTime > 1000) {
    g_dots.stepTime = now;
    g_dots.count = (g_dots.count + 1) % 5;
  }
  char text[160];
  ReconnectBoxText(choice, text, sizeof text);
  std::strncat(text, "....", static_cast<size_t>(g_dots.count));
  DrawReconnectBox(context, ReconnectBoxRect(), text);
}

void CDesktop::DrawLockedOverlay(GfxContext* context) {
  GfxDrawTextBox(context, rect_.left, rect_.top, rect_.right, rect_.bottom, 2, g_GfxRedColour, 0x44, 1, 1,
                 "Vistell could not be operated", 0, 0);
}

void CDesktop::DrawBusyOverlay(GfxContext* context) {
  const RECT box = ReconnectBoxRect();
  GfxScopedContext scoped(301, 101);
  GfxContext* off = scoped.get();
  if (!off) return;
  GfxSetPenColour(off, g_GfxWhiteColour);
  GfxSetFillColour(off, g_GfxDarkBlueColour);
  GfxSetLineWidth(off, 2);
  GfxDrawFrameRect(off, 0, 0, 300, 100, 10);
  GfxDrawTextBox(off, 0, 0, 300, 100, 3, g_GfxYellowColour, 0x22, 1, 0,
                 "Another one is using HMI. | You could not operate it now. | Please waiting a moment.", 0, 0);
  GfxCopyContextRegion(context, off, 0, 0, 300, 100, box.left, box.top);
}

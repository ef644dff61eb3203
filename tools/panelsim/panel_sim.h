// panelsim: the HMI panel in its place. It answers the panel protocol on its
// own protocol server: login, project and picture-bank upload, the poll from
// its own register memory, pen events and every other request, records each
// request it receives, and can be told to misbehave in the ways a real
// network and panel do.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "tools/panelsim/panel_log.h"
#include "tools/panelsim/panel_sim_strips.h"
#include "tools/panelsim/project_panel.h"
#include "tools/panelsim/sim_codec.h"
#include "vistell/syswin/keypad_window.h"
#include "vistell/link/rpc_server.h"

namespace panelsim {

// One item the panel lists in a screen's poll record, in element order.
struct SimItem {
  std::array<uint8_t, 20> address{};
  uint8_t memLen = 3;
  uint16_t count = 1;
};

struct SimScreen {
  uint16_t number = 1;
  uint8_t flags = 0;
  std::array<int32_t, 4> rect{0, 0, 0, 0};
  std::vector<SimItem> items;
};

// The panel's own keypad windows, which its switch or an input opens.
enum class SimKeypad { kNone, kNumeric, kHex, kBinary, kAscii, kPassword, kPasswordTable };
// "numeric", "hex", "binary", "ascii", "password", "table"; kNone for others.
SimKeypad SimKeypadByName(const std::string& name);
// The keypad an input (or a key that opens one) opens: a text input the
// ASCII keypad, a number the keypad of its write format.
SimKeypad InputKeypad(const PanelElement& e);

// The register value of a number typed on the keypad of that kind for the
// input, written to its item; false when the panel refuses the entry: no
// number, outside the limits the project gives the input (those its
// keypad's Max/Min line shows) or more than its register holds.
bool KeypadEntryValue(const std::string& text, SimKeypad kind, const PanelElement& input, const PanelItem& item,
                      uint32_t* raw);

// The panel's own settings windows, which its system menu opens.
enum class SimSettingsWindow { kNone, kDateTime, kLcd, kAudio, kCalibration };
// "datetime", "lcd", "audio", "calibration"; kNone for others.
SimSettingsWindow SimSettingsWindowByName(const std::string& name);
// What the settings windows show and set.
struct SimSettings {
  int64_t clockOffset = 0;  // seconds the panel's clock runs ahead of the PC's
  std::array<int, 6> editing{};  // year, month, day, hour, minute, second in the window
  uint8_t field = 0;             // the selected one
  // Off the mirror's starting 50 %, so a mirror that shows them has read them.
  uint8_t contrast = 74, brightness = 60;
  uint8_t volume = 30, buzzer = 70, indicator1 = 1, indicator2 = 0;
  uint32_t calibrationStep = 0;
};

// The panel's clock: the PC's local time moved by the offset Save set.
std::tm PanelClock(int64_t offset);

// The head of the screen-data reply.
struct SimHead {
  uint8_t level = 0;
  uint8_t language = 0;
  std::array<int32_t, 5> message{};
  uint16_t focus1Screen = 0;
  uint32_t focus1Element = 0;
  uint16_t focus2Screen = 0;
  uint32_t focus2Element = 0;
  int32_t windowX = 0;
  int32_t windowY = 0;
  uint8_t windowFlags = 0;
  uint8_t keypadPage = 0;
};

// A fixed answer for one command, replacing the built-in one.
struct CannedReply {
  uint32_t status = 0;
  uint32_t arg1 = 0;
  uint32_t arg2 = 0;
  std::vector<uint8_t> payload;
  // How many replies it answers before the built-in answer returns; -1: all.
  int times = -1;
};

struct RecordedRequest {
  int32_t connection = 0;
  RpcPacketHeader header;
  std::vector<uint8_t> payload;
};

enum class Fault {
  kNone,
  kLateReply,       // the reply comes delayMs late
  kStaleReply,      // an answer to the previous sequence (with payload) goes first
  kForeignReply,    // an answer to another command (with payload) goes first
  kBadMagic,        // the reply header lacks "QMXN"
  kCutHeader,       // 12 bytes of the header, then nothing (or the close)
  kCutPayload,      // the header and half the payload, then nothing (or the close)
  kDropConnection,  // the connection is closed instead of answered
  kRefuseLogin,     // every login is refused
  kBusyPenDown,     // pen downs are answered with status 2
  kStopAnswering,   // requests are read but never answered; the connection stays open (a hung panel)
};

struct PanelSimConfig {
  std::string password;
  std::vector<uint8_t> project;  // the ".cin" file as stored (gzip)
  std::vector<uint8_t> bank;     // the ".IMG" picture bank, may be empty
  uint32_t panelInfo = 1;
  uint32_t firmware = 0x30068;
  uint32_t modelOverride = 0;  // 0: the model code from the project header
  // Keep every request for Requests(), Commands() and CountOf(). A panel
  // that serves for hours (the command) records nothing: the list only grows.
  bool recordRequests = true;
  // What reads the request heads and writes the answers (heads, scrambled
  // payloads, the model code from the project's header): the viewer's own
  // code, or the independent codec, which learnt the wire apart from it.
  Codec codec = Codec::kViewer;
};

class PanelSim : public CRPCServer {
 public:
  explicit PanelSim(PanelSimConfig config);
  ~PanelSim() override;

  // Listens on address and port (0: an ephemeral one); true when running.
  bool Listen(uint16_t port = 0, const char* address = "127.0.0.1");
  uint16_t Port() const;
  uint32_t ModelCode() const;

  // Takes the screens and elements from the served project (the poll then
  // lists the items of its elements, the default screen is shown, and pen
  // events act on the elements as below). False with a message when the
  // project cannot be read.
  //
  // What a touched element does, as this panel runs it:
  //   button (type 1)    subtype 1 toggles its bit, 2 sets it, 3 resets it,
  //                      4 holds it on while pressed, 5 writes "MaxValue"
  //                      (default 1) to its word, 6 opens the keypad (the
  //                      input focus names it), 7 shows "GoToScreen";
  //   function key (12)  subtype 1 shows "GoToScreen" (a sub-screen opens
  //                      over the main screen), 2 and 3 open the password
  //                      table and keypad with the focus on the key;
  //   inputs (6)         open the numeric, hexadecimal, binary or (text)
  //                      ASCII keypad with the focus on the input (with
  //                      "Active" not 0 no window: the entry is on screen);
  //   keypad key (15)    types its "ASCIIValue" into the entry in progress
  //                      (13 is Enter, 8 deletes);
  //   bezel key n        the aux key with KeyID n opens its keypad;
  //   alarm display (11) see AlarmDisplays.
  // An element whose "Level" is above the operator's does none of it: with
  // "LevelPrompt" the panel opens its password keypad (a CE panel its
  // login) instead, and nothing else happens until a log-in at that level.
  // The panel starts at the project's "StartLevel".
  // An open sub-screen window takes every touch on it, whatever screen the
  // touch names: its client area's go to its elements, its title bar keeps
  // them (the bar's right-hand end closes the window).
  // The value goes to the write item, or the read item when there is none.
  bool UseProject(std::string* error);
  const PanelProject& Project() const { return project_; }
  // Every periodMs the items of the display elements (every element but
  // buttons, keys, inputs and lamps) count up, so a demo shows live values.
  //
  // The project's alarms follow the alarm words of the register memory
  // (see PanelLog); the animation raises and clears them one after another
  // and samples the history buffers at every step (every SampleCycle-th).
  void StartAnimation(uint32_t periodMs);
  // One sample of every history buffer now, as a step of the animation takes.
  void SampleHistory();
  void StopAnimation();

  // Screens, open windows and register memory.
  void SetScreens(std::vector<SimScreen> screens);
  // The screens listed by the poll, in reply order (the first is the main screen).
  void SetOpenScreens(std::vector<uint16_t> numbers);
  std::vector<uint16_t> OpenScreens() const;
  // The operator's level the poll reports.
  uint8_t Level() const;
  void SetHead(const SimHead& head);
  // Values of the item at address; one entry per value (low bytes are kept).
  void SetValues(const std::array<uint8_t, 20>& address, std::vector<uint32_t> values);
  std::vector<uint32_t> Values(const std::array<uint8_t, 20>& address) const;
  void SetRemoteLock(uint8_t lock);
  void SetLoginItems(std::vector<uint8_t> payload);
  void SetReply(uint32_t command, CannedReply reply);
  void ClearReply(uint32_t command);
  // Called for every pen event (24, 25, 26) after it was recorded.
  void SetPenHandler(std::function<void(PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y)> handler);
  // Called for every request once it is answered, before the next request of
  // its connection is read. Both setters return once no call of a handler
  // runs any longer (but on a handler's own thread), so what an earlier
  // handler used may go then.
  void SetAnswerHandler(std::function<void(PanelSim&, const RpcPacketHeader& request)> handler);

  // Faults: armed for `times` replies (-1: until cleared) to `command` (0: any).
  void SetFault(Fault fault, uint32_t command = 0, int times = 1, uint32_t delayMs = 300, bool thenClose = false);
  void ClearFault();
  // The project served to connections that log in from now on.
  void ChangeProjectOnNextLogin(std::vector<uint8_t> project, std::vector<uint8_t> bank);

  std::vector<RecordedRequest> Requests() const;
  std::vector<uint32_t> Commands() const;
  size_t CountOf(uint32_t command) const;
  void ClearRequests();
  int LoginCount() const { return logins_.load(); }

  void OnEvent(int event, int32_t id) override;

  // Opens one of the panel's keypads as a panel does: the password keypad
  // through its window flag, the others through the input focus on the
  // first input of a shown screen that opens that kind (or on none); the
  // password table by itself. Touches on
  // its keys type, clear and delete; its Enter writes the number typed into
  // the input's register (the password keypad logs in at the level whose
  // password was typed, the table stores the text for the chosen level).
  // Enter refuses, leaving the keypad open and the register as it was, a
  // number outside the limits the project gives the input (its keypad's
  // Max/Min line) or beyond its register, and a text longer than the input.
  void OpenKeypad(SimKeypad kind);
  SimKeypad OpenKeypadKind() const;
  std::string KeypadText() const;
  // Opens one of the panel's settings windows through its window flag (CE
  // series only have the audio window). The date window's arrows move the
  // selection, plus and minus change the value, Save sets the clock and
  // Quit leaves; a touch on a slider sets its value; each calibration
  // target touched moves to the next, and the third closes the window. The
  // close button closes each window.
  void OpenSettingsWindow(SimSettingsWindow kind);
  SimSettingsWindow OpenSettingsWindowKind() const;
  SimSettings Settings() const;
  // Sets the panel's clock `seconds` ahead of the PC's, as the date window's Save does.
  void SetClockOffset(int64_t seconds);
  // Shows a CE panel's login: the account window, the level list and, while
  // a field is typed, the on-screen keyboard, as login items (request 84).
  // A touch on a level selects it, on the account or password field opens
  // the keyboard for it, on a key types; OK with the chosen level's password
  // logs in at that level, closes the login and shows the project's next
  // screen. The controls lie where the mirror draws them.
  void OpenCeLogin();
  bool CeLoginOpen() const;
  // On CE models the password table (its function key, or --keypad table)
  // is the panel's user administration: the accounts of each level (request
  // 83), the head bytes of its login items (page, selected row and cell) and
  // its edit block (request 88). A touch on the level box opens the level
  // list that picks the page; on a row selects it (a cell: the account or
  // password cell), on the selected row again edits it; Add edits a new
  // entry and Del deletes the selected row. The entry is edited in the
  // account window with the on-screen keyboard, as the login is; OK stores
  // it. The close button closes the table.
  bool CeTableOpen() const;
  // The accounts of a level: (account, password) of each row in use.
  std::vector<std::pair<std::string, std::string>> CeAccounts(int level) const;
  // Puts an account in a row (0 to 7) of a level (0 to 7); others ignored.
  void SetCeAccount(int level, int row, const std::string& account, const std::string& password);
  // Where the open table stands: the page, the selected row (1 to 8, 0 none)
  // and cell, and which of its editing windows are open.
  struct CeTableView {
    uint8_t page = 0, row = 0, cell = 0;
    bool levels = false;
    int editing = 0, typing = 0;
  };
  CeTableView CeTableState() const;

  // The poll reply for the current screens and register memory.
  std::vector<uint8_t> BuildScreenData() const;

 private:
  struct Answer {
    uint32_t status = 0;
    uint32_t arg1 = 0;
    uint32_t arg2 = 0;
    std::vector<uint8_t> payload;
    bool close = false;  // close the connection after the reply
  };
  struct ConnectionState {
    bool loggedIn = false;
  };

  Answer Respond(int32_t connection, const RpcPacketHeader& header, const std::vector<uint8_t>& payload);
  Answer RespondLogin(int32_t connection, const std::vector<uint8_t>& payload);
  Answer RespondPiece(const std::vector<uint8_t>& source, uint32_t offset, uint32_t size) const;
  void WriteItem(const std::vector<uint8_t>& payload);
  // Takes one firing of the armed fault when it applies to this reply. A
  // refused login is decided while the login is answered (atLogin), every
  // other fault as the reply goes out, so each firing is counted once.
  bool TakeFault(uint32_t command, bool atLogin, Fault* fault, uint32_t* delayMs, bool* thenClose);
  void WaitLate(uint32_t delayMs);
  void SendAnswer(CRpcClient* connection, RpcPacketHeader header, const Answer& answer);
  // One request through the independent codec, as ReceivePacket reads it
  // through the viewer's: the payload length, or -1 when no whole request
  // came (a connection whose stream is out of step is closed).
  int ReceiveRequest(CRpcClient* connection, RpcPacketHeader* header, std::vector<uint8_t>* payload);
  // The project's reaction to a pen event; mutex_ held.
  void ActOnPenLocked(uint32_t command, uint32_t screen, int32_t x, int32_t y) REQUIRES(mutex_);
  bool FindTouchedScreenLocked(uint16_t* screen, int32_t* x, int32_t* y) REQUIRES(mutex_);
  void WriteFirstValueLocked(const PanelItem& item, uint32_t value) REQUIRES(mutex_);
  uint32_t FirstValueLocked(const PanelItem& item) const REQUIRES(mutex_);
  // A value the user wrote (by a touch, a keypad, a slider or the viewer's
  // write) stays as written for a while: the animation leaves it alone.
  void HoldLocked(const std::array<uint8_t, 20>& address) REQUIRES(mutex_);
  bool HeldLocked(const std::array<uint8_t, 20>& address, uint32_t now) const REQUIRES(mutex_);
  // A slider under the pen here takes the value of that place on its bar.
  void DragSliderLocked(const PanelElement& slider, int32_t x, int32_t y) REQUIRES(mutex_);
  void ShowScreenLocked(uint16_t number) REQUIRES(mutex_);
  // A touch needs a higher level: the panel asks for a password.
  void AskForLevelLocked() REQUIRES(mutex_);
  // A bezel key: the aux key of the shown screen with that KeyID opens its
  // keypad (focus: screen 0, the key) or the password table.
  void PressAuxKeyLocked(uint32_t key) REQUIRES(mutex_);
  void SampleHistoryLocked() REQUIRES(mutex_);
  void Animate();
  // How far the animated curves and history have moved: steps of the
  // animation period since the clock began, 0 while nothing animates.
  uint32_t CurvePhase() const;
  // The panel's own picture of a rectangle (requests 32 and 58): its alarm
  // displays where they are, else stripes that wander with time.
  std::vector<uint8_t> RenderedLocked(int x0, int y0, int x1, int y1) REQUIRES(mutex_);
  // The panel-rendered curve (type 8, subtype 3) with that number and id.
  const PanelElement* CurveElementLocked(uint16_t screen, uint32_t id) const REQUIRES(mutex_);
  void OpenKeypadLocked(SimKeypad kind, const PanelElement* input) REQUIRES(mutex_);
  void CloseKeypadLocked() REQUIRES(mutex_);
  // True when the keypad took the pen event.
  bool ActOnKeypadLocked(uint32_t command, int32_t x, int32_t y) REQUIRES(mutex_);
  void PressKeypadKeyLocked(const std::string& caption) REQUIRES(mutex_);
  void CommitKeypadLocked() REQUIRES(mutex_);
  void CloseSettingsWindowLocked() REQUIRES(mutex_);
  // leadsIn: a log-in goes on to the project's second screen.
  void OpenCeLoginLocked(bool leadsIn) REQUIRES(mutex_);
  void PublishCeLoginLocked() REQUIRES(mutex_);
  // True when the login took the pen event.
  bool ActOnCeLoginLocked(uint32_t command, int32_t x, int32_t y) REQUIRES(mutex_);
  void OpenCeTableLocked() REQUIRES(mutex_);
  void CloseCeTableLocked() REQUIRES(mutex_);
  void PublishCeTableLocked() REQUIRES(mutex_);
  // True when the password table took the pen event.
  bool ActOnCeTableLocked(uint32_t command, int32_t x, int32_t y) REQUIRES(mutex_);
  // Replies of the password table's reads; false for other commands.
  bool AnswerCeTableLocked(uint32_t command, Answer* answer) const REQUIRES(mutex_);
  // True when the settings window took the pen event.
  bool ActOnSettingsWindowLocked(uint32_t command, int32_t x, int32_t y) REQUIRES(mutex_);
  void ActOnDateTimeLocked(int key) REQUIRES(mutex_);
  // Replies of the settings windows' reads; false for other commands.
  bool AnswerSettingsLocked(uint32_t command, Answer* answer) const REQUIRES(mutex_);

  mutable platform::Mutex mutex_;
  PanelSimConfig config_;
  std::vector<uint8_t> pendingProject_ GUARDED_BY(mutex_), pendingBank_ GUARDED_BY(mutex_);
  bool projectPending_ GUARDED_BY(mutex_) = false;
  uint32_t modelCode_ GUARDED_BY(mutex_) = 0;
  std::vector<SimScreen> screens_ GUARDED_BY(mutex_);
  std::vector<uint16_t> open_ GUARDED_BY(mutex_);
  SimHead head_ GUARDED_BY(mutex_);
  std::map<std::array<uint8_t, 20>, std::vector<uint32_t>> registers_ GUARDED_BY(mutex_);
  uint8_t remoteLock_ GUARDED_BY(mutex_) = 0;
  std::vector<uint8_t> loginItems_ GUARDED_BY(mutex_);
  std::map<uint32_t, CannedReply> canned_ GUARDED_BY(mutex_);
  // Read under mutex_ by the handler runner, which takes them by reference.
  std::function<void(PanelSim&, uint32_t, uint32_t, int32_t, int32_t)> penHandler_;
  std::function<void(PanelSim&, const RpcPacketHeader&)> answerHandler_;
  // Handler calls running now (under mutex_), and their end.
  int handlerCalls_ GUARDED_BY(mutex_) = 0;
  platform::CondVar handlersEnded_;
  void WaitForHandlerCalls(platform::UniqueLock& hold);
  Fault fault_ GUARDED_BY(mutex_) = Fault::kNone;
  uint32_t faultCommand_ GUARDED_BY(mutex_) = 0;
  int faultTimes_ GUARDED_BY(mutex_) = 0;
  uint32_t faultDelayMs_ GUARDED_BY(mutex_) = 0;
  bool faultThenClose_ GUARDED_BY(mutex_) = false;
  std::map<int32_t, ConnectionState> connectionStates_ GUARDED_BY(mutex_);
  std::vector<RecordedRequest> requests_;
  std::atomic<int> logins_{0};
  PanelProject project_;
  PanelLog log_;
  AlarmDisplays alarmDisplays_;
  uint32_t sampleStep_ = 0;
  bool projectActions_ = false;
  // The element a pen down landed on, for the release of a held button.
  const PanelElement* pressed_ = nullptr;
  // The slider the pen drags, and where its screen lies on the panel (a
  // sub-screen window's client area): a pen point less this is its own.
  const PanelElement* dragged_ = nullptr;
  int32_t dragDx_ = 0, dragDy_ = 0;
  // Until when (the tick count) each held value is left alone.
  std::map<std::array<uint8_t, 20>, uint32_t> heldUntil_;
  std::thread animator_;
  std::atomic<bool> animating_{false};
  uint32_t animatePeriodMs_ = 500;
  struct Keypad {
    SimKeypad kind = SimKeypad::kNone;
    std::unique_ptr<CKeypadWin> window;  // the keys' places, as the mirror has them
    std::string text;
    int selected = 0;
    const PanelElement* input = nullptr;
  } keypad_;
  struct SettingsWindow {
    SimSettingsWindow kind = SimSettingsWindow::kNone;
    std::unique_ptr<CHmiWindow> window;  // the controls' places, as the mirror has them
  } settingsWindow_;
  SimSettings settings_;
  struct CeLogin {
    bool open = false;
    int level = 0;
    std::string account, password;
    int editing = 0;  // 0 none, 1 the account, 2 the password
    std::string line;
    bool leadsIn = false;
  } ceLogin_;
  std::array<std::string, 8> passwords_{"1111", "2222", "3333", "4444", "5555", "6666", "7777", "8888"};
  struct CeAccount {
    std::string account, password;
  };
  struct CeTable {
    bool open = false;
    uint8_t page = 0, row = 0, cell = 0;  // the login items' head bytes
    bool levels = false;                  // the level list picks the page
    int editing = 0;                      // 0 none, 1 a new entry, 2 the selected row
    CeAccount entry;                      // in the account window
    int typing = 0;                       // 0 none, 1 the account, 2 the password
    std::string line;
  } ceTable_;
  // A few accounts on the first levels, one too long for its cell.
  static std::array<std::array<CeAccount, 8>, 8> StartingCeAccounts();
  std::array<std::array<CeAccount, 8>, 8> ceAccounts_ = StartingCeAccounts();
};

// The model code in the header of a gzip project file (0 when unreadable).
uint32_t ReadProjectModelCode(const std::vector<uint8_t>& project);

// A pen or answer handler for the scope this lives in (a test's): it is
// cleared, and its last call has ended, before the locals it uses go,
// however the scope is left (a failed assertion returns at once).
template <typename Handler, void (PanelSim::*Set)(Handler)>
class ScopedHandler {
 public:
  ScopedHandler(PanelSim& sim, Handler handler) : sim_(sim) { (sim_.*Set)(std::move(handler)); }
  ~ScopedHandler() { (sim_.*Set)(nullptr); }
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

 private:
  PanelSim& sim_;
};
using ScopedPenHandler = ScopedHandler<std::function<void(PanelSim&, uint32_t, uint32_t, int32_t, int32_t)>,
                                       &PanelSim::SetPenHandler>;
using ScopedAnswerHandler =
    ScopedHandler<std::function<void(PanelSim&, const RpcPacketHeader&)>, &PanelSim::SetAnswerHandler>;

}  // namespace panelsim

// One exchange with a panel: the information query or the firmware update.
// A panel that answers the "$" handshake with "ACK$" speaks the packet
// protocol, a silent one on USB or COM the older command protocol. The
// session runs on two 50 ms timers and a queue of posted events until it
// ends through EndSession; what it shows and asks goes through a host, and
// every timing is a setting.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "reflasher/com_port.h"
#include "reflasher/crc32.h"
#include "reflasher/external_io.h"
#include "reflasher/firmware_package.h"

// What the session shows and asks.
class UpdateSessionHost {
 public:
  virtual ~UpdateSessionHost() = default;
  virtual void SetProgress(int /*percent*/) {}
  // A message box; returns the button (IDOK, IDRETRY, IDCANCEL).
  virtual int ShowMessage(const std::string& text, const std::string& caption, unsigned type) = 0;
  // The password dialog: false when cancelled. whileOpen is to be called
  // about every 500 ms while the dialog is open.
  virtual bool AskPassword(std::string& text, const std::function<void()>& whileOpen) = 0;
  virtual void SetWaitCursor(bool /*on*/) {}
  // The information session's window is shrunk to nothing.
  virtual void HideWindow() {}
  // Runs the host's own pending events while the session waits.
  virtual void ProcessEvents() {}
};

// The panel's USB device and USB disk, behind the system: the real form
// resets the device through usbfs and looks at the volume serials of the
// mounted disks; tests put their own in.
class UsbPlatform {
 public:
  virtual ~UsbPlatform() = default;
  // Resets every attached panel device; false when none is attached.
  virtual bool ResetPanelDevices() = 0;
  // True when a disk with the panel's volume serial number is present.
  virtual bool FindPanelUsbDisk() = 0;
};
UsbPlatform& SystemUsbPlatform();

struct SessionTimings {
  uint32_t tickMs = 50;
  uint16_t countdownTicks = 400;
  uint32_t handshakePauseMs = 500;
  int handshakeRounds = 8;
  uint32_t probePauseMs = 1000;
  uint32_t replyLimitMs = 60000;
  uint32_t infoReplyLimitMs = 1800000;
  uint32_t usbReplyLimitMs = 60000;
  uint32_t comRequestPauseMs = 1000;
  uint32_t comRatePauseMs = 500;
  uint32_t passwordErrorPauseMs = 500;
  uint32_t drainPauseMs = 50;
  uint32_t statusPeriodMs = 500;
  HelperTimings helper;
};

enum SessionMode { kModeUsb = 0, kModeCom = 1, kModeEthernet = 2 };

// How a session really ended. The dialog result is OK for most failures (the
// main dialog goes on to the next panel), so this tells them apart.
enum class SessionOutcome { kRunning, kSucceeded, kFailed, kStopped };

// Messages of the session (caption "Reflasher").
namespace session_text {
constexpr char kCaption[] = "Reflasher";
constexpr char kUsbFailed[] = "Failed to enable USB port";
constexpr char kUsbDiskFailed[] = "Failed to enable USB port(HMI USB Disk)";
constexpr char kEthernetFailed[] = "Ethernet can't be opened !!!";
constexpr char kNoMemory[] = "Failed to allocate memory";
constexpr char kNoResponse[] = "No Response From HMI !";
constexpr char kUsbDisconnect[] = "USB Disconnect !!";
constexpr char kEthernetDisconnect[] = "Ethernet Disconnect !!";
constexpr char kComDisconnect[] = "COM Disconnect !!";
constexpr char kComWriteFailed[] = "Failed to write COM port";
constexpr char kComOpenFailed[] = "Failed to open COM port";
constexpr char kUsbWriteFailed[] = "USB to HMI failed";
constexpr char kInfoNoMemory[] = "Receive HMI, But Allocated Memory Fail !!";
constexpr char kCrcError[] = "Communication fail - CRC Error";
constexpr char kStoppedByPanel[] = "Transmitting data has stopped by HMI";
constexpr char kPasswordError[] = "Password error!";
constexpr char kPasswordErrorRetry[] = "Password error!!";
constexpr char kImageFailed[] = "Open Firmware File Fail !";
constexpr char kComAckFailed[] = "COM Open Fails!";
constexpr char kUsbAckFailed[] = "USB Connect Fails!";
constexpr char kNoPackage[] =
    "Could not find the file \"Firmware.bin\"!\n\nMake sure that it exists in the same directory of "
    "\"reflasher\".";
}  // namespace session_text

// Posted events (the session dialog's messages).
constexpr uint32_t kSendPacketBlock = 0x40A;
constexpr uint32_t kNextStep = 0x40B;
constexpr uint32_t kPasswordErrorEvent = 0x40C;
constexpr uint32_t kSendCommandBlock = 0x40D;

class CUpdateSessionDlg : public CComPortOwner {
 public:
  static constexpr size_t kReceiveBufferSize = 0x400000;
  static constexpr size_t kInfoTextMax = 1 << 20;

  explicit CUpdateSessionDlg(UpdateSessionHost* host);
  ~CUpdateSessionDlg() override;
  CUpdateSessionDlg(const CUpdateSessionDlg&) = delete;
  CUpdateSessionDlg& operator=(const CUpdateSessionDlg&) = delete;

  // Settings, written before Run.
  bool updateFlag = true;
  bool infoOption = false;
  bool visibleFlag = true;
  uint32_t panelAddress = 0;  // IPv4, host byte order
  uint16_t panelPort = 12346;
  bool passwordStepFlag = false;
  bool imageHeaderFlag = false;
  // From the main dialog.
  int mode = kModeEthernet;
  int comPort = 1;
  const CFirmwareTypeArray* firmwareTypes = nullptr;
  std::string programFolder;  // where Firmware.bin lies
  std::string helperPath;     // the USB helper; empty: "Download" beside the program
  UsbPlatform* usb = nullptr;  // null: the system's
  // The DES key the panel deciphers the password with (default: its own).
  std::array<uint8_t, 8> passwordKey = DefaultPasswordKey();
  SessionTimings timings;
  // Whether the serial port gets a monitor thread of its own (the rule), or
  // is served on the session's thread whenever it looks for events.
  bool comMonitorThread = true;
  // Makes the USB or Ethernet transport; null: the mode's own.
  std::function<std::unique_ptr<CExternalIO>()> makeTransport;

  // Runs the session to its end: IDOK (reason 1) or IDCANCEL (reason 2).
  int Run();
  // The Stop button; may be called from any thread.
  void PostStop();
  // The display went away: a session under way ends as on a broken link but
  // shows no box; returns the box's text (empty when the session had ended).
  // Any thread, while the session's own thread does nothing more.
  std::string EndWithoutWindow();

  SessionOutcome Outcome() const { return outcome_; }
  // The first failure message shown; empty when the failure showed none (the
  // panel said "STOP", or a reply did not come in time).
  const std::string& FailureText() const { return failureText_; }
  // Whether the session ended because the panel answered "STOP"; a failure
  // without a text of its own and without this was a reply that never came.
  bool PanelSaidStop() const { return panelSaidStop_; }

  uint32_t CopyInfoText(char* buffer, uint32_t size) const;
  uint8_t GetModelKind() const;

  // CComPortOwner, on the serial monitor thread.
  bool CollectsRawBytes() const override { return protocolFlag_.load(); }
  // Under the port's receive lock, taken through the owner interface, which the analysis cannot follow.
  void StoreReceivedByte(uint8_t byte) override NO_THREAD_SAFETY_ANALYSIS;
  void ParseCommandByte(uint8_t byte, int phase) override;
  void ResendCommandBlock() override { Post(kSendCommandBlock, 0); }
  void LinkLost() override;

  // The model key of an older panel: "%02x" per byte, trailing "0"s removed,
  // one "0" added back when fewer than four characters remain.
  static std::string BytesToHexText(const uint8_t* bytes, size_t count);
  // The first request or the second: "HMI", length, rate, password field,
  // model code, option bytes and CRC; 43 bytes.
  static std::vector<uint8_t> BuildRequestPacket(uint32_t rate, const uint8_t* password9, uint32_t modelCode,
                                                 const uint8_t options[8]);

 private:
  struct Event {
    uint32_t message;
    int64_t param;
    std::string key;  // command protocol over COM: the model key to load
  };
  static constexpr uint32_t kStopEvent = 0x10000;
  static constexpr uint32_t kCloseEvent = 0x10001;
  static constexpr uint32_t kModelKeyEvent = 0x10002;
  static constexpr uint32_t kLinkLostEvent = 0x10003;
  static constexpr uint32_t kReplyEvent = 0x10004;

  // Start-up and link.
  bool OnInitDialog();
  bool ResetUsbDeviceAndStartHelper();
  int Handshake();
  bool ClearUsbData();
  void EndSession(int reason);
  void Succeed();
  void Stopped();
  void Message(const char* text, unsigned type);
  // A failure the session ended with, as its messages tell it.
  void NoteFailure(const char* text);
  // The link broke (peer closed, write failed, line hung up): ends the
  // session with the disconnect message of the mode.
  void LoseLink();
  const char* DisconnectText() const;
  const char* WriteFailedText() const;

  // The event loop and its nested waits.
  void Post(uint32_t message, int64_t param, std::string key = {});
  // Handles one posted event or one due timer tick, waiting up to waitMs for
  // one; false when there was none.
  bool DispatchOne(uint32_t waitMs);
  void Dispatch(const Event& event);
  void SetTimer(int id, uint32_t periodMs);
  void KillTimer(int id);
  void OnTimer(int id);
  bool RunCountdown();
  // The host's events, and the serial port when the session serves it.
  void LookForEvents();
  bool WaitEnded() const { return stop_.load() || ended_; }
  // How long a reply may keep the session waiting.
  uint32_t ReplyLimitMs() const;
  void Sleep(uint32_t ms);

  // Bytes to and from the panel.
  int ReceiveReply(uint8_t* buffer, int expected);
  int ReceiveReplyEthernet(uint8_t* buffer, int expected, uint32_t limitMs);
  int ReceiveReplyCom(uint8_t* buffer, int expected, uint32_t limitMs);
  int ReceiveReplyUsb(uint8_t* buffer, int expected, uint32_t limitMs);
  int TakeSerialBytes(uint8_t* buffer, int n);
  // False when a piece could not be written.
  bool WriteInChunks(uint32_t length, const uint8_t* data);
  bool SendToPanel(const void* data, uint32_t length);  // COM queued, else Write
  bool ReadLink(uint8_t* buffer, uint32_t capacity, int& got);

  // Packet protocol of newer panels.
  void StartPacketSession();
  int PollReply();
  int HandleReply();
  int ParseInfoPacket(const uint8_t* body, size_t length);
  uint32_t CollectInfoReply(const uint8_t* bytes, uint32_t count, bool first);
  int StartFirmwareTransfer();
  void OnSendPacketBlock(int64_t param);
  bool CutBlock(int64_t param, uint32_t total, uint32_t& length);
  // False when the block could not be written.
  bool SendBlock(const std::vector<uint8_t>& source, uint32_t length);

  // Command protocol of older panels.
  void StartCommandSession();
  void CommandTickUsb();
  void OnNextStep(uint32_t value);
  void SendCommand(const void* data, uint32_t length, bool asBlock);
  void OnPasswordError();
  void OnSendCommandBlock(int64_t param);
  void OnModelKey(const std::string& key, uint32_t value);
  bool LoadCommandImage(const std::string& key);
  void SetPhase(int phase);

  int LoadFirmwareImage(const std::string& key, std::vector<uint8_t>& out);
  std::string PasswordBlockFromText(const std::string& text) const;
  void EncipherPassword(const uint8_t in[8], uint8_t out[8]) const;
  static std::array<uint8_t, 8> DefaultPasswordKey();

  UpdateSessionHost* host_;
  CCrc32 crc_;
  CComPort port_;
  std::unique_ptr<CExternalIO> transport_;

  // Receive buffer of the serial port.
  std::vector<uint8_t> receiveBuffer_ GUARDED_BY(port_.ReceiveLock());
  size_t receiveCount_ GUARDED_BY(port_.ReceiveLock()) = 0;

  std::atomic<bool> protocolFlag_{true};
  std::atomic<bool> commandSteps_{true};
  std::atomic<bool> stop_{false};
  std::atomic<bool> linkLost_{false};
  bool ended_ = false;
  int result_ = 0;
  SessionOutcome outcome_ = SessionOutcome::kRunning;
  std::string failureText_;
  bool panelSaidStop_ = false;

  // Event queue and timers.
  platform::Mutex eventLock_;
  platform::CondVar eventReady_;
  std::deque<Event> events_ GUARDED_BY(eventLock_);
  struct Timer {
    uint32_t periodMs;
    uint32_t due;
  };
  std::map<int, Timer> timers_;
  int protocolTimer_ = 0;
  bool replyBusy_ = false;
  bool replyTaken_ = false;  // the last reply handling took bytes

  uint16_t countdown_ = 0;
  bool countdownStopped_ = false;
  bool usbDisk_ = false;
  uint32_t chunkSize_ = 1024;
  int expected_ = 59;

  // Transfer.
  uint32_t blockSize_ = 8192;
  std::vector<uint8_t> packetImage_;
  std::vector<uint8_t> commandImage_;
  std::vector<uint8_t> transfer_;
  uint32_t transferTotal_ = 0;
  uint32_t bytesLeft_ = 0;
  uint32_t bytesSent_ = 0;
  uint32_t blockOffset_ = 0;
  uint32_t lastBlockLength_ = 0;
  std::vector<uint8_t> blockBuffer_;

  // Panel information.
  uint8_t panelPassword_[9] = {};
  uint32_t panelModel_ = 0;
  uint8_t options_[8] = {};
  std::vector<uint32_t> rates_;
  uint8_t password_[9] = {};  // enciphered block, or the command protocol's typed text
  int recordIndex_ = -1;

  // Information text.
  bool infoReady_ = false;
  std::vector<char> infoText_;
  uint32_t infoLength_ = 0;
  uint32_t infoExpected_ = 0;
  uint32_t infoReceived_ = 0;
  bool collecting_ = false;
  uint32_t infoSince_ = 0;  // when the text last grew
  std::vector<char> collection_;

  // Command protocol.
  uint8_t step_ = 0;
  int commandPhase_ = 0;
  uint8_t pendingRateCount_ = 0;
  // The serial reply parser's own state (monitor thread only).
  uint8_t comReply_[8] = {};
  int comReplyCount_ = 0;
  std::vector<uint32_t> comRates_;
  size_t comRatePosition_ = 0;
};

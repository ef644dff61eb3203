/*
 * Runs one session with a panel over a serial port, USB or Ethernet, on a single event loop. Run
 * opens the link through OnInitDialog, where a "$" handshake picks the packet or the command
 * protocol, then calls DispatchOne until EndSession sets ended_. Other threads reach the loop
 * through Post and the flags stop_ and linkLost_. Waits for a reply call DispatchOne themselves,
 * so handlers can nest, and code that waited has to check whether the session ended meanwhile.
 * Serial bytes pass through receiveBuffer_ under the port's receive lock, while USB and Ethernet
 * replies are read straight from transport_.
 */
#include "reflasher/update_session.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/ipv4_address.h"
#include "platform/mutex.h"
#include "platform/win_types.h"
#include "reflasher/des.h"
#include "reflasher/firmware_image.h"
#include "reflasher/helper_channel.h"
#include "reflasher/updater_constants.h"

using namespace session_text;

namespace {
constexpr uint32_t kRawReadMax = 1024;
// What the serial receive buffer starts with: replies are a few bytes, and
// 4 MiB filled at every session start cost more than a whole short session.
constexpr size_t kReceiveBufferStart = 4096;
}

CUpdateSessionDlg::CUpdateSessionDlg(UpdateSessionHost* host) : host_(host) {}

CUpdateSessionDlg::~CUpdateSessionDlg() {
  // The port was opened with this object as its listener, so it is closed before the members its
  // callbacks touch are destroyed.
  port_.Close();
  transport_.reset();
}

// Every message of the session reports a failure.
void CUpdateSessionDlg::Message(const char* text, unsigned type) {
  NoteFailure(text);
  host_->ShowMessage(text, kCaption, type);
}

void CUpdateSessionDlg::NoteFailure(const char* text) {
  // The first failure text is kept, and a recorded stop or success is not overwritten: a
  // disconnect reported after Stop leaves the outcome at kStopped.
  if (outcome_ == SessionOutcome::kRunning || outcome_ == SessionOutcome::kFailed) {
    outcome_ = SessionOutcome::kFailed;
    if (failureText_.empty()) failureText_ = text;
  }
}

void CUpdateSessionDlg::Succeed() {
  if (outcome_ == SessionOutcome::kRunning) outcome_ = SessionOutcome::kSucceeded;
}

void CUpdateSessionDlg::Stopped() {
  if (outcome_ == SessionOutcome::kRunning) outcome_ = SessionOutcome::kStopped;
}

const char* CUpdateSessionDlg::DisconnectText() const {
  return mode == kModeUsb ? kUsbDisconnect : mode == kModeEthernet ? kEthernetDisconnect : kComDisconnect;
}

// A write that fails over Ethernet means the connection broke.
const char* CUpdateSessionDlg::WriteFailedText() const {
  return mode == kModeCom ? kComWriteFailed : mode == kModeEthernet ? kEthernetDisconnect : kUsbWriteFailed;
}

void CUpdateSessionDlg::LoseLink() {
  // A failed read and a queued kLinkLostEvent can both report the same break; this check lets the
  // first one through and keeps the second message away.
  if (ended_) return;
  EndSession(1);
  Message(DisconnectText(), MB_ICONERROR);
}

// On the serial monitor thread: the session learns of it as an event, which
// also ends any wait at once.
void CUpdateSessionDlg::LinkLost() {
  // The flag is for Sleep and Handshake, which look at it without dispatching events; the event
  // wakes DispatchOne.
  linkLost_.store(true);
  Post(kLinkLostEvent, 0);
}

uint32_t CUpdateSessionDlg::ReplyLimitMs() const {
  if (mode == kModeUsb) return timings.usbReplyLimitMs;
  return updateFlag ? timings.replyLimitMs : timings.infoReplyLimitMs;
}

// ---- running ----

int CUpdateSessionDlg::Run() {
  // stop_ is not reset with the rest, so a Stop posted before Run still ends the session.
  ended_ = false;
  result_ = 0;
  outcome_ = SessionOutcome::kRunning;
  failureText_.clear();
  panelSaidStop_ = false;
  linkLost_.store(false);
  port_.SetOwnThread(comMonitorThread);
  // OnInitDialog also returns true when the session was stopped or the handshake failed, hence the
  // separate look at ended_.
  if (OnInitDialog() && !ended_ && !visibleFlag) host_->HideWindow();
  while (!ended_) DispatchOne(timings.tickMs);
  // All that did not end in success or a stop failed, shown or not.
  if (outcome_ == SessionOutcome::kRunning) outcome_ = SessionOutcome::kFailed;
  return result_;
}

std::string CUpdateSessionDlg::EndWithoutWindow() {
  // For a caller that shows the text itself: the failure is noted but no message appears, and an
  // empty string means that the session had already ended.
  if (ended_) return {};
  EndSession(1);
  NoteFailure(DisconnectText());
  return DisconnectText();
}

void CUpdateSessionDlg::PostStop() {
  stop_.store(true);  // ends a handshake or a wait at once
  Post(kStopEvent, 0);
}

void CUpdateSessionDlg::Post(uint32_t message, int64_t param, std::string key) {
  {
    // The lock is released before the notify below, so the woken loop does not run straight into a
    // held lock.
    platform::MutexLock lock(eventLock_);
    events_.push_back(Event{message, param, std::move(key)});
  }
  eventReady_.notify_one();
}

void CUpdateSessionDlg::SetTimer(int id, uint32_t periodMs) {
  // The first tick comes one period from now. Setting an id that is already running replaces its
  // period and restarts it.
  timers_[id] = Timer{periodMs, platform::TickCount() + periodMs};
}

void CUpdateSessionDlg::KillTimer(int id) { timers_.erase(id); }

void CUpdateSessionDlg::LookForEvents() {
  host_->ProcessEvents();
  if (mode == kModeCom) port_.Service();
}

bool CUpdateSessionDlg::DispatchOne(uint32_t waitMs) {
  // Handles at most one thing per call, in the order stop, queued event, due timer, and returns
  // whether there was one. With waitMs 0 it does not block, which is how the reply waits keep the
  // session alive between reads.
  LookForEvents();
  // A Stop goes before whatever was queued or due ahead of it: the block
  // that the panel's last answer asked for is not sent after it.
  if (stop_.load() && !ended_) {
    Stopped();
    EndSession(1);
    return true;
  }
  const uint32_t now = platform::TickCount();
  int dueTimer = 0;
  uint32_t nearest = waitMs;
  for (const auto& [id, timer] : timers_) {
    // The signed difference stays right when the tick count wraps: due 5 and now 0xFFFFFFFE give 7
    // ms left, not a time long past.
    const int32_t left = static_cast<int32_t>(timer.due - now);
    if (left <= 0) {
      dueTimer = id;
      break;
    }
    nearest = std::min(nearest, static_cast<uint32_t>(left));
  }
  Event event{};
  bool haveEvent = false;
  {
    platform::UniqueLock lock(eventLock_);
    if (events_.empty() && !dueTimer && nearest > 0) {
      // One wait without a loop is enough: after an early wake-up with nothing to do the method
      // returns false and the caller comes round again.
      eventReady_.wait_for(lock, std::chrono::milliseconds(nearest));
    }
    if (!events_.empty()) {
      event = std::move(events_.front());
      events_.pop_front();
      haveEvent = true;
    }
  }
  // An event goes before a due timer. The timer is not lost, since its due time is unchanged and a
  // later call finds it.
  if (haveEvent) {
    Dispatch(event);
    return true;
  }
  if (!dueTimer) {
    // The first look was before the wait, so a timer that ran out during it is found here.
    const uint32_t later = platform::TickCount();
    for (const auto& [id, timer] : timers_) {
      if (static_cast<int32_t>(timer.due - later) <= 0) {
        dueTimer = id;
        break;
      }
    }
  }
  if (!dueTimer) return false;
  auto it = timers_.find(dueTimer);
  // The next due time is set before OnTimer, which may kill this timer or clear them all and leave
  // the iterator invalid. It counts from now, so ticks missed during a long handler are not made
  // up.
  it->second.due = platform::TickCount() + it->second.periodMs;
  OnTimer(dueTimer);
  return true;
}

void CUpdateSessionDlg::Dispatch(const Event& event) {
  // Events still queued when the session ended are taken out and dropped here.
  if (ended_) return;
  switch (event.message) {
    case kStopEvent:
      stop_.store(true);
      Stopped();
      EndSession(1);
      break;
    case kCloseEvent:
      // Closing records neither a stop nor a failure; if the outcome is still kRunning, Run turns
      // it into kFailed.
      EndSession(1);
      break;
    case kLinkLostEvent:
      LoseLink();
      break;
    case kReplyEvent:
      // The next reply is taken as soon as the last one was handled; the
      // timer's ticks stay for the countdown and the time limits.
      if (protocolTimer_ == 4 && PollReply() == 0) EndSession(1);
      break;
    case kSendPacketBlock:
      OnSendPacketBlock(event.param);
      break;
    case kNextStep:
      OnNextStep(static_cast<uint32_t>(event.param));
      break;
    case kPasswordErrorEvent:
      OnPasswordError();
      break;
    case kSendCommandBlock:
      OnSendCommandBlock(event.param);
      break;
    case kModelKeyEvent:
      OnModelKey(event.key, static_cast<uint32_t>(event.param));
      break;
    default:
      break;
  }
}

// Sleeps, but ends early when Stop was pressed; the host's events run
// meanwhile, so that the Stop button can be pressed at all.
void CUpdateSessionDlg::Sleep(uint32_t ms) {
  // Queued events and timers are not dispatched here, so no handler runs in the middle of the
  // caller's step. Slices of at most 10 ms bound the delay after a Stop, and the last one may
  // overrun: 25 ms takes three slices. With ms 0 it returns at once.
  const uint32_t start = platform::TickCount();
  while (platform::TickCount() - start < ms && !stop_.load() && !linkLost_.load()) {
    LookForEvents();
    platform::SleepMs(std::min<uint32_t>(10, ms));
  }
}

// ---- start-up ----

bool CUpdateSessionDlg::OnInitDialog() {
  // The order matters: the transport is made, the password asked for, the link opened, the receive
  // buffer prepared, and then the handshake chooses the protocol. False is returned just when USB
  // or Ethernet could not be opened.
  host_->SetProgress(0);
  if (programFolder.empty()) programFolder = platform::ProgramFolder();
  UsbPlatform& usbPlatform = usb ? *usb : SystemUsbPlatform();
  if (mode == kModeUsb) {
    usbDisk_ = usbPlatform.FindPanelUsbDisk();
    if (usbDisk_) chunkSize_ = 8192;
    auto io = std::make_unique<CExternalUsbIO>();
    io->SetTimings(timings.helper);
    // A USB read waits inside the helper's transfer: the host's events run
    // meanwhile, so that Stop ends the wait at once, as on the other links.
    io->SetKeepWaiting([this] {
      host_->ProcessEvents();
      return !stop_.load() && !linkLost_.load();
    });
    transport_ = std::move(io);
  } else if (mode == kModeEthernet) {
    transport_ = std::make_unique<CExternalEthIO>();
  }
  // A transport supplied by the caller replaces the one made above, along with the timings and the
  // keep-waiting callback set on it.
  if (makeTransport && mode != kModeCom) transport_ = makeTransport();

  // The password is asked for before the link is opened, so the panel is not kept waiting while it
  // is typed. Cancelling counts as a stop, not as a failure.
  if (passwordStepFlag) {
    std::string text;
    if (!host_->AskPassword(text, [] {})) {
      Stopped();
      EndSession(1);
      return true;
    }
    const std::string block = PasswordBlockFromText(text);
    EncipherPassword(reinterpret_cast<const uint8_t*>(block.data()), password_);
    // The eight bytes before this one are cipher output and may contain zeros themselves, so the
    // block's length cannot be found by looking for a terminator.
    password_[8] = 0;
  }

  const std::string helper =
      helperPath.empty() ? platform::JoinPath(platform::ProgramFolder(), kHelperProgramName) : helperPath;
  if (mode == kModeUsb && !usbDisk_) {
    if (!ResetUsbDeviceAndStartHelper()) {
      EndSession(1);
      Message(kUsbFailed, MB_ICONERROR);
      return false;
    }
  } else if (mode == kModeUsb) {
    if (!transport_->Open(helper)) {
      EndSession(1);
      Message(kUsbDiskFailed, MB_ICONERROR);
      return false;
    }
    // The cast is unchecked: when a USB disk was found, a transport from makeTransport has to be a
    // CExternalUsbIO too. This path opens the transport without calling Connect.
    static_cast<CExternalUsbIO*>(transport_.get())->SetConnected();
  } else if (mode == kModeEthernet) {
    const std::string text = platform::DottedAddressText(panelAddress) + ":" + std::to_string(panelPort);
    if (!transport_->Open(text) || transport_->Connect() == 0) {
      EndSession(2);
      Message(kEthernetFailed, MB_OK);
      return false;
    }
  }

  // Only the serial monitor stores bytes here: over USB and Ethernet the
  // replies come from the transport.
  {
    // This has to come before the handshake opens the port, because StoreReceivedByte drops bytes
    // while the buffer is empty.
    platform::MutexLock lock(port_.ReceiveLock());
    if (mode == kModeCom) receiveBuffer_.assign(kReceiveBufferStart, 0);
    else receiveBuffer_.clear();
    receiveCount_ = 0;
  }

  const int answer = Handshake();
  // Looked at before the answer, since a stopped handshake also returns -1 and would otherwise be
  // reported as a panel that did not respond.
  if (stop_.load()) {
    Stopped();
    EndSession(1);
    return true;
  }
  if (answer == -2) {
    EndSession(2);
    Message(DisconnectText(), MB_ICONERROR);
  } else if (answer == 0) {
    StartCommandSession();
  } else if (answer == 1) {
    StartPacketSession();
  } else {
    EndSession(2);
    Message(kNoResponse, MB_ICONERROR);
  }
  return true;
}

bool CUpdateSessionDlg::ResetUsbDeviceAndStartHelper() {
  if (mode != kModeUsb) return true;
  UsbPlatform& usbPlatform = usb ? *usb : SystemUsbPlatform();
  if (!usbPlatform.ResetPanelDevices()) {
    EndSession(1);
    return false;
  }
  const std::string helper =
      helperPath.empty() ? platform::JoinPath(platform::ProgramFolder(), kHelperProgramName) : helperPath;
  // A nonzero Connect result is the failure here, whereas the Ethernet branch of OnInitDialog
  // takes 0 as the failure.
  if (!transport_->Open(helper) || transport_->Connect() != 0) {
    EndSession(1);
    return false;
  }
  return true;
}

std::array<uint8_t, 8> CUpdateSessionDlg::DefaultPasswordKey() {
  std::array<uint8_t, 8> key;
  std::copy(std::begin(kPasswordDesKey), std::end(kPasswordDesKey), key.begin());
  return key;
}

void CUpdateSessionDlg::EncipherPassword(const uint8_t in[8], uint8_t out[8]) const {
  CDesBlockCipher(passwordKey.data()).Encrypt(in, out);
}

std::string CUpdateSessionDlg::PasswordBlockFromText(const std::string& text) const {
  // The cipher takes exactly one block of 8 bytes: "panel" becomes its five letters and three zero
  // bytes, and a text of ten characters loses its last two.
  std::string block = text.substr(0, 8);
  block.resize(8, '\0');
  return block;
}

bool CUpdateSessionDlg::SendToPanel(const void* data, uint32_t length) {
  // Over the serial port success means that the bytes were queued, not that they have left.
  if (mode == kModeCom) return port_.QueueWrite(data, length);
  return transport_ && transport_->Write(data, length) != 0;
}

// One read of the link; false when a USB read timed out.
bool CUpdateSessionDlg::ReadLink(uint8_t* buffer, uint32_t capacity, int& got) {
  got = transport_->Read(buffer, capacity);
  return !transport_->HasTimedOut();
}

int CUpdateSessionDlg::Handshake() {
  // Returns 1 for the packet protocol, 0 for the command protocol, -1 for no usable answer or a
  // stop, and -2 for a lost link. Each way out after the wait cursor is set has to take it back.
  if (mode == kModeCom) {
    if (!port_.Open(this, comPort, 9600, 'E', 8, 1, 0x89) || !port_.StartMonitoring()) return -1;
  }
  host_->SetWaitCursor(true);
  uint8_t reply[kRawReadMax];
  for (int round = 0;;) {
    // Stop, also during the pause between rounds, sends nothing more.
    if (stop_.load()) {
      host_->SetWaitCursor(false);
      return -1;
    }
    // Refilled every round so that bytes left from an earlier answer cannot pass for this one.
    memset(reply, 0xFF, sizeof reply);
    SendToPanel("$", 1);
    int got = 0;
    if (mode == kModeCom) {
      // Serial reads do not block, so the panel gets its time to answer before the buffer is
      // looked at.
      Sleep(timings.handshakePauseMs);
      got = TakeSerialBytes(reply, kRawReadMax);
    } else if (!ReadLink(reply, mode == kModeUsb && !usbDisk_ ? kRawReadMax : 7, got)) {
      // A timed-out USB read gives up at once instead of using the remaining rounds.
      host_->SetWaitCursor(false);
      return -1;
    }
    if (linkLost_.load() || (mode == kModeEthernet && got < 0)) {
      host_->SetWaitCursor(false);
      return -2;
    }
    if (got > 0 && got >= 4 && memcmp(reply, "ACK$", 4) == 0) {
      if (mode == kModeEthernet) {
        // Each round sent its own "$", so answers to earlier rounds may still be coming in. These
        // five reads drop them before they can be mistaken for replies to the first request.
        for (int i = 0; i < 5; ++i) {
          memset(reply, 0xFE, sizeof reply);
          transport_->Read(reply, kRawReadMax);
          Sleep(timings.drainPauseMs);
        }
      }
      host_->SetWaitCursor(false);
      return 1;
    }
    // With handshakeRounds at 3, three "$" go out and the pause at the end of the loop runs twice.
    // A serial panel that stayed silent is then taken for one with the command protocol, a USB
    // panel has to confirm it by answering "?", and Ethernet has no such fallback.
    if (++round >= timings.handshakeRounds) {
      host_->SetWaitCursor(false);
      if (mode == kModeUsb) return ClearUsbData() ? 0 : -1;
      return mode == kModeCom ? 0 : -1;
    }
    Sleep(timings.handshakePauseMs);
  }
}

bool CUpdateSessionDlg::ClearUsbData() {
  // The command protocol writes in pieces of 1024 bytes, also where a USB disk had set 8192.
  chunkSize_ = 1024;
  commandPhase_ = 0;
  uint8_t buffer[kRawReadMax];
  // Three reads clear out what is left of the "$" rounds, so that the answers below belong to "?".
  for (int i = 0; i < 3; ++i) {
    memset(buffer, 0xFE, sizeof buffer);
    transport_->Read(buffer, kRawReadMax);
  }
  for (int round = 0; round < 3 && !stop_.load(); ++round) {
    memset(buffer, 0xFF, sizeof buffer);
    transport_->Write("?", 1);
    const int got = transport_->Read(buffer, kRawReadMax);
    if (got >= 4 && memcmp(buffer, "ACK?", 4) == 0) return true;
    if (round < 2) Sleep(timings.probePauseMs);
  }
  return false;
}

// ---- replies ----

void CUpdateSessionDlg::StoreReceivedByte(uint8_t byte) {
  // An empty buffer means that no serial session is receiving, and the byte is dropped. No lock is
  // taken here, so the caller has to hold port_.ReceiveLock(), which guards these members
  // elsewhere.
  if (receiveBuffer_.empty()) return;
  // The buffer grows as bytes come, up to kReceiveBufferSize, where the next
  // byte goes to the front again.
  if (receiveCount_ == receiveBuffer_.size()) {
    receiveBuffer_.resize(std::min(receiveBuffer_.size() * 2, kReceiveBufferSize));
  }
  receiveBuffer_[receiveCount_] = byte;
  if (++receiveCount_ >= kReceiveBufferSize) receiveCount_ = 0;
}

int CUpdateSessionDlg::TakeSerialBytes(uint8_t* buffer, int n) {
  // Never waits for data. Bytes leave from the front and the rest moves down: with 10 stored and n
  // = 4, four are returned and six now start at index 0. The next byte is stored behind those six.
  platform::MutexLock lock(port_.ReceiveLock());
  if (receiveCount_ == 0 || n <= 0) return 0;
  const size_t take = std::min(receiveCount_, static_cast<size_t>(n));
  memcpy(buffer, receiveBuffer_.data(), take);
  memmove(receiveBuffer_.data(), receiveBuffer_.data() + take, receiveCount_ - take);
  receiveCount_ -= take;
  return static_cast<int>(take);
}

int CUpdateSessionDlg::ReceiveReply(uint8_t* buffer, int expected) {
  // With expected at 0 or more, the result is exactly that count, or -1 on a time-out, a stop or a
  // lost link. A negative expected means one read of whatever is there, without a wait loop; the
  // buffer then has to hold kRawReadMax bytes, or 8192 with a USB disk.
  const uint32_t limit = ReplyLimitMs();
  if (mode == kModeEthernet) return ReceiveReplyEthernet(buffer, expected, limit);
  if (mode == kModeCom) return ReceiveReplyCom(buffer, expected, limit);
  return ReceiveReplyUsb(buffer, expected, limit);
}

int CUpdateSessionDlg::ReceiveReplyEthernet(uint8_t* buffer, int expected, uint32_t limitMs) {
  if (expected < 0) {
    const int got = transport_->Read(buffer, kRawReadMax);
    if (got < 0) LoseLink();
    return got;
  }
  // The limit covers the whole reply, counted from here; bytes arriving in between do not extend
  // it.
  const uint32_t start = platform::TickCount();
  int have = 0;
  while (have < expected) {
    // Lets a Stop, a timer or an event be handled between reads. Any of them may end the session,
    // so WaitEnded is asked before the transport is used again.
    DispatchOne(0);
    if (WaitEnded()) return -1;
    const int got = transport_->Read(buffer + have, static_cast<uint32_t>(expected - have));
    if (got < 0) {
      LoseLink();  // the panel closed the connection: nothing more can come
      return -1;
    }
    if (got > 0 && got <= expected - have) have += got;
    if (have < expected && platform::TickCount() - start > limitMs) return -1;
  }
  return expected;
}

int CUpdateSessionDlg::ReceiveReplyCom(uint8_t* buffer, int expected, uint32_t limitMs) {
  if (expected < 0) return TakeSerialBytes(buffer, kRawReadMax);
  // Unlike the other links, the limit here counts from the last byte, so a long reply on a slow
  // line is not cut off: with a limit of 1000 ms, bytes at 0, 900 and 1800 ms keep the wait going.
  uint32_t idleSince = platform::TickCount();
  int have = 0;
  while (have < expected) {
    const int got = TakeSerialBytes(buffer + have, expected - have);
    if (got > 0) {
      have += got;
      idleSince = platform::TickCount();
      continue;
    }
    // Waits up to 1 ms for an event, which keeps this loop from spinning while the line is quiet.
    DispatchOne(1);
    if (WaitEnded()) return -1;
    if (platform::TickCount() - idleSince > limitMs) return -1;
  }
  return expected;
}

// Over USB each reply arrives as one read; what comes before a reply's marker
// is dropped, and parts of a reply are not kept from one read to the next.
int CUpdateSessionDlg::ReceiveReplyUsb(uint8_t* buffer, int expected, uint32_t limitMs) {
  if (expected < 0) {
    const int got = transport_->Read(buffer, usbDisk_ ? 8192 : kRawReadMax);
    if (got < 0) {
      EndSession(1);
      Message(kUsbDisconnect, MB_ICONERROR);
    }
    return got;
  }
  const uint32_t start = platform::TickCount();
  std::vector<uint8_t> piece(usbDisk_ ? 512 : kRawReadMax);
  for (;;) {
    DispatchOne(0);
    if (WaitEnded()) return -1;
    const int got = transport_->Read(piece.data(), static_cast<uint32_t>(piece.size()));
    if (got < 0) {
      // The helper is gone: no reply can come any more.
      EndSession(1);
      Message(kUsbDisconnect, MB_ICONERROR);
      return -1;
    }
    if (got > 0) {
      // The first marker in the read decides. If 4 bytes are expected and 6 arrive with "ACK" at
      // index 2, the last 4 are the reply; if the count from the marker differs, the whole read is
      // dropped. A 59-byte reply is looked for by "HMI", other lengths by the answer words.
      for (int at = 0; at + 3 <= got; ++at) {
        const uint8_t* p = piece.data() + at;
        const bool marker = expected == 59 ? memcmp(p, "HMI", 3) == 0
                                           : memcmp(p, "ACK", 3) == 0 || memcmp(p, "NAK", 3) == 0 ||
                                                 memcmp(p, "STO", 3) == 0;
        if (!marker) continue;
        if (got - at == expected) {
          memcpy(buffer, p, static_cast<size_t>(expected));
          return expected;
        }
        break;
      }
    }
    // A reply that did not come in time ends the session as on the other
    // links; waiting on would wait for ever.
    if (platform::TickCount() - start > limitMs) return -1;
  }
}

bool CUpdateSessionDlg::WriteInChunks(uint32_t length, const uint8_t* data) {
  // For the transports only, since a serial session has none. With chunkSize_ 8192, 20000 bytes go
  // out as 8192, 8192 and 3616. chunkSize_ has to be above 0 for the loop to advance, and a
  // failure may leave earlier pieces already sent.
  uint32_t done = 0;
  while (done < length) {
    const uint32_t piece = std::min(chunkSize_, length - done);
    if (transport_->WriteRaw(data + done, piece) == 0) return false;
    done += piece;
  }
  return true;
}

// ---- timers ----

bool CUpdateSessionDlg::RunCountdown() {
  // False means that the session has just ended, so the caller must not go on. Starting from 3,
  // three ticks count down to 0 and the fourth ends the session, unless countdownStopped_ holds
  // it.
  if (countdownStopped_) return true;
  if (countdown_ == 0) {
    if (protocolTimer_) KillTimer(protocolTimer_);
    protocolTimer_ = 0;
    EndSession(1);
    Message(DisconnectText(), MB_ICONERROR);
    return false;
  }
  --countdown_;
  return true;
}

void CUpdateSessionDlg::OnTimer(int id) {
  if (ended_) return;
  switch (id) {
    case 1:
      if (!RunCountdown()) return;
      if (mode == kModeUsb && updateFlag) CommandTickUsb();
      break;
    case 2:
      if (mode == kModeUsb && transport_) transport_->QueryStatus();
      break;
    case 4:
      if (!RunCountdown()) return;
      // A result of 0 ends the session without a message from here.
      if (PollReply() == 0) {
        KillTimer(4);
        EndSession(1);
      }
      break;
    default:
      break;
  }
}

// ---- the end ----

void CUpdateSessionDlg::EndSession(int reason) {
  // May be called again after the session ended, as failure paths here do. Reason 1 gives IDOK and
  // 2 gives IDCANCEL; another value releases everything but leaves ended_ alone. IDOK is not a
  // sign of success, since lost links end with reason 1 too: that is what outcome_ tells.
  rates_.clear();
  if (protocolTimer_) KillTimer(protocolTimer_);
  protocolTimer_ = 0;
  timers_.clear();
  if (mode == kModeCom) {
    port_.Shutdown();
  } else if (transport_) {
    // Closed but not destroyed, because this can run inside a reply wait that still holds on to
    // transport_.
    transport_->Close();
  }
  commandImage_.clear();
  packetImage_.clear();
  blockBuffer_.clear();
  transfer_.clear();
  {
    // The monitor thread may still be storing a byte. Under the lock it either finishes first or
    // finds the buffer empty and drops the byte.
    platform::MutexLock lock(port_.ReceiveLock());
    receiveBuffer_.clear();
    receiveBuffer_.shrink_to_fit();
    receiveCount_ = 0;
  }
  collection_.clear();
  if (reason == 1 || reason == 2) {
    result_ = reason == 1 ? IDOK : IDCANCEL;
    ended_ = true;
  }
}

// ---- results for the caller ----

uint32_t CUpdateSessionDlg::CopyInfoText(char* buffer, uint32_t size) const {
  // A null buffer asks for the length. Otherwise the terminator is written only if there is room:
  // a 10-byte text copied into size 10 fills it without one, and size 11 adds it. The caller
  // should go by the returned count.
  if (!buffer) return infoReady_ ? infoLength_ : 0;
  if (!infoReady_ || size == 0) return 0;
  const uint32_t limit = std::min(size, infoLength_);
  uint32_t n = 0;
  while (n < limit && infoText_[n] != '\0') {
    buffer[n] = infoText_[n];
    ++n;
  }
  if (n < size) buffer[n] = '\0';
  return n;
}

uint8_t CUpdateSessionDlg::GetModelKind() const { return ModelKindOf(panelModel_); }

int CUpdateSessionDlg::LoadFirmwareImage(const std::string& key, std::vector<uint8_t>& out) {
  // In a command session the key selects the record by model name, ignoring case. In a packet
  // session the key is not used, and recordIndex_ stays as it was.
  const bool command = !protocolFlag_.load();
  if (command && firmwareTypes) {
    for (size_t i = 0; i < firmwareTypes->size(); ++i) {
      if (strcasecmp((*firmwareTypes)[i]->modelName.c_str(), key.c_str()) == 0) {
        recordIndex_ = static_cast<int>(i);
        break;
      }
      // Set on each miss, so a search without a match ends at -1 instead of keeping the record of
      // an earlier call.
      recordIndex_ = -1;
    }
  }
  ImagePrepRequest request;
  request.packagePath = platform::JoinPath(programFolder, kPackageFileName);
  if (firmwareTypes && recordIndex_ >= 0 && static_cast<size_t>(recordIndex_) < firmwareTypes->size()) {
    request.record = (*firmwareTypes)[static_cast<size_t>(recordIndex_)].get();
  }
  request.modelCode = panelModel_;
  request.imageHeaderFlag = imageHeaderFlag;
  request.commandProtocol = command;
  const ImagePrepResult result = PrepareFirmwareImage(request, out);
  // A missing package is the one result that ends the session and is reported here; for the others
  // the caller just gets 0 and has to act on it.
  if (result == ImagePrepResult::kNoPackage) {
    EndSession(2);
    Message(kNoPackage, MB_OK);
  }
  return result == ImagePrepResult::kOk ? 1 : 0;
}

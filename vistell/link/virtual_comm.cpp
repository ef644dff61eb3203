/*
 * Carries the driver's operations to the panel over one client and keeps a registry of items with
 * their last values. Reads of items and window records are served from memory under the item lock;
 * a write changes the local copy first and then goes out with the lock released. Other questions
 * pass through Ask, which can reuse an answer already known for the same question and hands each
 * outcome to NoteAnswer. That step compares digests to decide whether the generation counter
 * moves, which tells callers that data may have changed.
 */
#include "vistell/link/virtual_comm.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/byte_io.h"
#include "platform/codepage.h"
#include "platform/mutex.h"
#include "platform/win_types.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/message_box.h"
#include "vistell/link/globals.h"

namespace {

constexpr uint32_t kTimeoutMs = 5000;
// A session that ends waits only this long for the panel to acknowledge its
// close notice: the connection closes either way, and an ending must not
// wait out a panel that answers slowly.
constexpr uint32_t kCloseNoticeWaitMs = 500;

// Fills the first %s and %d of a string-table text without using it as a
// format: a translation cannot make the formatter read missing arguments.
std::string FillConnectFailedText(std::string text, const char* address, int code) {
  size_t s = text.find("%s");
  if (s != std::string::npos) text.replace(s, 2, address);
  size_t d = text.find("%d", s == std::string::npos ? 0 : s + std::strlen(address));
  if (d != std::string::npos) text.replace(d, 2, std::to_string(code));
  return text;
}

bool TraceItems() { return (g_DebugLevel.load() & kDebugItems) != 0; }

constexpr size_t kRememberedAnswers = 1024;

// 64-bit FNV-1a over words and byte runs: tells one answer from the last.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  // Words are added in little-endian bytes, so the digest does not depend on the host's byte
  // order.
  void Add(uint32_t word) {
    uint8_t bytes[4];
    platform::StoreU32LE(bytes, word);
    Add(bytes, sizeof bytes);
  }
};

}  // namespace

void EncodeScreenRecord(const ScreenRecord& record, uint8_t out[kScreenRecordSize]) {
  platform::StoreU16LE(out, record.screen);
  out[2] = record.flags;
  // The four values stand at offsets 3, 7, 11 and 15, directly behind the flags byte without
  // padding.
  for (int i = 0; i < 4; ++i) platform::StoreU32LE(out + 3 + 4 * i, static_cast<uint32_t>(record.rect[i]));
}

VirtualComm::VirtualComm() : client_(std::make_unique<CRpcClient>()) {
  SetName("VirtualComm");
  // The client reports to the same link state that LoseLink uses, so both sides feed one judgement
  // about the session.
  client_->SetLinkState(&g_SessionLink);
}

void VirtualComm::LoseLink() { g_SessionLink.ConnectionFailed(); }

VirtualComm::~VirtualComm() = default;

int VirtualComm::Connect() {
  NoteChange();
  // With the connection switched off in the settings this succeeds without touching the network.
  if (ConnectionSettings::Connect == 0) return 1;
  const char* address = ConnectionSettings::ConnIP;
  if (!client_->Connect(static_cast<uint16_t>(ConnectionSettings::ConnPort), address)) {
    int code = client_->GetLastError();
    std::string text =
        FillConnectFailedText(WideToUtf8(LoadStringById(StringId::kConnectToAddressFailed)), address, code);
    // The finished text is passed as an argument, not as the format, so a percent sign left in it
    // is harmless to the formatter.
    MessageBoxFormat(MB_OK, "%s", text.c_str());
    LoseLink();
    return 0;
  }
  if (client_->Login(ConnectionSettings::ConnPass) != 0) {
    MessageBoxById(MB_OK | MB_ICONERROR, StringId::kWrongPasswordEnterAgain);
    return 0;
  }
  // Starting from the current globals means that a value ReadPanelInfo does not write is stored
  // back unchanged. Its result is not checked: the connection counts as made either way.
  uint32_t info = g_PanelInfo, firmware = g_PanelFirmware;
  ReadPanelInfo(&info, &firmware);
  g_PanelInfo = info;
  g_PanelFirmware = firmware;
  return 1;
}

int VirtualComm::Disconnect() {
  NoteChange();
  {
    // The lock covers only the clearing; it is released before the close notice, whose wait would
    // otherwise hold up every reader of item values.
    platform::ScopedLock hold(itemLock_);
    items_.clear();
    screens_.clear();
  }
  client_->CloseWithin(kCloseNoticeWaitMs);
  return 1;
}

// Selector 0 reconnects and logs in, 1 asks for the project's size and 2 for its CRC; any other
// value returns 0 and leaves out alone.
int VirtualComm::Control(int what, uint32_t* out) {
  NoteChange();
  if (what == 0) {
    // The new connection (the client tells the link state of it) has
    // mirrored nothing yet, and owes nothing of the old one's failures.
    client_->CloseSocket();
    // Stays 0 unless both the connection and the login succeed. Unlike Connect, a failure here
    // shows no message box.
    uint32_t value = 0;
    if (client_->Connect(static_cast<uint16_t>(ConnectionSettings::ConnPort), ConnectionSettings::ConnIP)) {
      value = client_->Login(ConnectionSettings::ConnPass) == 0 ? 1 : 0;
    }
    if (out) *out = value;
    return static_cast<int>(value);
  }
  if (what != 1 && what != 2) return 0;
  RpcPacketHeader reply;
  int result = Ask(what == 1 ? kCmdProjectSize : kCmdProjectCrc, 0, 0, &reply, nullptr, kTimeoutMs);
  // A reply without its header (the panel was silent: 0 bytes) answers nothing.
  if (result < 0 || reply.magic != kRpcMagic) return 0;
  if (out) *out = reply.arg1;
  return 1;
}

// Returns 0 on every path, so the result does not tell whether the item was entered.
int VirtualComm::RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) {
  NoteChange();
  if (TraceItems()) DebugPrint("######## NEED REGISTER ########\n");
  if (!descriptor) return 0;
  platform::ScopedLock hold(itemLock_);
  std::shared_ptr<ItemCopy> copy;
  // A pair registered before shares the existing copy, so all its entries show the same value; the
  // new descriptor's size and count are then not used.
  for (const auto& r : items_) {
    if (r.screen == screen && r.item == item) {
      copy = r.copy;
      break;
    }
  }
  if (!copy) {
    copy = std::make_shared<ItemCopy>();
    copy->descriptor = *descriptor;
    // The value starts as zeros until something fills it: a count of 3 with 2-byte elements gives
    // 6 bytes.
    copy->value.assign(size_t{descriptor->count} * ItemSizeOfMemLen(descriptor->memLen), 0);
    // The kept descriptor must point into the copy's own buffer, not the caller's. Resizing the
    // vector later would leave this pointer and the capacity stale.
    copy->descriptor.value = copy->value.data();
    copy->descriptor.valueCapacity = copy->value.size();
    if (TraceItems()) DebugPrint("Register 1 Item .. %d\n", static_cast<int>(items_.size()));
  }
  // An item taken out and registered again at once (a range element that learns
  // it reads its bounds too) keeps its place: the panel answers the items of a
  // screen in its own order, so moving one would shift every later value.
  if (reinsert_ && reinsert_->screen == screen && reinsert_->item == item && reinsert_->index <= items_.size()) {
    // An item removed from index 2 of five entries returns to index 2, and the two behind it are
    // again at 3 and 4.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(reinsert_->index), {screen, item, copy});
  } else {
    items_.push_back({screen, item, copy});
  }
  // Any registration uses up the remembered place, even one of another item, so only the
  // registration directly after a removal can reclaim it.
  reinsert_.reset();
  return 0;
}

// Takes out the first matching entry only; further entries of the same pair stay and keep the
// shared copy alive. Returns 1 when one was removed, otherwise 0.
int VirtualComm::UnregisterItem(uint16_t screen, uint16_t item, ItemDescriptor*) {
  NoteChange();
  if (TraceItems()) DebugPrint("######## UNREGISTER ########\n");
  platform::ScopedLock hold(itemLock_);
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const RegisteredItem& r) { return r.screen == screen && r.item == item; });
  if (it == items_.end()) return 0;
  // The index has to be taken before the erase, which invalidates the iterator.
  reinsert_ = Reinsert{screen, item, static_cast<size_t>(it - items_.begin())};
  items_.erase(it);
  if (TraceItems()) DebugPrint("Unregister 1 Item .. \n");
  return 1;
}

// Answers from the local copy without asking the panel. The result 1 means that the item is
// registered, even when no value buffer was given to fill.
int VirtualComm::ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) {
  platform::ScopedLock hold(itemLock_);
  for (const auto& r : items_) {
    if (r.screen != screen || r.item != item) continue;
    if (descriptor && descriptor->value) {
      size_t n = size_t{descriptor->count} * ItemSizeOfMemLen(descriptor->memLen);
      // The smallest of three sizes wins: 8 bytes wanted, 4 held and room for 6 copies 4, and the
      // rest of the caller's buffer stays as it was.
      n = std::min({n, r.copy->value.size(), descriptor->valueCapacity});
      if (n) std::memcpy(descriptor->value, r.copy->value.data(), n);
    }
    return 1;
  }
  return 0;
}

// Returns 0 whether or not the panel took the value; a failed transaction shows only through the
// link state. The local copy changes before the request goes out, so a ReadItem meanwhile already
// sees the new value.
int VirtualComm::WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) {
  NoteChange();
  if (!descriptor) return 0;
  const size_t n = size_t{descriptor->count} * ItemSizeOfMemLen(descriptor->memLen);
  // The caller's bytes, as far as its buffer really holds them.
  std::vector<uint8_t> value(n, 0);
  // A buffer shorter than the descriptor claims is filled up with zeros: 8 bytes claimed and 4
  // held sends those 4 and four zeros.
  if (descriptor->value) std::memcpy(value.data(), descriptor->value, std::min(n, descriptor->valueCapacity));
  {
    platform::ScopedLock hold(itemLock_);
    for (auto& r : items_) {
      if (r.screen == screen && r.item == item) {
        std::memcpy(r.copy->value.data(), value.data(), std::min(n, r.copy->value.size()));
      }
    }
  }
  // The panel's answer is waited for without the item lock: the elements
  // read the values under the view lock, which every frame needs.
  std::vector<uint8_t> packet(kRpcHeaderSize + kItemDescriptorWireSize + n);
  // The length counts the descriptor and the value but not the header itself.
  RpcPacketHeader header = MakeRpcHeader(kCmdWriteItem, 0, 0, 0, static_cast<uint32_t>(kItemDescriptorWireSize + n));
  EncodeRpcHeader(header, packet.data());
  SerializeItemDescriptor(*descriptor, packet.data() + kRpcHeaderSize);
  if (n) std::memcpy(packet.data() + kRpcHeaderSize + kItemDescriptorWireSize, value.data(), n);
  if (client_->SendPacket(packet.data(), nullptr, kTimeoutMs) == -1) LoseLink();
  return 0;
}

// With a null out this only reports the count. With no records out stays untouched, and a failed
// allocation returns 0, so the buffer may be used only after a positive result.
int VirtualComm::GetScreenRecords(uint8_t** out) {
  platform::ScopedLock hold(itemLock_);
  if (screens_.empty() || !out) return static_cast<int>(screens_.size());
  uint8_t* buffer = AllocRpcBuffer(screens_.size() * kScreenRecordSize);
  if (!buffer) return 0;
  for (size_t i = 0; i < screens_.size(); ++i) EncodeScreenRecord(screens_[i], buffer + i * kScreenRecordSize);
  *out = buffer;
  return static_cast<int>(screens_.size());
}

int VirtualComm::Ask(uint32_t command, uint32_t arg1, uint32_t arg2, RpcPacketHeader* reply, uint8_t** payload,
                     uint32_t timeoutMs, const void* requestPayload, uint32_t requestLength, uint32_t* sent) {
  RpcPacketHeader header = MakeRpcHeader(command, 0, arg1, arg2, requestLength);
  *reply = RpcPacketHeader{};
  // Callers take the magic as the sign that a reply came, so it must be 0 until one does.
  reply->magic = 0;
  TurnQuestion question(command, 0, arg1, arg2, requestPayload, requestLength,
                        LinkRequestOf(command) == LinkRequest::kOptional);
  // A command that acts on the panel has to be sent each time, so it neither looks for a known
  // answer here nor leaves one below. When a known answer is used, sent is not written, since no
  // request went out.
  if (const WireAnswer* known = RequestActs(command) ? nullptr : question.CycleAnswer()) {
    const int result = TakeKnownAnswer(*known, command, reply, payload);
    NotePanelAnswered(known->answered);
    NoteAnswer(header, requestPayload, requestLength, result, *reply, payload ? *payload : nullptr);
    return result;
  }
  const int result = client_->Transact(&header, requestPayload, reply, payload, question.WaitMs(timeoutMs));
  if (sent) *sent = header.sequence;
  const bool answered = result >= 0 && reply->magic == kRpcMagic;
  NotePanelAnswered(answered);
  NoteAnswer(header, requestPayload, requestLength, result, *reply, payload ? *payload : nullptr);
  if (!RequestActs(command)) {
    // Failures are recorded too, with their result and answered flag, so a repeat can be given the
    // same outcome.
    WireAnswer came{result, answered, reply->arg0, reply->arg1, reply->arg2, {}};
    if (payload && *payload && result > 0) came.payload.assign(*payload, *payload + result);
    question.Sent(came);
  }
  return result;
}

int VirtualComm::TakeKnownAnswer(const WireAnswer& known, uint32_t command, RpcPacketHeader* reply,
                                 uint8_t** payload) {
  // For a question that went unanswered the reply keeps the zero magic set by Ask, and only the
  // recorded result goes back.
  if (known.answered) {
    *reply = MakeRpcHeader(command, known.status, known.arg1, known.arg2, static_cast<uint32_t>(known.payload.size()));
    if (payload && !known.payload.empty()) {
      *payload = AllocRpcBuffer(known.payload.size());
      // Without memory for the payload the result is 0, so the caller does not read a length that
      // has no buffer behind it.
      if (*payload == nullptr) return 0;
      std::memcpy(*payload, known.payload.data(), known.payload.size());
    }
  }
  return known.result;
}

void VirtualComm::NoteAnswer(const RpcPacketHeader& request, const void* requestPayload, uint32_t requestLength,
                             int result, const RpcPacketHeader& reply, const uint8_t* payload) {
  // Only the questions listed here are compared with their last answer; any other command moves
  // the generation whatever came back.
  switch (request.command) {
    case kCmdScreenData:
    case kCmdRemoteLock:
    case kCmdLoginItems:
    case kCmdElementVisibility:
    case kCmdAlarmHistory:
    case kCmdAlarmStates:
    case kCmdClock:
      break;
    default:
      NoteChange();
      return;
  }
  // A failed or unanswered question may leave anything behind.
  if (result < 0 || reply.magic != kRpcMagic) {
    NoteChange();
    return;
  }
  // Arguments and payload are part of the key, so the same command asked about different things
  // keeps separate entries.
  Digest question;
  question.Add(request.command), question.Add(request.arg0), question.Add(request.arg1), question.Add(request.arg2);
  if (requestPayload != nullptr) question.Add(requestPayload, requestLength);
  Digest answer;
  answer.Add(static_cast<uint32_t>(result));
  answer.Add(reply.arg0), answer.Add(reply.arg1), answer.Add(reply.arg2);
  if (payload != nullptr && result > 0) answer.Add(payload, static_cast<size_t>(result));
  platform::MutexLock hold(answersMutex_);
  // Only a handful of questions repeat; a full table means questions that
  // vary, which are then simply counted as changes again.
  if (lastAnswers_.size() >= kRememberedAnswers) lastAnswers_.clear();
  // The first answer to a question counts as a change, the same answer again does not, and a
  // different one replaces the stored digest and counts again.
  auto [last, added] = lastAnswers_.try_emplace(question.value, answer.value);
  if (added || last->second != answer.value) {
    last->second = answer.value;
    NoteChange();
  }
}

int VirtualComm::AskNoting(uint32_t command, uint32_t arg1, uint32_t arg2, RpcPacketHeader* reply, uint8_t** payload,
                           uint32_t timeoutMs, const void* requestPayload, uint32_t requestLength, uint32_t* sent) {
  int result = Ask(command, arg1, arg2, reply, payload, timeoutMs, requestPayload, requestLength, sent);
  // Exactly -1 gives up the link; any other result is only passed on to the caller.
  if (result == -1) LoseLink();
  return result;
}

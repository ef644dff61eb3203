/*
 * Plays a panel driver from a script: operations build a request, take a scripted answer and turn
 * it into the result codes and outputs callers expect. Most go through Ask, which passes acting
 * requests straight to Wire and puts questions through a TurnQuestion first, so a known answer can
 * spare the request. Wire logs the request, picks the answer and keeps the link state. A broken
 * link stays broken, failing later requests, until Connect or Control(0) mends it. Registered
 * items live apart from this path, in values shared by registrations of the same item.
 */
#include "vistell/core/testing/panel_driver_double.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/series.h"
#include "vistell/core/stated_inflate.h"
#include "vistell/core/system_message_reply.h"

namespace {

namespace rq = panel_request;

// As a reply status it marks the panel busy after a pen-down, a resynchronisation in ReadAlarms,
// and an element picture that is not ready.
constexpr uint32_t kStatusBusy = 2;
constexpr uint32_t kAlarmStateBytes = 10;
// Upper limit passed to the inflater for pictures, 8 MiB, so a wrong stated length cannot ask for
// more.
constexpr uint32_t kMaxInflatedImage = 8u * 1024 * 1024;

// Returns null when the allocation fails. A length of 0 still asks for a buffer but copies
// nothing, as for a curve record that holds only its two numbers.
uint8_t* CopyToNew(const uint8_t* data, size_t length) {
  uint8_t* copy = AllocRpcBuffer(length);
  if (copy && length) std::memcpy(copy, data, length);
  return copy;
}

// The mask keeps a negative low value out of the upper half: low -1 and high 2 give 0x0002FFFF,
// where without it the upper half would be all ones.
uint32_t PackCorner(int32_t low, int32_t high) {
  return (static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF);
}

// "32-bit length, zlib data" from payload[skip...] into a new buffer.
int Inflate(const std::vector<uint8_t>& payload, size_t skip, uint8_t** out) {
  // Cleared first, so a failed inflation leaves the caller null and not a stale pointer. On
  // success Release passes the buffer to the caller, and the return value is the inflated length,
  // not that of the payload.
  if (out) *out = nullptr;
  ReplyBuffer buffer;
  size_t produced = 0;
  if (!InflateStatedToNew(payload.data(), payload.size(), skip, kMaxInflatedImage, &buffer, &produced)) return 0;
  if (out) *out = buffer.Release();
  return static_cast<int>(produced);
}

}  // namespace

std::vector<uint8_t> PanelCompressed(const std::vector<uint8_t>& plain, size_t lead) {
  // compressBound gives the worst case to allocate for; compress then sets size to the bytes
  // really written, and the final resize cuts the tail. "abc" with lead 1 starts 00 03 00 00 00.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> out(lead + 4 + size, 0);
  platform::StoreU32LE(out.data() + lead, static_cast<uint32_t>(plain.size()));
  compress(out.data() + lead + 4, &size, plain.data(), static_cast<uLong>(plain.size()));
  out.resize(lead + 4 + size);
  return out;
}

PanelDriverDouble::PanelDriverDouble(bool registered) : registered_(registered) {
  SetName(kPanelDriverName);
  // Puts the double where code that looks through g_Drivers can find it. The list holds a bare
  // pointer, so the destructor has to take it out again.
  if (registered_) g_Drivers.push_back(this);
}

PanelDriverDouble::~PanelDriverDouble() {
  if (registered_) g_Drivers.erase(std::remove(g_Drivers.begin(), g_Drivers.end(), this), g_Drivers.end());
}

// Drops the scripted answers only; the log and a broken link stay as they are. Requests without a
// script then meet silence.
void PanelDriverDouble::ClearAnswers() {
  standing_.clear();
  once_.clear();
}

void PanelDriverDouble::SetItemValue(uint16_t screen, uint16_t item, std::vector<uint8_t> bytes) {
  // Kept even when nobody has registered the item, so that a later RegisterItem can start from it.
  polled_[{screen, item}] = bytes;
  for (Item& i : items_) {
    if (i.screen != screen || i.item != item) continue;
    // The value keeps the size it was registered with: surplus bytes are dropped, and a shorter
    // update leaves the old tail.
    std::memcpy(i.value->data(), bytes.data(), std::min(bytes.size(), i.value->size()));
  }
}

// Copies in the order sent, so the result stays valid while further requests are made.
std::vector<PanelRequest> PanelDriverDouble::SentOf(uint32_t command) const {
  std::vector<PanelRequest> out;
  for (const PanelRequest& r : sent)
    if (r.command == command) out.push_back(r);
  return out;
}

std::vector<PanelRequest> PanelDriverDouble::Touches() const {
  std::vector<PanelRequest> out;
  for (const PanelRequest& r : sent)
    if (r.command == rq::kPenDown || r.command == rq::kPenMove || r.command == rq::kPenUp) out.push_back(r);
  return out;
}

namespace {

// As the real driver tells them apart: what acts on the panel, and the
// questions the mirror can go without.
bool Acts(uint32_t command) {
  // Listed requests skip the TurnQuestion in Ask and reach Wire each time. A new request that acts
  // on the panel must be added here, or an already known answer could take the place of sending
  // it.
  switch (command) {
    case rq::kWriteItem: case rq::kPenDown: case rq::kPenMove: case rq::kPenUp: case rq::kLogin:
    case rq::kWindowPosition: case rq::kAuxKey: case rq::kLoginWindowPosition:
      return true;
    default:
      return false;
  }
}

bool Optional(uint32_t command) {
  switch (command) {
    case rq::kClock: case rq::kElementVisibility: case rq::kDateTime: case rq::kLcdSettings:
    case rq::kAudioSettings: case rq::kCalibrationStep: case rq::kElementImage: case rq::kHistoryCurveEnable:
    case rq::kHistoryCurveLimits: case rq::kListPage:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The gate for operations that expect a reply. A request answered from the cycle appears neither
// in `sent` nor in onRequest, so a test that counts requests sees only those that went to Wire.
PanelDriverDouble::Reply PanelDriverDouble::Ask(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2,
                                                const uint8_t* payload, size_t length) {
  if (Acts(command)) return Wire(command, arg0, arg1, arg2, payload, length);
  TurnQuestion question(command, arg0, arg1, arg2, payload, length, Optional(command));
  Reply reply;
  if (const WireAnswer* known = question.CycleAnswer()) {
    // Wire does this for requests that are sent; here it is skipped, so the note has to be
    // repeated from the known answer.
    NotePanelAnswered(known->answered);
    reply.result = known->result;
    reply.answered = known->answered;
    reply.answer = known->answered ? PanelAnswer{PanelAnswer::Kind::kAnswered, known->status, known->arg1,
                                                 known->arg2, known->payload}
                                   : PanelAnswer::Silent();
    return reply;
  }
  // The lost_ check must follow this call, since Wire sets the flag. A silent reply is still
  // passed to the question, as unanswered, while one that broke the link is not.
  reply = Wire(command, arg0, arg1, arg2, payload, length);
  // A garbled reply breaks the connection, as a lost one does.
  if (!lost_)
    question.Sent({reply.result, reply.answered, reply.answer.status, reply.answer.arg1, reply.answer.arg2,
                   reply.answered ? reply.answer.payload : std::vector<uint8_t>{}});
  return reply;
}

// Stands in for the connection. The result is -1 for a broken link and otherwise the payload
// length, so an answer without payload and silence look alike there; callers that care must test
// `answered`.
PanelDriverDouble::Reply PanelDriverDouble::Wire(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2,
                                                 const uint8_t* payload, size_t length) {
  PanelRequest request{command, arg0, arg1, arg2, {}};
  if (payload && length) request.payload.assign(payload, payload + length);
  Reply reply;
  // Set before anything can return, so only the answered case below turns it back to true.
  NotePanelAnswered(false);
  // A request over a broken link is not logged and uses up no scripted answer.
  if (lost_) {
    reply.result = -1;
    return reply;
  }
  // Logged before the hook runs, so onRequest already finds the request in `sent`.
  sent.push_back(request);
  if (onRequest) onRequest(request);
  PanelAnswer answer = PanelAnswer::Silent();
  auto queued = once_.find(command);
  // Scripted has the first say, then the one-time answers in their order, then the standing one.
  // An answer from Scripted leaves the queue untouched, and with none of the three the panel stays
  // silent.
  if (std::optional<PanelAnswer> own = Scripted(request)) {
    answer = std::move(*own);
  } else if (queued != once_.end() && !queued->second.empty()) {
    answer = std::move(queued->second.front());
    queued->second.pop_front();
  } else if (auto standing = standing_.find(command); standing != standing_.end()) {
    answer = standing->second;
  }
  switch (answer.kind) {
    case PanelAnswer::Kind::kLost:
      lost_ = true;
      reply.result = -1;
      break;
    case PanelAnswer::Kind::kSilent:
      break;
    case PanelAnswer::Kind::kGarbled:
      // The result is not set to -1 here: this caller just sees no answer, and the next request is
      // the first to report the lost link.
      lost_ = true;
      break;
    case PanelAnswer::Kind::kAnswered:
      NotePanelAnswered(true);
      reply.answered = true;
      reply.result = static_cast<int>(answer.payload.size());
      reply.answer = std::move(answer);
      break;
  }
  return reply;
}

// The reply's status is ignored, so a refused request still delivers its payload. With nothing
// delivered, *out is not touched and the return is 0; the flag decides whether a lost link is also
// noted.
int PanelDriverDouble::ReadPayload(uint32_t command, uint32_t arg1, uint32_t arg2, uint8_t** out, bool notesLinkLost) {
  Reply r = Ask(command, 0, arg1, arg2);
  if (r.result == -1 && notesLinkLost) linkLostNoted = true;
  if (r.result <= 0) return 0;
  if (out) *out = CopyToNew(r.answer.payload.data(), r.answer.payload.size());
  return r.result;
}

int PanelDriverDouble::ReadFixed(uint32_t command, uint8_t* out, size_t size, bool notesLinkLost) {
  Reply r = Ask(command, 0, 0, 0);
  if (r.result == -1 && notesLinkLost) linkLostNoted = true;
  if (r.result <= 0) return 0;
  // A payload shorter than the output writes nothing at all, though its length is still returned;
  // a longer one is cut to size.
  if (out && r.answer.payload.size() >= size) std::memcpy(out, r.answer.payload.data(), size);
  return r.result;
}

int PanelDriverDouble::SendRecord(uint32_t command, const uint8_t* record, size_t size) {
  // A null record sends nothing and does not count as a lost link.
  if (!record) return 0;
  Reply r = Ask(command, 0, 1, 0, record, size);
  if (r.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  return r.result;
}

int PanelDriverDouble::Connect() {
  // Mends the link only: scripts, registered items and the log survive a reconnect.
  lost_ = false;
  return 1;
}

// Forgets registrations and screen records but leaves the link state alone.
int PanelDriverDouble::Disconnect() {
  items_.clear();
  screenRecords.clear();
  return 1;
}

// 0 mends the link without a request, 1 and 2 ask for the project's size and CRC, and other values
// return 0 unsent. A lost link gives 0 and is not noted.
int PanelDriverDouble::Control(int what, uint32_t* out) {
  if (what == 0) {
    lost_ = false;
    if (out) *out = 1;
    return 1;
  }
  if (what != 1 && what != 2) return 0;
  Reply r = Ask(what == 1 ? rq::kProjectSize : rq::kProjectCrc, 0, 0, 0);
  // Tests the answer and not the result, because the value arrives in an argument and the payload
  // length may be 0.
  if (!r.answered) return 0;
  if (out) *out = r.answer.arg1;
  return 1;
}

// Registering an item again adds an entry that shares the first one's value, so an update reaches
// each holder. The first registration fixes the size; a later descriptor with another count does
// not change it.
int PanelDriverDouble::RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) {
  if (!descriptor) return 0;
  std::shared_ptr<std::vector<uint8_t>> value;
  for (const Item& i : items_)
    if (i.screen == screen && i.item == item) value = i.value;
  if (!value) {
    // Starts zero-filled; bytes from an earlier SetItemValue are laid over it, as far as they fit.
    value = std::make_shared<std::vector<uint8_t>>(size_t{descriptor->count} * ItemSizeOfMemLen(descriptor->memLen));
    // The next poll brings what the panel holds.
    if (auto p = polled_.find({screen, item}); p != polled_.end())
      std::memcpy(value->data(), p->second.data(), std::min(p->second.size(), value->size()));
  }
  items_.push_back({screen, item, value});
  return 0;
}

int PanelDriverDouble::UnregisterItem(uint16_t screen, uint16_t item, ItemDescriptor*) {
  // Removes one entry per call, so an item registered twice needs two calls, and the remaining
  // entry keeps the shared value.
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.screen == screen && i.item == item; });
  if (it == items_.end()) return 0;
  items_.erase(it);
  return 1;
}

// Served from the registered value without a request. It returns 1 for a registered item even if
// the descriptor has no room for a value, and 0 for an unknown one.
int PanelDriverDouble::ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) {
  for (const Item& i : items_) {
    if (i.screen != screen || i.item != item) continue;
    if (descriptor && descriptor->value) {
      size_t n = size_t{descriptor->count} * ItemSizeOfMemLen(descriptor->memLen);
      // Bounded by what is asked for, what is held and what the caller's memory can take; dropping
      // any of the three could overrun a buffer.
      n = std::min({n, i.value->size(), descriptor->valueCapacity});
      if (n) std::memcpy(descriptor->value, i.value->data(), n);
    }
    return 1;
  }
  return 0;
}

int PanelDriverDouble::WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) {
  if (!descriptor) return 0;
  const size_t n = size_t{descriptor->count} * ItemSizeOfMemLen(descriptor->memLen);
  // Zero-filled, so when the descriptor carries fewer bytes than its count calls for, the rest is
  // sent as zeros.
  std::vector<uint8_t> value(n, 0);
  if (descriptor->value) std::memcpy(value.data(), descriptor->value, std::min(n, descriptor->valueCapacity));
  // The held value changes before the link is checked, so ReadItem returns the written value even
  // if the write was never sent.
  for (Item& i : items_)
    if (i.screen == screen && i.item == item) std::memcpy(i.value->data(), value.data(), std::min(n, i.value->size()));
  // The serialised descriptor comes first and the value bytes follow directly behind it.
  std::vector<uint8_t> payload(kItemDescriptorWireSize);
  SerializeItemDescriptor(*descriptor, payload.data());
  payload.insert(payload.end(), value.begin(), value.end());
  // Sent without waiting for an answer.
  if (lost_) {
    linkLostNoted = true;
    return 0;
  }
  // Goes round Ask and Wire, so a write uses up no scripted answer and leaves the panel-answered
  // note unchanged.
  sent.push_back({rq::kWriteItem, 0, 0, 0, payload});
  if (onRequest) onRequest(sent.back());
  return 0;
}

int PanelDriverDouble::GetScreenRecords(uint8_t** out) {
  const int count = static_cast<int>(screenRecords.size());
  // With a null `out` the caller learns just the count; with no records *out is left alone.
  if (count == 0 || !out) return count;
  uint8_t* buffer = AllocRpcBuffer(screenRecords.size() * kScreenRecordSize);
  for (size_t i = 0; i < screenRecords.size(); ++i) {
    // Cleared first, so a short record is padded with zeros; a long one is cut to
    // kScreenRecordSize.
    std::memset(buffer + i * kScreenRecordSize, 0, kScreenRecordSize);
    std::memcpy(buffer + i * kScreenRecordSize, screenRecords[i].data(),
                std::min(screenRecords[i].size(), kScreenRecordSize));
  }
  *out = buffer;
  return count;
}

int PanelDriverDouble::SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) {
  Reply r = Ask(command, a0, a1, a2);
  if (r.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  // Only an answered pen-down moves the busy state. Status 2 raises it from 0 to 1 and leaves
  // another non-zero value alone, any other status clears it, and silence changes nothing.
  if (command == rq::kPenDown && r.answered) {
    if (r.answer.status == kStatusBusy) {
      if (g_PanelBusy == 0) g_PanelBusy = 1;
    } else {
      g_PanelBusy = 0;
    }
  }
  return r.result;
}

int PanelDriverDouble::ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) {
  Reply r = Ask(rq::kCurve, 0, 0, 0);
  if (r.result == -1) linkLostNoted = true;
  if (r.result <= 0) return 0;
  platform::ByteReader in(r.answer.payload);
  while (!in.AtEnd()) {
    const uint32_t length = in.U32LE();
    // A length must cover the two 16-bit numbers and fit in what is left; otherwise the walk ends
    // with 0, since the start of the next record is unknown.
    if (!in.ok() || length < 4 || !in.Has(length)) return 0;
    // The record gets a reader of its own and the outer one moves on at once, so the walk stays
    // aligned whatever is read from the record.
    platform::ByteReader record(in.current(), length);
    in.Skip(length);
    const uint16_t recordScreen = record.U16LE();
    const uint16_t recordElement = record.U16LE();
    if (recordScreen == screen && recordElement == element) {
      if (out) *out = CopyToNew(record.current(), record.remaining());
      return static_cast<int>(length - 4);
    }
  }
  return 0;
}

int PanelDriverDouble::ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) {
  const uint32_t a1 = PackCorner(x0, y0), a2 = PackCorner(x1, y1);
  Reply compressed = Ask(rq::kImageCompressed, 0, a1, a2);
  // Once a compressed payload has come, its inflation decides: if that fails the result is 0, and
  // the plain picture is not requested.
  if (compressed.result > 0) return Inflate(compressed.answer.payload, 0, out);
  // Also reached when the compressed request found the link lost; this second one then gets -1 and
  // notes it.
  Reply plain = Ask(rq::kImage, 0, a1, a2);
  if (plain.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  if (plain.result > 0 && out) *out = CopyToNew(plain.answer.payload.data(), plain.answer.payload.size());
  return plain.result;
}

int PanelDriverDouble::ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) {
  // The 12-byte record is packed by hand: buffer, flag, first, count. The flag stands second here
  // though it comes after the count in the parameters.
  uint8_t request[12];
  platform::StoreU16LE(request, buffer);
  platform::StoreU16LE(request + 2, flag);
  platform::StoreU32LE(request + 4, first);
  platform::StoreU32LE(request + 8, count);
  Reply r = Ask(rq::kHistory, 0, 1, 0, request, sizeof request);
  if (r.result == -1) linkLostNoted = true;
  if (r.result <= 0) return 0;
  if (out) *out = CopyToNew(r.answer.payload.data(), r.answer.payload.size());
  return r.result;
}

int PanelDriverDouble::ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) {
  Reply r = Ask(command, 0, first, count ? *count : 0);
  if (r.result == -1) linkLostNoted = true;
  // Without an answer *count keeps the caller's value, unlike a refusal, which sets it to 0.
  if (!r.answered) return 0;
  const uint32_t status = r.answer.status;
  if (status != 0 && status != kStatusBusy) {
    if (count) *count = 0;
    return -2;
  }
  if (count) *count = r.answer.arg2;
  // Keeps a resynchronising caller from reading past the payload: a claim of 9 with 20 bytes
  // becomes min(9, 20 / 10) = 2.
  if (count && status == kStatusBusy && command == rq::kAlarmStates)
    *count = std::min<uint32_t>(*count, static_cast<uint32_t>(r.result) / kAlarmStateBytes);
  if (out && r.result > 0) *out = CopyToNew(r.answer.payload.data(), r.answer.payload.size());
  // The buffer and count have been delivered by now, so -3 comes with data the caller can use and
  // has to release.
  return status == kStatusBusy ? -3 : r.result;
}

int PanelDriverDouble::SendWindowPosition(const uint8_t* record) {
  return SendRecord(rq::kWindowPosition, record, kWindowPositionSize);
}

int PanelDriverDouble::SendLoginWindowPosition(const uint8_t* record) {
  return SendRecord(rq::kLoginWindowPosition, record, kLoginWindowPositionSize);
}

// The password is not kept: the logged request has no payload, so a test can see that a login was
// asked for but not with which text.
int PanelDriverDouble::Login(const char*) {
  Reply r = Ask(rq::kLogin, 0, 0, 0);
  if (r.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  // A refused password, or no answer, is no login.
  if (!r.answered || r.answer.status != 0) return 1;
  return r.result;
}

int PanelDriverDouble::ReadClock(uint8_t out[14]) { return ReadFixed(rq::kClock, out, 14, true); }

int PanelDriverDouble::ReadDateTime(uint8_t out[15]) { return ReadFixed(rq::kDateTime, out, 15, false); }

int PanelDriverDouble::ReadInputText(uint8_t** out, uint32_t* value) {
  Reply r = Ask(rq::kInputText, 0, 0, 0);
  if (r.result == -1) linkLostNoted = true;
  // Only a negative result ends here: an answer with an empty text has length 0 and must still
  // deliver its number.
  if (r.result < 0) return 0;
  if (value && r.answered) *value = r.answer.arg1;
  if (r.result > 0 && out) *out = CopyToNew(r.answer.payload.data(), r.answer.payload.size());
  return r.result;
}

int PanelDriverDouble::ReadPasswordTable(char out[kPasswordTableSize]) {
  Reply texts = Ask(rq::kPasswordTexts, 0, 0, 0);
  if (texts.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  // Four bytes or more means the key came, and the texts are taken from behind it. The returned
  // length includes the key, so a full table gives 76.
  if (texts.result >= 4) {
    const size_t n = std::min<size_t>(kPasswordTableSize, texts.answer.payload.size() - 4);
    if (out) std::memcpy(out, texts.answer.payload.data() + 4, n);
    return texts.result;
  }
  Reply numbers = Ask(rq::kPasswordNumbers, 0, 0, 0);
  if (numbers.result == -1) linkLostNoted = true;
  // 36 is the 4-byte key plus eight 32-bit numbers; anything shorter leaves the output untouched.
  if (numbers.result < 36) return 0;
  platform::ByteReader in(numbers.answer.payload);
  in.Skip(4);
  // "%08x" fills a 9-byte cell exactly with eight digits and the terminator. 42 prints as
  // "0000002a" on the B series and as "2a" elsewhere.
  for (int i = 0; out && i < 8; ++i) std::snprintf(out + 9 * i, 9, IsSeriesB() ? "%08x" : "%x", in.U32LE());
  return numbers.result;
}

int PanelDriverDouble::PressAuxKey(uint32_t key) {
  Reply r = Ask(rq::kAuxKey, 0, key, 0);
  if (r.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  return r.result;
}

int PanelDriverDouble::ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                                         uint32_t* boxType) {
  Reply r = Ask(rq::kSystemMessage, 0, 0, 0);
  if (r.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  if (r.result <= 0) return r.result;
  SystemMessageReply message;
  // The reply's arguments go in with the payload because they carry the text lengths. If the reply
  // cannot be read, the outputs stay untouched, as they are written only in the step after.
  if (!ReadSystemMessageReply(r.answer.payload.data(), r.answer.payload.size(), r.answer.arg1, r.answer.arg2,
                              &message))
    return 0;
  DeliverSystemMessage(message, text, textCapacity, title, titleCapacity, boxType);
  return r.result;
}

int PanelDriverDouble::ReadElementVisibility(uint8_t** out) {
  return ReadPayload(rq::kElementVisibility, 0, 0, out, false);
}

int PanelDriverDouble::ReadLcdSettings(uint8_t out[2]) {
  Reply r = Ask(rq::kLcdSettings, 0, 0, 0);
  if (r.result == -1) return 0;
  // The answered test keeps silence from writing zeros over the caller's bytes. The link-lost note
  // is left out on purpose of the contract, which expects it clear here.
  if (out && r.answered) platform::StoreU16LE(out, static_cast<uint16_t>(r.answer.arg1));
  return r.result;
}

int PanelDriverDouble::ReadAudioSettings(uint8_t out[4]) {
  Reply r = Ask(rq::kAudioSettings, 0, 0, 0);
  if (r.result == -1) return 0;
  if (out && r.answered) {
    platform::StoreU16LE(out, static_cast<uint16_t>(r.answer.arg1));
    platform::StoreU16LE(out + 2, static_cast<uint16_t>(r.answer.arg2));
  }
  return r.result;
}

int PanelDriverDouble::ReadCalibrationStep(uint32_t* out) {
  Reply r = Ask(rq::kCalibrationStep, 0, 0, 0);
  if (r.result == -1) return 0;
  if (out && r.answered) *out = r.answer.arg1;
  return r.result;
}

int PanelDriverDouble::ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right,
                                        int32_t bottom, uint8_t** out) {
  uint8_t request[8];
  // Each corner has its horizontal value in the low half and its vertical one in the high half, so
  // the parameters are regrouped from top, left, right, bottom.
  platform::StoreU32LE(request, PackCorner(left, top));
  platform::StoreU32LE(request + 4, PackCorner(right, bottom));
  Reply r = Ask(rq::kElementImage, 0, screen, element, request, sizeof request);
  if (r.result > 0) return Inflate(r.answer.payload, 0, out);
  // Busy is reported only when no payload came; a payload is inflated whatever its status.
  if (r.result == 0 && r.answered && r.answer.status == kStatusBusy) return -1;
  // To the caller -1 means busy, so a lost link has to be turned into 0.
  return r.result == -1 ? 0 : r.result;
}

int PanelDriverDouble::ReadHistoryCurveEnable(uint16_t screen, uint16_t element, uint8_t** out) {
  return ReadPayload(rq::kHistoryCurveEnable, screen, element, out, false);
}

int PanelDriverDouble::ReadHistoryCurveLimits(uint16_t screen, uint16_t element, uint8_t** out) {
  return ReadPayload(rq::kHistoryCurveLimits, screen, element, out, false);
}

int PanelDriverDouble::ReadListPage(uint16_t screen, uint16_t element, uint8_t** out) {
  return ReadPayload(rq::kListPage, screen, element, out, false);
}

int PanelDriverDouble::ReadAccountTable(uint8_t* buffer, size_t capacity) {
  Reply r = Ask(rq::kAccountTable, 0, 0, 0);
  if (r.result == -1) linkLostNoted = true;
  // The buffer is tested after the request, so a null one still shows in the log and still notes a
  // lost link.
  if (r.result <= 0 || !buffer) return 0;
  // One byte, a 32-bit inflated length and zlib data, inflated in place.
  size_t produced = 0;
  const std::vector<uint8_t>& payload = r.answer.payload;
  return InflateStated(payload.data(), payload.size(), 1, buffer, capacity, &produced) ? static_cast<int>(produced) : 0;
}

// These four pass true and note a lost link, unlike the visibility, curve and list-page reads
// above.
int PanelDriverDouble::ReadLoginItems(uint8_t** out) { return ReadPayload(rq::kLoginItems, 0, 0, out, true); }
int PanelDriverDouble::ReadLoginBlockA(uint8_t** out) { return ReadPayload(rq::kLoginBlockA, 0, 0, out, true); }
int PanelDriverDouble::ReadLoginSettings(uint8_t** out) { return ReadPayload(rq::kLoginSettings, 0, 0, out, true); }
int PanelDriverDouble::ReadLoginBlockB(uint8_t** out) { return ReadPayload(rq::kLoginBlockB, 0, 0, out, true); }

int PanelDriverDouble::ReadPanelInfo(uint32_t* info, uint32_t* firmware) {
  Reply r = Ask(rq::kPanelInfo, 0, 0, 0);
  if (r.result == -1) {
    linkLostNoted = true;
    return 0;
  }
  // The status is not looked at, so a refusal fills both values too. Silence leaves them alone and
  // also returns 0, so the result by itself does not tell the two apart.
  if (r.answered) {
    if (info) *info = r.answer.arg1;
    if (firmware) *firmware = r.answer.arg2;
  }
  return r.result;
}

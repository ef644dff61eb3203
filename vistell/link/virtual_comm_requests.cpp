// The request operations of the driver: one panel request each (the image
// read two). Every length and count in a reply is checked before use.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/debug.h"
#include "vistell/core/series.h"
#include "vistell/core/stated_inflate.h"
#include "vistell/core/system_message_reply.h"
#include "vistell/link/globals.h"
#include "vistell/link/scramble.h"
#include "vistell/link/login_item.h"
#include "vistell/link/virtual_comm.h"

namespace {

constexpr uint32_t kTimeoutMs = 5000;
// Used for the image, history and alarm reads; the other requests here wait only kTimeoutMs.
constexpr uint32_t kLongTimeoutMs = 60000;
// The largest picture a panel sends: 1024 x 768 at 32 bits with room to spare.
constexpr uint32_t kMaxInflatedImage = 8u * 1024 * 1024;
// Value of arg0 in a reply. What it leads to depends on the request: SendEvent marks the panel
// busy after a pen-down, ReadAlarms returns -3, and ReadElementImage returns -1 when no picture
// came with it.
constexpr uint32_t kStatusBusy = 2;

// Must hold before arg0, arg1 or arg2 of a reply is believed; a result other than -1 does not show
// by itself that the header was filled in.
bool Answered(const RpcPacketHeader& reply) { return reply.magic == kRpcMagic; }

// Packs two coordinates into one request word, `low` in the lower half: (10, 20) gives 0x0014000A.
// The mask matters for negative values, since the sign bits of a `low` of -1 would otherwise
// overwrite the upper half.
uint32_t PackCorner(int32_t low, int32_t high) {
  return (static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF);
}

// The result belongs to the caller and is null when the allocation fails. A length of 0 skips the
// copy, so `data` is not touched then.
uint8_t* CopyToNew(const uint8_t* data, size_t length) {
  uint8_t* copy = AllocRpcBuffer(length);
  if (copy && length) std::memcpy(copy, data, length);
  return copy;
}

}  // namespace

// `*out` is cleared first, so after a failure the caller holds null and a result of 0. On success
// the buffer passes to the caller with Release.
int VirtualComm::Inflate(const uint8_t* payload, size_t length, size_t skip, uint8_t** out) {
  if (out) *out = nullptr;
  ReplyBuffer buffer;
  size_t produced = 0;
  if (!InflateStatedToNew(payload, length, skip, kMaxInflatedImage, &buffer, &produced)) return 0;
  if (out) *out = buffer.Release();
  return static_cast<int>(produced);
}

// Common path of the requests that need only the payload. `setsLinkLost` selects AskNoting,
// through which a failed transaction also marks the session's link as lost; with Ask the link
// state stays as it is. The caller owns `*out` after a positive result.
int VirtualComm::ReadPayload(uint32_t command, uint32_t arg1, uint32_t arg2, uint8_t** out, bool setsLinkLost) {
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result = setsLinkLost ? AskNoting(command, arg1, arg2, &reply, payload.Out(), kTimeoutMs)
                            : Ask(command, arg1, arg2, &reply, payload.Out(), kTimeoutMs);
  // Failure, an empty answer and a missing payload all become 0 here, and `*out` is then left
  // unwritten, so callers should initialise it.
  if (result <= 0 || !payload) return 0;
  if (out) *out = payload.Release();
  return result;
}

int VirtualComm::SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) {
  // Noted before the request goes out, so an event that fails still counts as a change.
  NoteChange();
  RpcPacketHeader header = MakeRpcHeader(command, a0, a1, a2);
  RpcPacketHeader reply{};
  // With the magic cleared, Answered below holds only if the transaction really filled the header
  // in.
  reply.magic = 0;
  int result = client_->Transact(&header, nullptr, &reply, nullptr, kTimeoutMs);
  if (result == -1) {
    LoseLink();
    return 0;
  }
  if (command == kCmdPenDown && Answered(reply)) {
    if (reply.arg0 == kStatusBusy) {
      // The start time is taken only on the step from free to busy. Busy answers at ticks 1000 and
      // 1400 leave 1000, so the wait is measured from the first one.
      if (g_PanelBusy == 0) {
        g_PanelBusy = 1;
        g_PanelBusySince = platform::TickCount();
      }
    } else {
      g_PanelBusy = 0;
      g_PanelBusySince = 0;
    }
  }
  return result;
}

// The request names no element: the reply is a run of records, searched here for the first with
// the wanted ids. A record is a 4-byte length, then screen, element and data. The length counts
// the two ids but not itself, so 12 means 8 data bytes, and 8 is returned.
int VirtualComm::ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) {
  ReplyBuffer payload;
  int length = ReadPayload(kCmdCurve, 0, 0, payload.Out(), true);
  if (length <= 0) return 0;
  platform::ByteReader in(payload.get(), static_cast<size_t>(length));
  int result = 0;
  while (!in.AtEnd()) {
    uint32_t recordLength = in.U32LE();
    // Below 4 the record could not hold its two ids, and `recordLength - 4` further down would
    // wrap around. Such a record ends the search with result 0.
    if (!in.ok() || recordLength < 4 || !in.Has(recordLength)) {
      DebugPrint("Curve data error ...\n");
      break;
    }
    // The record gets a reader of its own, and the outer one moves past it at once, so the next
    // round starts at the next record however much of this one was read.
    platform::ByteReader record(in.current(), recordLength);
    in.Skip(recordLength);
    const uint16_t recordScreen = record.U16LE();
    const uint16_t recordElement = record.U16LE();
    if (recordScreen == screen && recordElement == element) {
      // The match lies inside the payload, which is released on return, so its data has to be
      // copied out.
      ReplyBuffer copy(CopyToNew(record.current(), record.remaining()));
      if (copy) {
        if (out) *out = copy.Release();
        result = static_cast<int>(recordLength - 4);
      }
      break;
    }
  }
  return result;
}

// Asks for the compressed picture first and for the plain one only if that brings no payload. A
// failed first request leaves the link state alone; only the second one failing loses the link.
int VirtualComm::ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) {
  const uint32_t a1 = PackCorner(x0, y0), a2 = PackCorner(x1, y1);
  RpcPacketHeader reply;
  {
    ReplyBuffer payload;
    int result = Ask(kCmdImageCompressed, a1, a2, &reply, payload.Out(), kLongTimeoutMs);
    // A compressed payload settles the call: if it does not inflate, the result is 0 and no plain
    // request follows.
    if (result > 0 && payload) return Inflate(payload.get(), static_cast<size_t>(result), 0, out);
  }
  ReplyBuffer plain;
  int result = Ask(kCmdImage, a1, a2, &reply, plain.Out(), kLongTimeoutMs);
  if (result == -1) {
    LoseLink();
    return 0;
  }
  if (result > 0 && plain && out) *out = plain.Release();
  return result;
}

// The request is 12 bytes, little-endian: buffer at 0, flag at 2, first at 4, count at 8. The flag
// comes second on the wire although it is the last input parameter.
int VirtualComm::ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) {
  uint8_t request[12];
  platform::StoreU16LE(request, buffer);
  platform::StoreU16LE(request + 2, flag);
  platform::StoreU32LE(request + 4, first);
  platform::StoreU32LE(request + 8, count);
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result = AskNoting(kCmdHistory, 1, 0, &reply, payload.Out(), kLongTimeoutMs, request, sizeof(request));
  if (result <= 0 || !payload) return 0;
  if (out) *out = payload.Release();
  return result;
}

// `count` goes in as the number wanted and comes back as the number the panel states. The result
// is 0 without an answer, -2 for a refusal (count set to 0), -3 for a resynchronising answer,
// otherwise the payload length.
int VirtualComm::ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) {
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result = AskNoting(command, first, count ? *count : 0, &reply, payload.Out(), kLongTimeoutMs);
  if (result == -1 || !Answered(reply)) return 0;
  if (reply.arg0 != 0 && reply.arg0 != kStatusBusy) {
    DebugPrint("GET ALARM is BUSY %d, %d\n", first, count ? *count : 0);
    if (count) *count = 0;
    return -2;
  }
  // For a resynchronising state answer this is only a first value: if the panel states 5 but the
  // payload has 35 bytes, the cap below makes it 3. A negative result counts as 0 bytes.
  if (count) *count = reply.arg2;
  // A resynchronising answer hands its payload on without its length, so the
  // state count is held to the whole 10-byte records the payload carries.
  if (count && reply.arg0 == kStatusBusy && command == kCmdAlarmStates)
    *count = std::min<uint32_t>(*count, static_cast<uint32_t>(std::max(result, 0)) / kAlarmStateBytes);
  // This also happens when -3 is returned, so a caller must free the buffer by looking at the
  // pointer, not at the sign of the result.
  if (out && payload) *out = payload.Release();
  return reply.arg0 == kStatusBusy ? -3 : result;
}

// `record` must point to kWindowPositionSize bytes. Null sends nothing.
int VirtualComm::SendWindowPosition(const uint8_t* record) {
  if (!record) return 0;
  RpcPacketHeader reply;
  int result = AskNoting(kCmdWindowPosition, 1, 0, &reply, nullptr, kTimeoutMs, record, kWindowPositionSize);
  return result == -1 ? 0 : result;
}

int VirtualComm::SendLoginWindowPosition(const uint8_t* record) {
  if (!record) return 0;
  RpcPacketHeader reply;
  int result =
      AskNoting(kCmdLoginWindowPosition, 1, 0, &reply, nullptr, kTimeoutMs, record, kLoginWindowPositionSize);
  return result == -1 ? 0 : result;
}

int VirtualComm::Login(const char* password) {
  // Runs whatever the answer will be. The new level is not set here; it arrives with the head of
  // the next screen-data poll.
  NoteChange();
  RpcPacketHeader reply;
  const int result = client_->SendLogin(password, &reply);
  if (result == -1) {
    LoseLink();
    return 0;
  }
  // A refused password, or no answer in time, is no login: 1, never the 0 of
  // an accepted one. Only a failed transaction is a lost link.
  if (!Answered(reply) || reply.arg0 != 0) return 1;
  return result;
}

// Returns the length of the reply, not of the copy, so callers must compare it with `size`. For a
// 14-byte clock, a reply of 10 returns 10 and copies nothing, while one of 20 returns 20 and
// copies the first 14.
int VirtualComm::ReadFixed(uint32_t command, uint8_t* out, size_t size, bool setsLinkLost) {
  ReplyBuffer payload;
  int length = ReadPayload(command, 0, 0, payload.Out(), setsLinkLost);
  // A shorter reply leaves the output as it was.
  if (length >= static_cast<int>(size) && out) std::memcpy(out, payload.get(), size);
  return length;
}

int VirtualComm::ReadClock(uint8_t out[14]) { return ReadFixed(kCmdClock, out, 14, true); }

// Unlike ReadClock, a failure here does not mark the link as lost.
int VirtualComm::ReadDateTime(uint8_t out[15]) { return ReadFixed(kCmdDateTime, out, 15, false); }

int VirtualComm::ReadInputText(uint8_t** out, uint32_t* value) {
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result = AskNoting(kCmdInputText, 0, 0, &reply, payload.Out(), kTimeoutMs);
  if (result < 0) return 0;
  // The value travels in the header, so it is delivered even when the reply carries no text.
  if (value && Answered(reply)) *value = reply.arg1;
  if (result > 0 && payload && out) *out = payload.Release();
  return result;
}

// Asks for the passwords as texts and, if that reply is shorter than 4 bytes, as numbers that are
// formatted here. The number path fills eight slots of 9 bytes, so it writes within the first 72
// bytes of `out`.
int VirtualComm::ReadPasswordTable(char out[kPasswordTableSize]) {
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result = AskNoting(kCmdPasswordTexts, 0, 0, &reply, payload.Out(), kTimeoutMs);
  if (result == -1) return 0;
  if (result >= 4 && payload) {
    // Unscrambled in place over the whole payload, before the reader skips the first 4 bytes.
    UnscrambleBuffer(payload.get(), static_cast<size_t>(result), 1);
    platform::ByteReader texts(payload.get(), static_cast<size_t>(result));
    texts.Skip(4);
    if (out) texts.Read(out, std::min<size_t>(kPasswordTableSize, texts.remaining()));
    return result;
  }
  result = AskNoting(kCmdPasswordNumbers, 0, 0, &reply, payload.Out(), kTimeoutMs);
  // 36 is the 4 skipped bytes plus eight 4-byte numbers. A shorter reply leaves `out` untouched.
  if (result < 36 || !payload) return 0;
  UnscrambleBuffer(payload.get(), static_cast<size_t>(result), 1);
  const bool seriesB = IsSeriesB() != 0;
  platform::ByteReader numbers(payload.get(), static_cast<size_t>(result));
  numbers.Skip(4);
  // A slot holds up to 8 hex digits and the terminator; slot 2 starts at byte 18. The value 0x1A2B
  // becomes "00001a2b" on series B and "1a2b" elsewhere.
  for (int i = 0; out && i < 8; ++i) std::snprintf(out + 9 * i, 9, seriesB ? "%08x" : "%x", numbers.U32LE());
  return result;
}

int VirtualComm::PressAuxKey(uint32_t key) {
  RpcPacketHeader reply;
  int result = AskNoting(kCmdAuxKey, key, 0, &reply, nullptr, kTimeoutMs);
  return result == -1 ? 0 : result;
}

int VirtualComm::ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                                   uint32_t* boxType) {
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result = AskNoting(kCmdSystemMessage, 0, 0, &reply, payload.Out(), kTimeoutMs);
  if (result <= 0 || !payload) return result == -1 ? 0 : result;
  // The whole layout is checked first, so a malformed reply changes no output.
  SystemMessageReply message;
  if (!ReadSystemMessageReply(payload.get(), static_cast<size_t>(result), reply.arg1, reply.arg2, &message)) return 0;
  DeliverSystemMessage(message, text, textCapacity, title, titleCapacity, boxType);
  return result;
}

int VirtualComm::ReadElementVisibility(uint8_t** out) { return ReadPayload(kCmdElementVisibility, 0, 0, out, false); }

int VirtualComm::ReadLcdSettings(uint8_t out[2]) {
  RpcPacketHeader reply;
  int result = Ask(kCmdLcdSettings, 0, 0, &reply, nullptr, kTimeoutMs);
  if (result == -1) return 0;
  if (out && Answered(reply)) platform::StoreU16LE(out, static_cast<uint16_t>(reply.arg1));
  return result;
}

// Both settings come in the header, so no payload is asked for. The low 16 bits of arg1 go to
// bytes 0 and 1, those of arg2 to bytes 2 and 3.
int VirtualComm::ReadAudioSettings(uint8_t out[4]) {
  RpcPacketHeader reply;
  int result = Ask(kCmdAudioSettings, 0, 0, &reply, nullptr, kTimeoutMs);
  if (result == -1) return 0;
  if (out && Answered(reply)) {
    platform::StoreU16LE(out, static_cast<uint16_t>(reply.arg1));
    platform::StoreU16LE(out + 2, static_cast<uint16_t>(reply.arg2));
  }
  return result;
}

int VirtualComm::ReadCalibrationStep(uint32_t* out) {
  RpcPacketHeader reply;
  int result = Ask(kCmdCalibrationStep, 0, 0, &reply, nullptr, kTimeoutMs);
  if (result == -1) return 0;
  if (out && Answered(reply)) *out = reply.arg1;
  return result;
}

// Note the parameter order: top comes before left, yet each corner is packed with its horizontal
// value in the lower half.
int VirtualComm::ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right,
                                  int32_t bottom, uint8_t** out) {
  uint8_t request[8];
  platform::StoreU32LE(request, PackCorner(left, top));
  platform::StoreU32LE(request + 4, PackCorner(right, bottom));
  RpcPacketHeader reply;
  ReplyBuffer payload;
  int result =
      Ask(kCmdElementImage, screen, element, &reply, payload.Out(), kLongTimeoutMs, request, sizeof(request));
  if (result > 0 && payload) return Inflate(payload.get(), static_cast<size_t>(result), 0, out);
  // Here -1 means that the panel is busy, which is why a failed transaction is turned into 0
  // below.
  if (result == 0 && Answered(reply) && reply.arg0 == kStatusBusy) return -1;
  return result == -1 ? 0 : result;
}

int VirtualComm::ReadHistoryCurveEnable(uint16_t screen, uint16_t element, uint8_t** out) {
  return ReadPayload(kCmdHistoryCurveEnable, screen, element, out, false);
}

int VirtualComm::ReadHistoryCurveLimits(uint16_t screen, uint16_t element, uint8_t** out) {
  return ReadPayload(kCmdHistoryCurveLimits, screen, element, out, false);
}

int VirtualComm::ReadListPage(uint16_t screen, uint16_t element, uint8_t** out) {
  return ReadPayload(kCmdListPage, screen, element, out, false);
}

// The table arrives compressed and is inflated straight into the caller's buffer, with `capacity`
// passed on as its size.
int VirtualComm::ReadAccountTable(uint8_t* buffer, size_t capacity) {
  ReplyBuffer payload;
  const int length = ReadPayload(kCmdAccountTable, 0, 0, payload.Out(), true);
  return length > 0 ? InflateAccountTable(payload.get(), static_cast<size_t>(length), buffer, capacity) : 0;
}

// PollLoginItems calls this after the screen-data request. These four login reads mark the link as
// lost on failure; the list and history-curve reads above do not.
int VirtualComm::ReadLoginItems(uint8_t** out) { return ReadPayload(kCmdLoginItems, 0, 0, out, true); }
int VirtualComm::ReadLoginBlockA(uint8_t** out) { return ReadPayload(kCmdLoginBlockA, 0, 0, out, true); }
int VirtualComm::ReadLoginSettings(uint8_t** out) { return ReadPayload(kCmdLoginSettings, 0, 0, out, true); }
int VirtualComm::ReadLoginBlockB(uint8_t** out) { return ReadPayload(kCmdLoginBlockB, 0, 0, out, true); }

int VirtualComm::ReadPanelInfo(uint32_t* info, uint32_t* firmware) {
  RpcPacketHeader reply;
  int result = AskNoting(kCmdPanelInfo, 0, 0, &reply, nullptr, kTimeoutMs);
  if (result == -1) return 0;
  if (Answered(reply)) {
    if (info) *info = reply.arg1;
    if (firmware) *firmware = reply.arg2;
  }
  return result;
}

/*
 * Answers a test's panel requests from values set beforehand and keeps an ordered list of the
 * calls made. Except for ReadItem, Poll and GetScreenRecords, which finish here, the overrides
 * note the call and pass it on to PanelDriverDouble; Scripted is the hook that supplies the
 * scripted bytes for a request. The script is read at the time of each call, so a test can change
 * it between two steps. The list of calls grows until ClearCalls, so a test clears it before the
 * step it wants to look at.
 */
#include "scripted_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/link/rpc_packet.h"

ScriptedDriver::ScriptedDriver() : PanelDriverDouble(false) {}

namespace {

// Nothing scripted leaves the double's own answers (by default none).
std::optional<PanelAnswer> Given(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return std::nullopt;
  return PanelAnswer::Bytes(bytes);
}

}  // namespace

// No value means the script has nothing to say about the request, which differs from Silent, an
// explicit lack of answer. The pictures are used up as they are asked for; the other scripted
// values stay and answer again.
std::optional<PanelAnswer> ScriptedDriver::Scripted(const PanelRequest& r) {
  switch (r.command) {
    case kCmdClock: return clockResult > 0 ? Given(clock) : std::nullopt;
    case kCmdInputText: return Given({typedText.begin(), typedText.end()});
    case kCmdElementVisibility: return Given(visibility);
    case kCmdImageCompressed: {
      if (images.empty()) return std::nullopt;
      // Moved out before pop_front destroys the entry. An empty entry is used up too, so it can
      // stand for one unanswered request between two answered ones.
      std::vector<uint8_t> reply = std::move(images.front());
      images.pop_front();
      return reply.empty() ? PanelAnswer::Silent() : PanelAnswer::Bytes(PanelCompressed(reply));
    }
    case kCmdSystemMessage: {
      if (messageResult <= 0) return std::nullopt;
      // The box type, then the two texts by the lengths in the arguments.
      platform::ByteWriter payload;
      payload.U32LE(messageType);
      for (const std::string* text : {&messageText, &messageTitle}) {
        // An empty text still takes four zero bytes in the payload, while its length in the answer
        // stays 0. Text "Hi" with an empty title gives 4 + 2 + 4 = 10 bytes and the lengths 2 and
        // 0.
        if (text->empty()) payload.U32LE(0);
        for (char c : *text) payload.U8(static_cast<uint8_t>(c));
      }
      return PanelAnswer{PanelAnswer::Kind::kAnswered, 0, static_cast<uint32_t>(messageText.size()),
                         static_cast<uint32_t>(messageTitle.size()), payload.Release()};
    }
    default: return std::nullopt;
  }
}

void ScriptedDriver::Note(const char* name, std::vector<int64_t> args) { calls.push_back({name, std::move(args)}); }

std::vector<DriverCall> ScriptedDriver::CallsNamed(const std::string& name) const {
  std::vector<DriverCall> out;
  for (const DriverCall& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

int ScriptedDriver::Connect() {
  // Noted before the double runs, here and in the other overrides, so the call is on record
  // whatever the result.
  Note("Connect");
  return PanelDriverDouble::Connect();
}

int ScriptedDriver::Disconnect() {
  Note("Disconnect");
  return PanelDriverDouble::Disconnect();
}

int ScriptedDriver::Control(int what, uint32_t* out) {
  Note("Control", {what});
  return PanelDriverDouble::Control(what, out);
}

// Replaces the item's earlier value, low byte first: 0x1234 with wordBytes 2 is stored as 34 12,
// and with wordBytes 1 only 34 is kept. wordBytes must not exceed 4, the width of a word here. An
// empty list still leaves an entry, so ReadItem finds the item but copies nothing.
void ScriptedDriver::SetItemWords(uint16_t screen, uint16_t element, size_t wordBytes,
                                  const std::vector<uint32_t>& words) {
  std::vector<uint8_t>& bytes = itemValues[{screen, element}];
  bytes.clear();
  for (uint32_t w : words)
    for (size_t i = 0; i < wordBytes; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void ScriptedDriver::SetItemText(uint16_t screen, uint16_t element, const std::string& text) {
  // The characters alone are stored, without a terminating zero.
  itemValues[{screen, element}].assign(text.begin(), text.end());
}

void ScriptedDriver::SetClock(uint16_t second, uint16_t minute, uint16_t hour, uint16_t day, uint16_t month,
                              uint16_t weekday, uint16_t year) {
  clock.clear();
  for (uint16_t v : {second, minute, hour, day, month, weekday, year}) {
    clock.push_back(static_cast<uint8_t>(v));
    clock.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Seven fields of two bytes make 14, which switches the answer on; setting clockResult back to 0
  // switches it off and keeps the bytes.
  clockResult = static_cast<int>(clock.size());
}

int ScriptedDriver::ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* d) {
  Note("ReadItem", {screen, item});
  auto it = itemValues.find({screen, item});
  // The item's own entry comes first, then anyItem; itemFound and itemByte count only when neither
  // applies.
  const std::vector<uint8_t>* bytes = it != itemValues.end() ? &it->second : anyItem.empty() ? nullptr : &anyItem;
  if (bytes) {
    if (d && d->value) {
      const size_t wanted = size_t{d->count} * ItemSizeOfMemLen(d->memLen);
      // The shortest of the three decides: three 2-byte values wanted, 4 bytes scripted and room
      // for 12 copy 4 bytes, and the rest of the caller's buffer stays as it was.
      const size_t n = std::min({wanted, bytes->size(), d->valueCapacity});
      // An empty vector may hand out a null pointer, which memcpy must not get even for a length
      // of zero.
      if (n) std::memcpy(d->value, bytes->data(), n);
    }
    return 1;
  }
  if (!itemFound) return 0;
  if (d && d->value && d->valueCapacity > 0) d->value[0] = itemByte;
  return 1;
}

int ScriptedDriver::WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* d) {
  Note("WriteItem", {screen, item});
  return PanelDriverDouble::WriteItem(screen, item, d);
}

int ScriptedDriver::RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* d) {
  // A missing descriptor is recorded as -1 for both fields.
  Note("RegisterItem", {screen, item, d ? d->memLen : -1, d ? d->count : -1});
  return PanelDriverDouble::RegisterItem(screen, item, d);
}

int ScriptedDriver::UnregisterItem(uint16_t screen, uint16_t item, ItemDescriptor* d) {
  Note("UnregisterItem", {screen, item});
  return PanelDriverDouble::UnregisterItem(screen, item, d);
}

void ScriptedDriver::Poll() { Note("Poll"); }

int ScriptedDriver::SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) {
  // The last two arguments are recorded as signed, so 0xFFFFFFFF appears as -1; the touch tests
  // compare them as x and y.
  Note("SendEvent", {command, a0, static_cast<int32_t>(a1), static_cast<int32_t>(a2)});
  return PanelDriverDouble::SendEvent(command, a0, a1, a2);
}

int ScriptedDriver::ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) {
  Note("ReadCurve", {screen, element});
  // An unset std::function throws when called, hence the test.
  if (whileCurveRead) whileCurveRead();
  return PanelDriverDouble::ReadCurve(screen, element, out);
}

int ScriptedDriver::ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) {
  Note("ReadImage", {x0, y0, x1, y1});
  return PanelDriverDouble::ReadImage(x0, y0, x1, y1, out);
}

int ScriptedDriver::ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) {
  Note("ReadHistory", {buffer, first, count, flag});
  return PanelDriverDouble::ReadHistory(buffer, first, count, flag, out);
}

int ScriptedDriver::ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) {
  Note("ReadAlarms", {command, first});
  return PanelDriverDouble::ReadAlarms(command, first, count, out);
}

int ScriptedDriver::GetScreenRecords(uint8_t** out) {
  Note("GetScreenRecords");
  // Without an out pointer only the number of screens is returned; without screens, out is left
  // untouched.
  if (screens.empty() || !out) return static_cast<int>(screens.size());
  uint8_t* buffer = AllocRpcBuffer(screens.size() * kScreenRecordSize);
  for (size_t i = 0; i < screens.size(); ++i) {
    uint8_t* p = buffer + i * kScreenRecordSize;
    const ScriptedScreen& s = screens[i];
    // A record is packed without padding: screen at 0, flags at 2, then four 32-bit values at 3,
    // 7, 11 and 15, 19 bytes in all. The fields are therefore stored by offset and not through a
    // struct.
    platform::StoreU16LE(p, s.screen);
    p[2] = s.flags;
    platform::StoreU32LE(p + 3, static_cast<uint32_t>(s.x));
    platform::StoreU32LE(p + 7, static_cast<uint32_t>(s.y));
    platform::StoreU32LE(p + 11, static_cast<uint32_t>(s.width));
    platform::StoreU32LE(p + 15, static_cast<uint32_t>(s.height));
  }
  *out = buffer;
  return static_cast<int>(screens.size());
}

int ScriptedDriver::SendWindowPosition(const uint8_t* r) {
  platform::ByteReader in(r, kWindowPositionSize);
  // A braced list is evaluated from left to right, so the 16-bit field is read before the byte
  // that follows it. The four values after them are recorded as signed, which keeps negative
  // positions readable.
  std::vector<int64_t> args{in.U16LE(), in.U8()};
  for (int i = 0; i < 4; ++i) args.push_back(static_cast<int32_t>(in.U32LE()));
  Note("SendWindowPosition", args);
  return PanelDriverDouble::SendWindowPosition(r);
}

int ScriptedDriver::ReadClock(uint8_t out[14]) {
  Note("ReadClock");
  return PanelDriverDouble::ReadClock(out);
}

int ScriptedDriver::ReadInputText(uint8_t** out, uint32_t* value) {
  Note("ReadInputText");
  return PanelDriverDouble::ReadInputText(out, value);
}

int ScriptedDriver::ReadPasswordTable(char out[kPasswordTableSize]) {
  Note("ReadPasswordTable");
  return PanelDriverDouble::ReadPasswordTable(out);
}

int ScriptedDriver::ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                                      uint32_t* boxType) {
  Note("ReadSystemMessage");
  return PanelDriverDouble::ReadSystemMessage(text, textCapacity, title, titleCapacity, boxType);
}

int ScriptedDriver::ReadElementVisibility(uint8_t** out) {
  Note("ReadElementVisibility");
  return PanelDriverDouble::ReadElementVisibility(out);
}

int ScriptedDriver::ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right,
                                     int32_t bottom, uint8_t** out) {
  // The edges are recorded in parameter order, top before left and right before bottom, unlike the
  // x, y pairs of ReadImage.
  Note("ReadElementImage", {screen, element, top, left, right, bottom});
  return PanelDriverDouble::ReadElementImage(screen, element, top, left, right, bottom, out);
}

// The poll: screen data (22), login items (84) and remote lock (66).
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/series.h"
#include "vistell/link/globals.h"
#include "vistell/link/login_item.h"
#include "vistell/link/virtual_comm.h"

namespace {

constexpr uint32_t kTimeoutMs = 5000;
constexpr uint32_t kHeadFieldBytes = 44;  // the head fields end at offset 48
constexpr size_t kRecordHeadSize = 23;

// Bytes per value in the reply for a size code.
size_t ReplyBytesPerValue(uint8_t memLen) {
  switch (memLen) {
    case 1: case 2: case 3: case 4: case 5: case 6: return 4;
    case 255: return 1;
    default: return 0;
  }
}

void StoreHead(platform::ByteReader& in) {
  PanelStatus.currentLevel = in.U8();
  // The operator's level is the panel's from the first poll on: a login on
  // the panel lifts the padlocks of the keys it opens.
  g_StartLevel = PanelStatus.currentLevel.load();
  uint8_t language = in.U8();
  for (auto& m : PanelStatus.message) m = static_cast<int32_t>(in.U32LE());
  PanelStatus.focus1Screen = in.U16LE();
  PanelStatus.focus1Element = in.U32LE();
  PanelStatus.focus2Screen = in.U16LE();
  PanelStatus.focus2Element = in.U32LE();
  PanelStatus.windowX = static_cast<int32_t>(in.U32LE());
  PanelStatus.windowY = static_cast<int32_t>(in.U32LE());
  uint8_t flags = in.U8();
  PanelStatus.keypadPage = in.U8();
  if (!IsSeriesCE()) g_LoginWindowOpen = (flags & 0x80) ? 1 : 0;
  PanelStatus.screenSaver = (flags & 0x40) ? 1 : 0;
  PanelStatus.dateTimeWindow = (flags & 0x20) ? 1 : 0;
  PanelStatus.lcdWindow = (flags & 0x10) ? 1 : 0;
  PanelStatus.calibrationWindow = (flags & 0x08) ? 1 : 0;
  PanelStatus.audioWindow = (flags & 0x04) ? 1 : 0;
  if (language >= g_TotalLanguage) language = 0;
  PanelStatus.language = language;
  g_CurrentLanguage = language;
}

}  // namespace

size_t PollValueBytes(uint8_t memLen) { return ReplyBytesPerValue(memLen); }

void VirtualComm::ParseScreenData(const uint8_t* payload, size_t length) {
  platform::ByteReader in(payload, length);
  uint32_t head = in.U32LE();
  // The head must hold every field read below and lie inside the reply.
  if (!in.ok() || head == 0 || head < kHeadFieldBytes || !in.Has(head)) {
    DebugPrint("Screen data error\n");
    return;
  }
  platform::ByteReader fields(payload + 4, head);
  StoreHead(fields);

  std::vector<ScreenRecord> records;
  size_t position = 4 + size_t{head};
  uint16_t lastScreen = 0;
  int handled = 0;
  bool overrun = false;
  while (position < length && !overrun) {
    if (length - position < kRecordHeadSize) {
      overrun = true;
      position += kRecordHeadSize;
      break;
    }
    platform::ByteReader rec(payload + position, kRecordHeadSize);
    uint32_t recordLength = rec.U32LE();
    ScreenRecord record;
    record.screen = rec.U16LE();
    record.flags = rec.U8();
    for (auto& v : record.rect) v = static_cast<int32_t>(rec.U32LE());
    if (recordLength == 0) {
      DebugPrint("Screen data length = %d\n", recordLength);
      return;
    }
    if (record.screen == 0) {
      DebugPrint("ScreenID = %d - [%d, %d, %d, %d] .. %d\n", record.screen, record.rect[0], record.rect[1],
                 record.rect[2], record.rect[3], recordLength);
      return;
    }
    position += kRecordHeadSize;
    records.push_back(record);
    lastScreen = record.screen;
    handled = 0;
    for (auto& r : items_) {
      if (r.screen != record.screen) continue;
      ItemDescriptor& d = r.copy->descriptor;
      const size_t step = ReplyBytesPerValue(d.memLen);
      const size_t keep = ItemSizeOfMemLen(d.memLen);
      if (step == 0) {
        DebugPrint("Type dismatch ... %d\n", d.memLen);
        ++handled;
        continue;
      }
      const size_t need = step * d.count;
      if (length - position < need) {
        // Values past the end of the reply: count them as read, write none.
        position += need;
        overrun = true;
        ++handled;
        break;
      }
      uint8_t* value = r.copy->value.data();
      for (size_t k = 0; k < d.count; ++k) {
        // A copy registered since the last poll may be filled with the very
        // reply the last poll got: what counts is what the elements read.
        if ((k + 1) * keep <= r.copy->value.size() && std::memcmp(value + k * keep, payload + position, keep) != 0) {
          std::memcpy(value + k * keep, payload + position, keep);
          NoteChange();
        }
        position += step;
      }
      ++handled;
    }
  }
  if (position > length) {
    DebugPrint("BIGGER : ScreenID = %d, Items = %d, Len dismatch... %d\n", lastScreen, handled,
               static_cast<int>(position - length));
    return;
  }
  screens_ = std::move(records);
  if (!screens_.empty()) g_CurrentScreenId = screens_.front().screen;
}

void VirtualComm::Poll() {
  platform::ScopedLock hold(itemLock_);
  RpcPacketHeader reply;
  {
    ReplyBuffer payload;
    int result = AskNoting(kCmdScreenData, 0, 0, &reply, payload.Out(), kTimeoutMs);
    if (result == -1) return;
    if (result > 0 && payload) ParseScreenData(payload.get(), static_cast<size_t>(result));
  }
  PollLoginItems();
  PollRemoteLock();
}

void VirtualComm::PollLoginItems() {
  std::vector<LoginItem> list;
  {
    ReplyBuffer payload;
    int length = ReadLoginItems(payload.Out());
    if (length <= 0 || !payload) return;
    ParseRecordList(payload.get(), static_cast<size_t>(length), list, 0);
  }
  const bool noFocus = PanelStatus.focus1Screen == 0 && PanelStatus.focus1Element == 0 &&
                       PanelStatus.focus2Screen == 0 && PanelStatus.focus2Element == 0;
  g_LoginWindowOpen = (!list.empty() && list.front().type == 1 && noFocus) ? 1 : 0;
}

void VirtualComm::PollRemoteLock() {
  RpcPacketHeader reply;
  int result = AskNoting(kCmdRemoteLock, 0, 0, &reply, nullptr, kTimeoutMs);
  if (result >= 0 && reply.magic == kRpcMagic && reply.arg0 == 0) g_RemoteLock = static_cast<uint8_t>(reply.arg1);
}

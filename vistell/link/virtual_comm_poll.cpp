// The poll: screen data (22), login items (84) and remote lock (66).
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/byte_io.h"
#include "platform/timeout.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/read_trace.h"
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

// The head fields of a screen-data reply, as the panel sent them.
struct PollHead {
  uint8_t level = 0;
  uint8_t language = 0;
  int32_t message[5] = {};
  uint16_t focus1Screen = 0;
  uint32_t focus1Element = 0;
  uint16_t focus2Screen = 0;
  uint32_t focus2Element = 0;
  int32_t windowX = 0;
  int32_t windowY = 0;
  uint8_t flags = 0;
  uint8_t keypadPage = 0;
};

PollHead ReadHead(platform::ByteReader& in) {
  PollHead h;
  h.level = in.U8();
  h.language = in.U8();
  for (int32_t& m : h.message) m = in.I32LE();
  h.focus1Screen = in.U16LE();
  h.focus1Element = in.U32LE();
  h.focus2Screen = in.U16LE();
  h.focus2Element = in.U32LE();
  h.windowX = in.I32LE();
  h.windowY = in.I32LE();
  h.flags = in.U8();
  h.keypadPage = in.U8();
  return h;
}

void CommitHead(const PollHead& h) {
  PanelStatus.currentLevel = h.level;
  // The operator's level is the panel's from the first poll on: a login on
  // the panel lifts the padlocks of the keys it opens.
  g_StartLevel = h.level;
  for (size_t i = 0; i < std::size(h.message); ++i) PanelStatus.message[i] = h.message[i];
  PanelStatus.focus1Screen = h.focus1Screen;
  PanelStatus.focus1Element = h.focus1Element;
  PanelStatus.focus2Screen = h.focus2Screen;
  PanelStatus.focus2Element = h.focus2Element;
  PanelStatus.windowX = h.windowX;
  PanelStatus.windowY = h.windowY;
  PanelStatus.keypadPage = h.keypadPage;
  if (!IsSeriesCE()) g_LoginWindowOpen = (h.flags & 0x80) ? 1 : 0;
  PanelStatus.screenSaver = (h.flags & 0x40) ? 1 : 0;
  PanelStatus.dateTimeWindow = (h.flags & 0x20) ? 1 : 0;
  PanelStatus.lcdWindow = (h.flags & 0x10) ? 1 : 0;
  PanelStatus.calibrationWindow = (h.flags & 0x08) ? 1 : 0;
  PanelStatus.audioWindow = (h.flags & 0x04) ? 1 : 0;
  const uint8_t language = h.language < g_TotalLanguage ? h.language : 0;
  PanelStatus.language = language;
  g_CurrentLanguage = language;
}

ScreenRecord ReadRecordHead(platform::ByteReader& in, uint32_t* recordLength) {
  ScreenRecord record;
  *recordLength = in.U32LE();
  record.screen = in.U16LE();
  record.flags = in.U8();
  for (auto& v : record.rect) v = in.I32LE();
  return record;
}

}  // namespace

// A whole screen-data reply, decoded: nothing of it reaches the session
// until every part of it has been read.
struct VirtualComm::PollSnapshot {
  // One value of a registered item: `size` bytes at `bytes` (inside the
  // reply) for the copy's value at `offset`.
  struct Value {
    ItemCopy* copy;
    size_t offset;
    const uint8_t* bytes;
    size_t size;
  };
  PollHead head;
  std::vector<ScreenRecord> records;
  std::vector<Value> values;
};

platform::ReadResult VirtualComm::DecodeScreenData(const std::vector<RegisteredItem>& items, const uint8_t* payload,
                                                   size_t length, PollSnapshot* out) {
  platform::ByteReader in(payload, payload ? length : 0);
  const uint32_t head = in.U32LE();
  // The head must hold every field read below and lie inside the reply.
  if (!in.ok() || head == 0 || head < kHeadFieldBytes || !in.Has(head)) {
    DebugPrint("Screen data error\n");
    return platform::ReadResult::Short();
  }
  platform::ByteReader fields(in.current(), head);
  out->head = ReadHead(fields);
  in.Skip(head);

  uint16_t lastScreen = 0;
  int handled = 0;
  // How far the reply falls short of what its records announce.
  size_t missing = 0;
  while (!in.AtEnd() && missing == 0) {
    if (!in.Has(kRecordHeadSize)) {
      missing = kRecordHeadSize - in.remaining();
      break;
    }
    uint32_t recordLength = 0;
    const ScreenRecord record = ReadRecordHead(in, &recordLength);
    if (recordLength == 0) {
      DebugPrint("Screen data length = %d\n", recordLength);
      return platform::ReadResult::Refused();
    }
    if (record.screen == 0) {
      DebugPrint("ScreenID = %d - [%d, %d, %d, %d] .. %d\n", record.screen, record.rect[0], record.rect[1],
                 record.rect[2], record.rect[3], recordLength);
      return platform::ReadResult::Refused();
    }
    out->records.push_back(record);
    lastScreen = record.screen;
    handled = 0;
    for (const RegisteredItem& r : items) {
      if (r.screen != record.screen) continue;
      const ItemDescriptor& d = r.copy->descriptor;
      const size_t step = ReplyBytesPerValue(d.memLen);
      const size_t keep = ItemSizeOfMemLen(d.memLen);
      ++handled;
      if (step == 0) {
        DebugPrint("Type dismatch ... %d\n", d.memLen);
        continue;
      }
      const size_t need = step * d.count;
      if (!in.Has(need)) {
        // Values past the end of the reply: the reply is short by the rest.
        missing = need - in.remaining();
        break;
      }
      for (size_t k = 0; k < d.count; ++k) {
        const uint8_t* bytes = in.current();
        in.Skip(step);
        // A copy registered since the last poll may be filled with the very
        // reply the last poll got: what counts is what the elements read.
        if ((k + 1) * keep <= r.copy->value.size()) out->values.push_back({r.copy.get(), k * keep, bytes, keep});
      }
    }
  }
  if (missing > 0) {
    DebugPrint("BIGGER : ScreenID = %d, Items = %d, Len dismatch... %d\n", lastScreen, handled,
               static_cast<int>(missing));
    return platform::ReadResult::PastEnd();
  }
  return platform::ReadResult::Valid(static_cast<uint32_t>(out->records.size()));
}

void VirtualComm::CommitScreenData(PollSnapshot& snapshot) {
  CommitHead(snapshot.head);
  for (const PollSnapshot::Value& v : snapshot.values) {
    uint8_t* value = v.copy->value.data() + v.offset;
    if (std::memcmp(value, v.bytes, v.size) == 0) continue;
    std::memcpy(value, v.bytes, v.size);
    NoteChange();
  }
  screens_ = std::move(snapshot.records);
  if (!screens_.empty()) g_CurrentScreenId = screens_.front().screen;
}

bool VirtualComm::ParseScreenData(const uint8_t* payload, size_t length) {
  platform::ScopedLock hold(itemLock_);
  PollSnapshot snapshot;
  if (!DecodeScreenData(items_, payload, length, &snapshot)) return false;
  CommitScreenData(snapshot);
  return true;
}

void VirtualComm::Poll() {
  // The reply is read by the items registered when the poll is asked; the
  // item lock is not held while the panel answers, so a slow panel never
  // holds up the elements' reads of the values, nor the frames.
  std::vector<RegisteredItem> items;
  {
    platform::ScopedLock hold(itemLock_);
    items = items_;
  }
  RpcPacketHeader reply;
  {
    ReplyBuffer payload;
    uint32_t sent = 0;
    const int result = AskNoting(kCmdScreenData, 0, 0, &reply, payload.Out(), kTimeoutMs, nullptr, 0, &sent);
    // A reply without screen data is the panel's answer too; one whose data
    // does not decode is none.
    bool usable = result >= 0 && reply.magic == kRpcMagic;
    if (usable && result > 0) {
      PollSnapshot snapshot;
      usable = payload && DecodeScreenData(items, payload.get(), static_cast<size_t>(result), &snapshot);
      if (usable) {
        platform::ScopedLock hold(itemLock_);
        CommitScreenData(snapshot);
      }
    }
    NotePoll(usable, CRpcClient::SentRequest(sent));
    if (result == -1) return;
  }
  PollLoginItems();
  PollRemoteLock();
}

void VirtualComm::NotePoll(bool usable, uint64_t poll) {
  // A panel that answers every poll with what cannot be read mirrors
  // nothing: its link is lost as a silent panel's is, so the next request
  // fails as on a closed connection.
  if (!g_SessionLink.PollTaken(poll, kCmdScreenData, usable, platform::TimeoutTickCount()) || !client_->HasHandle())
    return;
  DebugPrint("SendCmd cmd = %d : %d polls unusable, link lost\n", kCmdScreenData, LinkState::kFailuresToLoseLink);
  client_->CloseSocket();
}

void VirtualComm::PollLoginItems() {
  std::vector<LoginItem> list;
  {
    ReplyBuffer payload;
    int length = ReadLoginItems(payload.Out());
    if (length <= 0 || !payload) return;
    const platform::ReadResult read = ParseRecordList(payload.get(), static_cast<size_t>(length), list, 0);
    TraceUnreadReply(kDebugNetwork, "Login items", read);
    // A list not read whole tells nothing sure of the login window: it
    // stays as the last whole list left it.
    if (!read) return;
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

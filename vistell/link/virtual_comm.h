// The one panel driver: every CHmiDriver operation carried over the panel
// protocol on one owned client, the registry of the items the screen elements
// show, and the values and window records of the last poll.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/mutex.h"
#include "platform/read_result.h"
#include "platform/sync.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/link/rpc_client.h"

// One window open on the panel, as the last poll listed it.
struct ScreenRecord {
  uint16_t screen = 0;
  uint8_t flags = 0;  // bit 0 collapsed, bit 7 no frame and title bar
  int32_t rect[4] = {};
};
void EncodeScreenRecord(const ScreenRecord& record, uint8_t out[kScreenRecordSize]);

class VirtualComm : public CHmiDriver {
 public:
  VirtualComm();
  ~VirtualComm() override;

  int Connect() override;
  int Disconnect() override;
  int Control(int what, uint32_t* out) override;
  int ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int UnregisterItem(uint16_t screen, uint16_t item, ItemDescriptor* ignored) override;
  void Poll() override;
  int SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) override;
  int ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) override;
  int ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) override;
  int ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) override;
  int GetScreenRecords(uint8_t** out) override;
  int SendWindowPosition(const uint8_t* record) override;
  int Login(const char* password) override;
  int ReadClock(uint8_t out[14]) override;
  int ReadInputText(uint8_t** out, uint32_t* value) override;
  int ReadPasswordTable(char out[kPasswordTableSize]) override;
  int PressAuxKey(uint32_t key) override;
  int ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                        uint32_t* boxType) override;
  int ReadElementVisibility(uint8_t** out) override;
  int ReadDateTime(uint8_t out[15]) override;
  int ReadLcdSettings(uint8_t out[2]) override;
  int ReadAudioSettings(uint8_t out[4]) override;
  int ReadCalibrationStep(uint32_t* out) override;
  int ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right, int32_t bottom,
                       uint8_t** out) override;
  int ReadHistoryCurveEnable(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadHistoryCurveLimits(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadListPage(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadAccountTable(uint8_t* buffer, size_t capacity) override;
  int ReadLoginItems(uint8_t** out) override;
  int ReadLoginBlockA(uint8_t** out) override;
  int ReadLoginSettings(uint8_t** out) override;
  int ReadLoginBlockB(uint8_t** out) override;
  int SendLoginWindowPosition(const uint8_t* record) override;
  int ReadPanelInfo(uint32_t* info, uint32_t* firmware) override;

  uint64_t DataGeneration() override { return generation_.load(std::memory_order_acquire); }

  void Lock() ACQUIRE(itemLock_) { itemLock_.Lock(); }
  void Unlock() RELEASE(itemLock_) { itemLock_.Unlock(); }

  // Decodes the whole reply first and changes the panel status, the item
  // values, the screen records and the globals they feed only when all of it
  // was valid; true when it did. The poll reads its reply the same way.
  bool ParseScreenData(const uint8_t* payload, size_t length);
  CRpcClient& Client() { return *client_; }

 private:
  struct ItemCopy {
    ItemDescriptor descriptor;
    std::vector<uint8_t> value;
  };
  struct RegisteredItem {
    uint16_t screen;
    uint16_t item;
    std::shared_ptr<ItemCopy> copy;
  };

  // One request; reply->magic stays 0 when no reply arrived. sent, when
  // given, receives the request's sequence number.
  int Ask(uint32_t command, uint32_t arg1, uint32_t arg2, RpcPacketHeader* reply, uint8_t** payload,
          uint32_t timeoutMs, const void* requestPayload = nullptr, uint32_t requestLength = 0,
          uint32_t* sent = nullptr);
  // Hands out an answer the panel gave to the same question earlier (its
  // payload in a new buffer); the transaction's result.
  static int TakeKnownAnswer(const WireAnswer& known, uint32_t command, RpcPacketHeader* reply, uint8_t** payload);
  // The connection failed: the link is lost, and the mirror is not live.
  void LoseLink();
  // Ask that loses the link when the transaction fails.
  int AskNoting(uint32_t command, uint32_t arg1, uint32_t arg2, RpcPacketHeader* reply, uint8_t** payload,
                uint32_t timeoutMs, const void* requestPayload = nullptr, uint32_t requestLength = 0,
                uint32_t* sent = nullptr);
  // A request whose payload goes to the caller: its length, or 0.
  int ReadPayload(uint32_t command, uint32_t arg1, uint32_t arg2, uint8_t** out, bool setsLinkLost);
  // The first size payload bytes into out; the payload length, or 0.
  int ReadFixed(uint32_t command, uint8_t* out, size_t size, bool setsLinkLost);
  // Decompresses "32-bit length, zlib data" from payload[skip...] into a new buffer.
  static int Inflate(const uint8_t* payload, size_t length, size_t skip, uint8_t** out);
  struct PollSnapshot;
  // Reads a reply by `items` (copies of the registry's entries).
  static platform::ReadResult DecodeScreenData(const std::vector<RegisteredItem>& items, const uint8_t* payload,
                                               size_t length, PollSnapshot* out);
  void CommitScreenData(PollSnapshot& snapshot) REQUIRES(itemLock_);
  // The poll's screen data came whole (or the panel answered it with
  // nothing to take), or it did not: the session's link state judges, and
  // the connection is closed when it gives the link up. poll: the poll's
  // request (CRpcClient::SentRequest).
  void NotePoll(bool usable, uint64_t poll);
  void PollLoginItems();
  void PollRemoteLock();
  void NoteChange() { generation_.fetch_add(1, std::memory_order_acq_rel); }
  // Moves the generation after a transaction, unless it asked again for state
  // the session applies whole each time (the poll, visibility, alarms, clock)
  // and the panel answered as it did the last time.
  void NoteAnswer(const RpcPacketHeader& request, const void* requestPayload, uint32_t requestLength, int result,
                  const RpcPacketHeader& reply, const uint8_t* payload);

  std::unique_ptr<CRpcClient> client_;
  std::vector<RegisteredItem> items_ GUARDED_BY(itemLock_);
  // Where the last item taken out stood, for its registration right after.
  struct Reinsert {
    uint16_t screen;
    uint16_t item;
    size_t index;
  };
  std::optional<Reinsert> reinsert_ GUARDED_BY(itemLock_);
  std::vector<ScreenRecord> screens_ GUARDED_BY(itemLock_);
  platform::CriticalSection itemLock_;
  std::atomic<uint64_t> generation_{1};
  // The last answer to each repeated question, both as 64-bit digests.
  platform::Mutex answersMutex_;
  std::unordered_map<uint64_t, uint64_t> lastAnswers_ GUARDED_BY(answersMutex_);
};

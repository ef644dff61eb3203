/*
 * Turns plain function calls into calls on a driver looked up by name, along two routes. Requests
 * pass through WithPanelDriver, which marks the thread's read record, resets its answered flag,
 * takes the semaphore and then finds the driver; sends may be deferred first and take that route
 * later. Reads of polled data, registration and the calls on a caller-named driver go to the
 * driver without the semaphore. The record, the answered flag and the queueing switch belong to
 * one thread each, while the driver list and the semaphore are shared by the process.
 */
#include "vistell/core/driver_facade.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/sync.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/hmi_driver.h"

std::vector<CHmiDriver*> g_Drivers;
platform::Semaphore* g_DriverSemaphore = nullptr;

namespace {

// Holds the semaphore for one driver call; a session without one (tests of
// single threads) runs unguarded.
class DriverTurn {
 public:
  // The pointer is kept so that the destructor releases the very semaphore waited on here, even if
  // the global changes in between.
  DriverTurn() : semaphore_(g_DriverSemaphore) {
    if (semaphore_) semaphore_->Wait();
  }
  ~DriverTurn() {
    if (semaphore_) semaphore_->Release();
  }
  // A copy would release twice for one wait and let two requests in together.
  DriverTurn(const DriverTurn&) = delete;
  DriverTurn& operator=(const DriverTurn&) = delete;

 private:
  platform::Semaphore* semaphore_;
};

// Borrowed, not owned: the recorder must keep the object alive until it sets another record or
// null.
thread_local PanelReads* t_reads = nullptr;
thread_local bool t_answered = false;

template <typename Call>
int WithPanelDriver(Call call) {
  // The record and the flag are set before the lookup, so a missing driver still counts as a
  // request and leaves the flag at "none". The turn lasts until the call has returned, so a call
  // must not start another facade request from inside.
  NotePanelRequest();
  t_answered = false;
  DriverTurn turn;
  CHmiDriver* driver = FindDriver(kPanelDriverName);
  return driver ? call(driver) : 0;
}

thread_local bool t_sendsQueued = false;

// A send runs now, or (under PanelSendsQueued) is queued with the copies of
// its arguments it holds; 0 when queued.
template <typename Call>
int SendWithPanelDriver(Call call) {
  if (!t_sendsQueued) return WithPanelDriver(call);
  // The driver's result is dropped, as the caller has already got 0. WithPanelDriver takes the
  // call by value, so a mutable call works on its own copy, and the semaphore is taken only when
  // the queue runs it.
  DeferPanelSend([call] { WithPanelDriver(call); });
  return 0;
}

// Drops the upper half: 0x12345 becomes 0x2345.
uint16_t Low16(uint32_t v) { return static_cast<uint16_t>(v); }

// Adds one item read to the thread's record.
void RecordItemRead(const ItemDescriptor& item, int result) {
  PanelReads* reads = t_reads;
  if (reads == nullptr) return;
  std::vector<uint8_t>& out = reads->items;
  // Fixed part first: address, memLen, count low byte first (300 gives 0x2C, 0x01), then 1 or 0
  // for the result. The value bytes follow only after a successful read, so leftovers in the
  // buffer of a failed one never look like a change.
  out.insert(out.end(), item.address, item.address + kItemAddressBytes);
  out.push_back(item.memLen);
  out.push_back(static_cast<uint8_t>(item.count));
  out.push_back(static_cast<uint8_t>(item.count >> 8));
  out.push_back(result != 0 ? 1 : 0);
  if (result == 0 || item.value == nullptr) return;
  // Bounded by the caller's buffer: 4 items of 2 bytes with a capacity of 6 record 6 bytes, not 8.
  const size_t n = std::min(size_t{item.count} * ItemSizeOfMemLen(item.memLen), item.valueCapacity);
  out.insert(out.end(), item.value, item.value + n);
}

}  // namespace

// Handing back the earlier record lets a nested recorder restore it when done.
PanelReads* RecordPanelReads(PanelReads* reads) {
  PanelReads* before = t_reads;
  t_reads = reads;
  return before;
}

void NotePanelRequest() {
  if (t_reads != nullptr) t_reads->other = true;
}

bool PanelAnsweredLast() { return t_answered; }

// Must run on the thread that made the request, since it sets the flag of whichever thread calls
// it.
void NotePanelAnswered(bool answered) { t_answered = answered; }

CHmiDriver* FindDriver(const char* name) {
  if (!name) return nullptr;
  // Null entries are skipped and the first match wins. The scan takes no lock, and some callers
  // hold none, so the list must stay unchanged while calls run.
  for (CHmiDriver* driver : g_Drivers)
    if (driver && std::strcmp(driver->Name(), name) == 0) return driver;
  return nullptr;
}

int ReadPanelItem(uint16_t screen, uint32_t element, ItemDescriptor* item) {
  // The value the last poll left in the driver's own copy, under the
  // driver's own lock: no request, so it never waits for one in flight
  // (the elements read it under the view lock, which frames need).
  int result = 0;
  if (CHmiDriver* d = FindDriver(kPanelDriverName)) result = d->ReadItem(screen, Low16(element), item);
  // Recorded even without a driver, as a failed read. NotePanelRequest is left out on purpose of
  // the record: item reads alone keep `other` false.
  if (item != nullptr) RecordItemRead(*item, result);
  return result;
}

// Saving the old value makes nesting work: an inner object restores true, and only the outermost
// restores false.
PanelSendsQueued::PanelSendsQueued() : before_(t_sendsQueued) { t_sendsQueued = true; }
PanelSendsQueued::~PanelSendsQueued() { t_sendsQueued = before_; }

int WritePanelItem(uint16_t screen, uint32_t element, ItemDescriptor* item) {
  // With no value to copy there is nothing to queue, so this runs at once even under
  // PanelSendsQueued.
  if (item == nullptr)
    return WithPanelDriver([&](CHmiDriver* d) { return d->WriteItem(screen, Low16(element), nullptr); });
  // The value as the caller holds it now, kept with the queued write.
  ItemDescriptor copy = *item;
  // The smaller of the item's size and the buffer: 3 items of 2 bytes with a capacity of 4 keep 4
  // bytes.
  const size_t n = std::min(size_t{item->count} * ItemSizeOfMemLen(item->memLen), item->valueCapacity);
  std::vector<uint8_t> value;
  if (item->value != nullptr) value.assign(item->value, item->value + n);
  return SendWithPanelDriver([screen, element, copy, value](CHmiDriver* d) mutable {
    // The pointer is set only here, when the call runs, because each copy of the lambda has its
    // own vector; one set earlier would point into the caller's buffer or another copy.
    copy.value = value.empty() ? nullptr : value.data();
    copy.valueCapacity = value.size();
    return d->WriteItem(screen, Low16(element), &copy);
  });
}

int SendTouchEvent(uint32_t event, uint32_t screen, int32_t x, int32_t y) {
  return SendWithPanelDriver([event, screen, x, y](CHmiDriver* d) {
    // The casts keep the bits, so -1 travels as 0xFFFFFFFF.
    return d->SendEvent(event, screen, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  });
}

int FetchCurveSamples(uint16_t screen, uint32_t element, uint8_t** out) {
  // Capturing by reference is possible because WithPanelDriver finishes before this returns; a
  // call that may be queued must capture by value.
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadCurve(screen, Low16(element), out); });
}

int FetchPanelImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadImage(x0, y0, x1, y1, out); });
}

int FetchHistoryRecords(uint16_t buffer, uint32_t first, uint32_t count, uint16_t stampFlag, uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadHistory(buffer, first, count, stampFlag, out); });
}

int ReadHistoryCurveEnable(uint16_t screen, uint32_t element, uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadHistoryCurveEnable(screen, Low16(element), out); });
}

int ReadHistoryCurveLimits(uint16_t screen, uint32_t element, uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadHistoryCurveLimits(screen, Low16(element), out); });
}

int FetchAlarmRecords(uint32_t request, uint32_t start, uint32_t* count, uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadAlarms(request, start, count, out); });
}

int GetScreenRecords(uint8_t** out) {
  // The records the last poll left in the driver, under its own lock: no
  // request, so the refresh never waits here for one in flight.
  CHmiDriver* d = FindDriver(kPanelDriverName);
  return d ? d->GetScreenRecords(out) : 0;
}

int SendWindowPosition(const uint8_t* record) {
  if (record == nullptr) return WithPanelDriver([](CHmiDriver* d) { return d->SendWindowPosition(nullptr); });
  std::array<uint8_t, kWindowPositionSize> bytes;
  // The record must hold at least kWindowPositionSize bytes; after the copy the caller may reuse
  // it, even if the send is still queued.
  std::memcpy(bytes.data(), record, bytes.size());
  return SendWithPanelDriver([bytes](CHmiDriver* d) { return d->SendWindowPosition(bytes.data()); });
}

int SendLoginWindowPosition(const uint8_t* record) {
  if (record == nullptr) return WithPanelDriver([](CHmiDriver* d) { return d->SendLoginWindowPosition(nullptr); });
  std::array<uint8_t, kLoginWindowPositionSize> bytes;
  std::memcpy(bytes.data(), record, bytes.size());
  return SendWithPanelDriver([bytes](CHmiDriver* d) { return d->SendLoginWindowPosition(bytes.data()); });
}

int LoginToPanel(const char* password) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->Login(password); });
}

int ReadPanelClock(uint8_t out[14]) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadClock(out); });
}

int ReadInputText(uint8_t** buffer, uint32_t* valueOrNull) {
  uint32_t ignored = 0;
  // The driver gets a place to write even when the caller wants no value.
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadInputText(buffer, valueOrNull ? valueOrNull : &ignored); });
}

int ReadPasswordTable(char* out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadPasswordTable(out); });
}

int ReadAccountTable(uint8_t* buffer, size_t capacity) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadAccountTable(buffer, capacity); });
}

int ReadLoginBlockA(uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadLoginBlockA(out); });
}

int ReadLoginSettings(uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadLoginSettings(out); });
}

int ReadLoginBlockB(uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadLoginBlockB(out); });
}

int PressAuxKey(uint32_t key) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->PressAuxKey(key); });
}

int ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity, uint32_t* boxType) {
  return WithPanelDriver(
      [&](CHmiDriver* d) { return d->ReadSystemMessage(text, textCapacity, title, titleCapacity, boxType); });
}

int ReadElementVisibility(uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadElementVisibility(out); });
}

int ReadPanelDateTime(uint8_t out[15]) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadDateTime(out); });
}

int ReadLcdSettings(uint8_t out[2]) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadLcdSettings(out); });
}

int ReadAudioSettings(uint8_t out[4]) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadAudioSettings(out); });
}

int ReadCalibrationStep(uint32_t* out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadCalibrationStep(out); });
}

int FetchElementImage(uint16_t screen, uint32_t element, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint8_t** out) {
  // The driver keeps its own argument order: top before left.
  return WithPanelDriver(
      [&](CHmiDriver* d) { return d->ReadElementImage(screen, Low16(element), top, left, right, bottom, out); });
}

int FetchListPage(uint16_t screen, uint32_t element, uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadListPage(screen, Low16(element), out); });
}

int ReadLoginItems(uint8_t** out) {
  return WithPanelDriver([&](CHmiDriver* d) { return d->ReadLoginItems(out); });
}

void RegisterPanelItem(uint16_t screen, uint32_t element, const ItemDescriptor& item) {
  NotePanelRequest();
  if (CHmiDriver* d = FindDriver(kPanelDriverName)) {
    // RegisterItem is given a pointer to a local copy, so the caller's const item stays untouched.
    ItemDescriptor copy = item;
    d->RegisterItem(screen, Low16(element), &copy);
  }
}

void UnregisterPanelItem(uint16_t screen, uint32_t element, const ItemDescriptor& item) {
  NotePanelRequest();
  if (CHmiDriver* d = FindDriver(kPanelDriverName)) {
    ItemDescriptor copy = item;
    d->UnregisterItem(screen, Low16(element), &copy);
  }
}

void ParseItemAddress(uint16_t screen, uint32_t element, ItemDescriptor& item, const char* text, int registerFlag) {
  // The address must be filled before registering, because registration copies the item as it
  // stands; memLen and count are the caller's to set beforehand.
  ParseItemAddressText(text, item.address);
  if (registerFlag) RegisterPanelItem(screen, element, item);
}

int ReadItemFlag(ItemDescriptor& item, int sense) {
  uint8_t byte = 0;
  // The item borrows the local byte for one read and is reset before returning, or it would keep a
  // pointer to a dead variable. A buffer set by the caller is lost.
  item.value = &byte;
  item.valueCapacity = 1;
  const int found = ReadPanelItem(0, 0, &item);
  item.value = nullptr;
  item.valueCapacity = 0;
  if (!found) return 0;
  // A byte of 4 gives 1 for sense 1 and 0 for sense 0. A failed read gives 0 for either sense.
  return sense ? (byte != 0) : (byte == 0);
}

int ReadPanelItemOf(const char* driver, uint16_t screen, uint32_t element, ItemDescriptor* item) {
  CHmiDriver* d = FindDriver(driver);
  const int result = d ? d->ReadItem(screen, Low16(element), item) : 0;
  if (item != nullptr) RecordItemRead(*item, result);
  return result;
}

int WritePanelItemOf(const char* driver, uint16_t screen, uint32_t element, ItemDescriptor* item) {
  // Runs at once with the caller's own item, even under PanelSendsQueued, and leaves the answered
  // flag as it was beforehand.
  NotePanelRequest();
  CHmiDriver* d = FindDriver(driver);
  return d ? d->WriteItem(screen, Low16(element), item) : 0;
}

// The driver facade: plain functions through which elements, windows and the
// desktop reach the panel driver. Each finds the driver named "VirtualComm"
// in g_Drivers and makes one call on it while holding g_DriverSemaphore, so
// that at most one such request is in flight. Without that driver every
// function returns 0 and registration does nothing. A call that hands out a
// reply buffer is given ReplyBuffer::Out(), which owns the buffer after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/core/item_descriptor.h"
#include "vistell/core/reply_buffer.h"

class CHmiDriver;
namespace platform {
class Semaphore;
}

// The session's drivers (one VirtualComm) and the semaphore that serialises
// the facade's calls; both made by the session before the project loads.
extern std::vector<CHmiDriver*> g_Drivers;
extern platform::Semaphore* g_DriverSemaphore;

constexpr const char* kPanelDriverName = "VirtualComm";

CHmiDriver* FindDriver(const char* name);

// What a thread asked of the panel while it records: each item read's
// address, size, count, result and value bytes in order, and whether it asked
// anything else (an answer kept elsewhere, a deferred request), whose effect
// the bytes cannot show. Two refreshes of an element that recorded the same
// item bytes and nothing else found the same values.
struct PanelReads {
  std::vector<uint8_t> items;
  bool other = false;
  void Clear() {
    items.clear();
    other = false;
  }
};
// Makes `reads` (null: none) the thread's record; returns the one before.
PanelReads* RecordPanelReads(PanelReads* reads);
// Marks the thread's record, if any, as having asked more than item values.
void NotePanelRequest();

// Whether the panel answered the last request the calling thread sent it:
// its own answer came, even one that brought nothing (a "no such" to an
// optional question), as against none (a time-out, a garbled reply, the
// link lost, no driver). Every facade call starts from "none"; the driver
// notes each request's outcome as it ends.
bool PanelAnsweredLast();
void NotePanelAnswered(bool answered);

// While one lives on a thread, that thread's requests that only carry what
// the operator did (touches, window positions, item writes) are queued ahead
// of the queued reads and return 0 at once: the thread that holds the view
// lock, which every frame needs, must never wait for the panel's answer. The
// queue's thread is rung, so they still go at once.
class PanelSendsQueued {
 public:
  PanelSendsQueued();
  ~PanelSendsQueued();
  PanelSendsQueued(const PanelSendsQueued&) = delete;
  PanelSendsQueued& operator=(const PanelSendsQueued&) = delete;

 private:
  bool before_;
};

int ReadPanelItem(uint16_t screen, uint32_t element, ItemDescriptor* item);
int WritePanelItem(uint16_t screen, uint32_t element, ItemDescriptor* item);
// SendTouchEvent's events, which are also the requests that carry them.
constexpr uint32_t kTouchPenDown = 24;
constexpr uint32_t kTouchPenMove = 25;
constexpr uint32_t kTouchPenUp = 26;
int SendTouchEvent(uint32_t event, uint32_t screen, int32_t x, int32_t y);
int FetchCurveSamples(uint16_t screen, uint32_t element, uint8_t** out);
int FetchPanelImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out);
int FetchHistoryRecords(uint16_t buffer, uint32_t first, uint32_t count, uint16_t stampFlag, uint8_t** out);
int ReadHistoryCurveEnable(uint16_t screen, uint32_t element, uint8_t** out);
int ReadHistoryCurveLimits(uint16_t screen, uint32_t element, uint8_t** out);
int FetchAlarmRecords(uint32_t request, uint32_t start, uint32_t* count, uint8_t** out);
int GetScreenRecords(uint8_t** out);
int SendWindowPosition(const uint8_t* record);
int SendLoginWindowPosition(const uint8_t* record);
int LoginToPanel(const char* password);
int ReadPanelClock(uint8_t out[14]);
int ReadInputText(uint8_t** buffer, uint32_t* valueOrNull);
int ReadPasswordTable(char* out);
int ReadAccountTable(uint8_t* buffer, size_t capacity);
int ReadLoginBlockA(uint8_t** out);
int ReadLoginSettings(uint8_t** out);
int ReadLoginBlockB(uint8_t** out);
int PressAuxKey(uint32_t key);
int ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity, uint32_t* boxType);
int ReadElementVisibility(uint8_t** out);
int ReadPanelDateTime(uint8_t out[15]);
int ReadLcdSettings(uint8_t out[2]);
int ReadAudioSettings(uint8_t out[4]);
int ReadCalibrationStep(uint32_t* out);
int FetchElementImage(uint16_t screen, uint32_t element, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint8_t** out);
int FetchListPage(uint16_t screen, uint32_t element, uint8_t** out);
int ReadLoginItems(uint8_t** out);

// Registration while the project loads, without the semaphore.
void RegisterPanelItem(uint16_t screen, uint32_t element, const ItemDescriptor& item);
void UnregisterPanelItem(uint16_t screen, uint32_t element, const ItemDescriptor& item);
// Fills the address from the text and, when asked, registers the item.
void ParseItemAddress(uint16_t screen, uint32_t element, ItemDescriptor& item, const char* text, int registerFlag);
// Reads one byte of the item under (0, 0): 0 when the read fails, else
// whether the byte is set (sense not 0) or clear (sense 0).
int ReadItemFlag(ItemDescriptor& item, int sense);

// The same calls on a driver named by the caller, without the semaphore.
int ReadPanelItemOf(const char* driver, uint16_t screen, uint32_t element, ItemDescriptor* item);
int WritePanelItemOf(const char* driver, uint16_t screen, uint32_t element, ItemDescriptor* item);

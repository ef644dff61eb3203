// The panel driver interface through which the runtime reads, writes and
// polls panel data, forwards touches and keys, and mirrors the panel's
// windows. Buffers an operation returns through uint8_t** are new and belong
// to the caller, who passes ReplyBuffer::Out().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vistell/core/item_descriptor.h"
#include "vistell/core/reply_buffer.h"

constexpr size_t kWindowPositionSize = 19;
constexpr size_t kLoginWindowPositionSize = 23;
constexpr size_t kScreenRecordSize = 19;
constexpr size_t kAccountTableSize = 25864;
constexpr size_t kPasswordTableSize = 72;

class CHmiDriver {
 public:
  CHmiDriver();
  virtual ~CHmiDriver();

  virtual int Connect() = 0;
  virtual int Disconnect() = 0;
  // 0 reconnect and log in (out 1 or 0), 1 project size, 2 project CRC-32;
  // out is written only on success. Returns 1 when it succeeded (connected
  // and logged in; the panel answered the question), else 0.
  virtual int Control(int what, uint32_t* out) = 0;
  virtual int ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) = 0;
  virtual int WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) = 0;
  virtual int Reserved6(uint32_t) { return 0; }
  virtual int Reserved7(uint32_t) { return 0; }
  virtual int Reserved8(uint32_t) { return 0; }
  virtual int Reserved9(uint32_t) { return 0; }
  virtual int RegisterItem(uint16_t, uint16_t, ItemDescriptor*) { return 0; }
  virtual int UnregisterItem(uint16_t, uint16_t, ItemDescriptor*) { return 0; }
  virtual void Poll() = 0;
  virtual int SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) = 0;
  virtual int ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) = 0;
  virtual int ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) = 0;
  virtual int ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) = 0;
  virtual int ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) = 0;
  // 19-byte records of the panel's open windows (last poll).
  virtual int GetScreenRecords(uint8_t**) { return 0; }
  virtual int SendWindowPosition(const uint8_t*) { return 0; }
  virtual int Login(const char*) { return 0; }
  virtual int ReadClock(uint8_t out[14]) = 0;
  virtual int ReadInputText(uint8_t** out, uint32_t* value) = 0;
  virtual int ReadPasswordTable(char out[kPasswordTableSize]) = 0;
  virtual int PressAuxKey(uint32_t) { return 0; }
  // Texts are cut to their capacities (terminator included).
  virtual int ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                                uint32_t* boxType) = 0;
  virtual int ReadElementVisibility(uint8_t**) { return 0; }
  virtual int ReadDateTime(uint8_t[15]) { return 0; }
  virtual int ReadLcdSettings(uint8_t[2]) { return 0; }
  virtual int ReadAudioSettings(uint8_t[4]) { return 0; }
  virtual int ReadCalibrationStep(uint32_t*) { return 0; }
  virtual int ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right,
                               int32_t bottom, uint8_t** out) = 0;
  virtual int ReadHistoryCurveEnable(uint16_t, uint16_t, uint8_t**) { return 0; }
  virtual int ReadHistoryCurveLimits(uint16_t, uint16_t, uint8_t**) { return 0; }
  virtual int ReadListPage(uint16_t, uint16_t, uint8_t**) { return 0; }
  // buffer holds capacity bytes (the CE account table: kAccountTableSize).
  virtual int ReadAccountTable(uint8_t*, size_t) { return 0; }
  virtual int ReadLoginItems(uint8_t**) { return 0; }
  virtual int ReadLoginBlockA(uint8_t**) { return 0; }
  virtual int ReadLoginSettings(uint8_t**) { return 0; }
  virtual int ReadLoginBlockB(uint8_t**) { return 0; }
  virtual int SendLoginWindowPosition(const uint8_t*) { return 0; }
  virtual int ReadPanelInfo(uint32_t*, uint32_t*) { return 0; }

  // A number that moves whenever something this driver told or keeps may
  // have changed what the desktop shows (a polled value, the panel's state,
  // an answer to a question, a registration); while it stands still, a
  // refresh of the desktop finds what the last one found. A driver that
  // cannot tell moves it on every call.
  virtual uint64_t DataGeneration() { return untrackedGeneration_.fetch_add(1) + 1; }

  const char* Name() const { return name_; }

 protected:
  void SetName(const char* name);

  char name_[128] = {};

 private:
  std::atomic<uint64_t> untrackedGeneration_{0};
};

// A panel driver for the desktop's tests: registered as "VirtualComm", it
// answers from a script (the screen records, visibility records and system
// message of the "last poll") and records every call it gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vistell/core/no_op_driver.h"

struct DriverCall {
  std::string name;
  std::vector<int64_t> args;
};

struct ScriptedScreen {
  uint16_t screen;
  uint8_t flags;
  int32_t x, y, width, height;
};

class ScriptedDriver : public CNoOpHmiDriver {
 public:
  ScriptedDriver();

  // The script.
  std::vector<ScriptedScreen> screens;
  std::vector<uint8_t> visibility;
  std::string messageText, messageTitle;
  uint32_t messageType = 0;
  int messageResult = 0;
  // ReadItem finds the item when set, and writes this byte into its buffer.
  bool itemFound = false;
  uint8_t itemByte = 0;
  // The record of calls, oldest first.
  std::vector<DriverCall> calls;

  std::vector<DriverCall> CallsNamed(const std::string& name) const;
  void ClearCalls() { calls.clear(); }

  int Connect() override;
  int Disconnect() override;
  int Control(int what, uint32_t* out) override;
  int ReadItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int WriteItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  int UnregisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override;
  void Poll() override;
  int SendEvent(uint32_t command, uint32_t a0, uint32_t a1, uint32_t a2) override;
  int ReadCurve(uint16_t screen, uint16_t element, uint8_t** out) override;
  int ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) override;
  int ReadHistory(uint16_t buffer, uint32_t first, uint32_t count, uint16_t flag, uint8_t** out) override;
  int ReadAlarms(uint32_t command, uint32_t first, uint32_t* count, uint8_t** out) override;
  int GetScreenRecords(uint8_t** out) override;
  int SendWindowPosition(const uint8_t* record) override;
  int ReadClock(uint8_t out[14]) override;
  int ReadInputText(uint8_t** out, uint32_t* value) override;
  int ReadPasswordTable(char out[kPasswordTableSize]) override;
  int ReadSystemMessage(char* text, size_t textCapacity, char* title, size_t titleCapacity,
                        uint32_t* boxType) override;
  int ReadElementVisibility(uint8_t** out) override;
  int ReadElementImage(uint16_t screen, uint16_t element, int32_t top, int32_t left, int32_t right, int32_t bottom,
                       uint8_t** out) override;

 private:
  void Note(const char* name, std::vector<int64_t> args = {});
};

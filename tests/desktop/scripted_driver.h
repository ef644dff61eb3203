// A panel driver for the desktop's tests: the shared panel-driver double
// registered as "VirtualComm", answering from a script (the screen records,
// visibility records and system message of the "last poll") as the real
// link would, and recording every call it gets.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vistell/core/testing/panel_driver_double.h"

struct DriverCall {
  std::string name;
  std::vector<int64_t> args;
};

struct ScriptedScreen {
  uint16_t screen;
  uint8_t flags;
  int32_t x, y, width, height;
};

class ScriptedDriver : public PanelDriverDouble {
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
  // Item values by (screen, element): the bytes ReadItem copies into the
  // caller's buffer, as far as the caller's descriptor and buffer reach.
  // An item listed here is found whatever itemFound says.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> itemValues;
  // When not empty, the bytes of every item not listed in itemValues.
  std::vector<uint8_t> anyItem;
  // The panel clock of request 30 as 14 bytes (seven 16-bit fields: second,
  // minute, hour, day, month, weekday, year), answered while clockResult > 0.
  std::vector<uint8_t> clock;
  int clockResult = 0;
  // Runs as a curve's samples are read, before the answer: a test's panel
  // that takes its time moves the test's clocks on here.
  std::function<void()> whileCurveRead;
  // What the panel's keypad holds (request 38); empty: nothing typed.
  std::string typedText;
  // Answers to the panel-rendered picture requests, oldest first, compressed as
  // a panel sends them; an empty one (or none left) is not answered.
  std::deque<std::vector<uint8_t>> images;

  // Values of an item as 8-, 16- or 32-bit little-endian words.
  void SetItemWords(uint16_t screen, uint16_t element, size_t wordBytes, const std::vector<uint32_t>& words);
  void SetItemText(uint16_t screen, uint16_t element, const std::string& text);
  void SetClock(uint16_t second, uint16_t minute, uint16_t hour, uint16_t day, uint16_t month, uint16_t weekday,
                uint16_t year);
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

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& request) override;

 private:
  void Note(const char* name, std::vector<int64_t> args = {});
};

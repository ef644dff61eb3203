// A panel driver that answers nothing: every operation returns 0 (Connect
// and Disconnect 1) and writes no output. The base of the drivers that tests
// and the demo script, which override just what they answer.
#pragma once

#include "vistell/core/hmi_driver.h"

class CNoOpHmiDriver : public CHmiDriver {
 public:
  int Connect() override { return 1; }
  int Disconnect() override { return 1; }
  int Control(int, uint32_t*) override { return 0; }
  int ReadItem(uint16_t, uint16_t, ItemDescriptor*) override { return 0; }
  int WriteItem(uint16_t, uint16_t, ItemDescriptor*) override { return 0; }
  void Poll() override {}
  int SendEvent(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
  int ReadCurve(uint16_t, uint16_t, uint8_t**) override { return 0; }
  int ReadImage(int32_t, int32_t, int32_t, int32_t, uint8_t**) override { return 0; }
  int ReadHistory(uint16_t, uint32_t, uint32_t, uint16_t, uint8_t**) override { return 0; }
  int ReadAlarms(uint32_t, uint32_t, uint32_t*, uint8_t**) override { return 0; }
  int ReadClock(uint8_t[14]) override { return 0; }
  int ReadInputText(uint8_t**, uint32_t*) override { return 0; }
  int ReadPasswordTable(char[kPasswordTableSize]) override { return 0; }
  int ReadSystemMessage(char*, size_t, char*, size_t, uint32_t*) override { return 0; }
  int ReadElementImage(uint16_t, uint16_t, int32_t, int32_t, int32_t, int32_t, uint8_t**) override { return 0; }
};

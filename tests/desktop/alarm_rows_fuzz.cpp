// The alarm tables' rows as the four alarm elements draw them, from alarm
// states (request 35) and alarm events (request 34) the panel answered with
// the input: the first bytes give the counts the panel claimed and where the
// events land in the ring, the rest is the payload, read by the alarm
// service's readers into the project's table. Event records may name
// alarms the table does not have, counts may exceed what came.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project_bench_fuzz_util.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/debug.h"
#include "vistell/core/element.h"
#include "vistell/core/screen.h"

namespace {

std::string Alarms() {
  std::string text = "[Alarm]\nRecordNumber=20\nHold=1\nEanbleMovingSign=0\nAlarmCount=4\nReadVar=0400A0\nFontSize1-0=14\n";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    text += "Message" + n + "-0=A" + n + "\nAlarmColor" + n + "=63488\nAlarmOn" + n + "=1\n";
  }
  return text;
}

std::string Table(int subType, int y) {
  return "[Element]\nType=11\nSubType=" + std::to_string(subType) + "\nX=5\nY=" + std::to_string(y) +
         "\nWidth=300\nHeight=50\nShowTime=1\nShowDate=1\nShowGrid=1\nGridColor=2016\nStateColor=20\n"
         "[State]\nValue=0\nBgColor=65535\n";
}

struct Bench : ProjectBench {
  Bench()
      : ProjectBench("@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n" + Alarms() +
                     "[Screen]\nID=1\nBgColor=31\n" + Table(1, 5) + Table(2, 60) + Table(3, 115) + Table(4, 170)) {
    if (g_AlarmTable == nullptr || g_AlarmTable->records.empty()) __builtin_trap();
    if (desktop->GetCurrentScreen() == nullptr || desktop->GetCurrentScreen()->GetElements().size() != 4)
      __builtin_trap();
  }
  GfxContextHandle canvas = GfxMakeContext(320, 240);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  static Bench bench;
  if (size < 4) return 0;
  const uint32_t count = data[0];
  const uint32_t cursor = data[1] % 24;
  const uint32_t asked = 1 + data[2] % 24;
  const uint8_t* payload = data + 4;
  const size_t length = size - 4;
  {
    platform::ScopedLock hold(AlarmTableLock());
    AlarmTable& table = *g_AlarmTable;
    if (ReadAlarmStateReply(table, payload, length, count, (data[3] & 1) != 0).taken() > table.records.size())
      __builtin_trap();
    if (ReadAlarmEventReply(table, payload, length, count, cursor, asked, data[3]).taken() > asked) __builtin_trap();
  }
  // The tables refresh from it; one of them, picked by the input's fourth
  // byte, draws where a frame would show it (a whole frame costs many times
  // what one table does, and the pick reaches all four across a run).
  CScreen* screen = bench.desktop->GetCurrentScreen();
  screen->RefreshAll();
  screen->GetElements()[(data[3] >> 1) % 4]->Draw(bench.canvas.get());
  bench.driver.ClearCalls();
  return 0;
}

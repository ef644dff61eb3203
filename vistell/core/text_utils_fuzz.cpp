// Project text, alarm keys, address texts and INI files arrive from outside:
// the line readers, splitters, section readers and the INI reader must stay
// within their data and outputs whatever the bytes are.
#include <cstdint>
#include <string>

#include "platform/testing/memory_file_fuzz_util.h"
#include "vistell/core/ini_file.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  // The line reader needs no terminator: it must stop at the end it is given.
  BufferLineReader reader;
  reader.cursor = bytes;
  reader.end = bytes + size;
  char key[64], value[64], before[16], after[16];
  while (size > 0 && ReadBufferLine(reader)) {
    SplitKeyValue(key, sizeof key, value, sizeof value, reader.line);
    SplitKeyValueRaw(key, sizeof key, value, sizeof value, reader.line);
    SplitAtDash(before, sizeof before, after, sizeof after, value);
  }
  const char* cursor = bytes;
  char line[64];
  while (size > 0 && ReadBufferLineAny(&cursor, bytes + size, line, sizeof line)) {
  }

  std::string text(size > 0 ? bytes : "", size);
  char out[256];
  ListSectionKeys(text.c_str(), "[Alarm]", out, sizeof out);
  GetKeyItem(text.c_str(), "[Alarm]", "Count", 2, out, sizeof out);
  CountKeyItems(text.c_str(), "[Alarm]", "Count");
  GetLineItemEx(text.c_str(), "Count", 1, out, sizeof out, 1);
  uint8_t address[kItemAddressBytes] = {};
  ParseItemAddressText(text.c_str(), address);
  uint8_t operand[5];
  int length = 0;
  EncodeConstOperand(text.c_str(), operand, &length, 2);
  std::string upper = text;
  EncodeAddressOperand(upper.data(), operand, &length, size & 1);
  StripControlChars(text.data());

  // The INI reader takes a path: the input as a file in memory, not on disk.
  const platform::MemoryFile file(data, size);
  if (file.ok()) {
    IniFile ini(file.path().c_str());
    int32_t n = 0;
    ini.GetString("Setup", "Language", out, sizeof out, -1);
    ini.GetString("", "a", out, sizeof out, 1);
    ini.GetInt("Setup", "Port", &n);
  }
  return 0;
}

// A panel's information text into every check the main dialog makes of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reflasher/gui/info_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and kept for later inputs; the doubled "|" gives the record an empty ROM type too.
  static const CFirmwareTypeArray types = [] {
    CFirmwareTypeArray list;
    auto record = std::make_unique<FirmwareTypeRecord>();
    record->modelName = "B070";
    record->romTypes = "R1|R2||";
    list.push_back(std::move(record));
    return list;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The checks see the input up to its first zero byte, or all of it when there is none.
  const std::string line = text.substr(0, text.find('\0'));
  for (uint8_t kind = 0; kind < 3; ++kind) {
    DecideAfterInfo(line, kind, types);
    IsPasswordFlagSet(line, kind);
  }
  CheckFirmwareVersion(line);
  CheckRomType(line, types);
  std::vector<std::string> pieces;
  // The input's first byte serves as the delimiter, so the fuzzer chooses it; empty input tries
  // the empty delimiter.
  SplitText(line, text.empty() ? "" : text.substr(0, 1), pieces);
  return 0;
}

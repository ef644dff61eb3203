// The package reader on arbitrary files: it must end, stay inside the bytes,
// and refuse or parse without crashing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reflasher/firmware_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto source = [&](uint64_t fromEnd, size_t count, uint8_t* out) {
    if (fromEnd > size || count > fromEnd) return false;
    if (count > 0) memcpy(out, data + (size - fromEnd), count);
    return true;
  };
  CFirmwareTypeArray types;
  std::string message;
  ParsePackageTail(source, types, &message);
  return 0;
}

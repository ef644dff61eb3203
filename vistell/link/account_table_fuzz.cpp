// The CE account table's reply (request 83): a stated size and zlib data,
// inflated into the password table's buffer of 25,864 bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/link/login_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> buffer(25864);
  InflateAccountTable(data, size, buffer.data(), buffer.size());
  InflateAccountTable(data, size, buffer.data(), 16);
  return 0;
}

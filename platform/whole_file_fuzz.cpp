// The bounded whole-file reader over files of every size and bound: a file
// within its bound comes back byte for byte, one past it is refused, and the
// answer never depends on more than the file and the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/memory_file_fuzz_util.h"
#include "platform/whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes set the bound, near the file's size or far from it;
  // all of 0xFFFF stands for no bound at all.
  if (size < 2) return 0;
  const unsigned word = data[0] | data[1] << 8;
  const size_t body = size - 2;
  const size_t bound = word == 0xFFFF ? SIZE_MAX : (word & 0x8000) ? body + (word & 0xFF) - 0x80 : word & 0x7FFF;
  platform::MemoryFile file(data + 2, body);
  if (!file.ok()) return 0;
  std::vector<uint8_t> bytes;
  std::string text, why;
  platform::WholeFileFault fault = platform::WholeFileFault::kNone;
  const bool read = platform::ReadWholeFile(file.path(), bound, bytes, &why, &fault);
  if (read != (body <= bound)) std::abort();
  if (read && (bytes.size() != body || (body && std::memcmp(bytes.data(), data + 2, body) != 0))) std::abort();
  if (!read && (!bytes.empty() || fault != platform::WholeFileFault::kTooLarge || why.empty())) std::abort();
  if (platform::ReadWholeFile(file.path(), bound, text, nullptr) != read || text.size() != bytes.size()) std::abort();
  return 0;
}

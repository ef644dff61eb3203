// The launcher's reader over arbitrary bytes: the directory, then every entry.
#include <cstddef>
#include <cstdint>

#include "vistell/core/standalone_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryArchiveSource source(data, size);
  CExtractor reader;
  if (reader.ReadDirectory(source) != kArchiveDone) return 0;
  for (size_t i = 0; i < reader.entries().size(); ++i) {
    size_t total = 0;
    reader.InflateEntry(source, i, [&](const uint8_t*, size_t n) {
      total += n;
      return true;
    });
  }
  return 0;
}

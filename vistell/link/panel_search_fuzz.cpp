// Panel answers to the search probe are whatever arrives on the search port.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vistell/link/panel_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PanelSearchRecord record;
  std::memset(&record, 0, sizeof(record));
  if (ParsePanelReply(data, size, &record)) {
    // Both texts must stay terminated inside their fields.
    if (!std::memchr(record.name, 0, sizeof(record.name)) || !std::memchr(record.model, 0, sizeof(record.model)))
      __builtin_trap();
  }
  return 0;
}

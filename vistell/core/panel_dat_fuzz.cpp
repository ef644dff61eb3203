// The model database (Panel.dat) as the program reads it: the input is the
// file; every query for the models of each series must give its answer or
// its default and keep its texts within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testing/memory_file_fuzz_util.h"
#include "vistell/core/debug.h"
#include "vistell/core/model_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  const platform::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  SetPanelDatPath(file.path());
  for (uint32_t model : {0xAE320401u, 0xB0640480u, 0xCE214000u, 0x10800480u}) {
    int32_t width = 0, height = 0;
    GetPanelSize(model, &width, &height);
    const char* version = GetPanelVersion(model);
    if (!version || ::strnlen(version, 4096) >= 4096) std::abort();
    GetPanelBpp(model);
    uint16_t left = 0, top = 0;
    GetBezelOffset(model, &left, &top);
    char bezel[40];
    std::memset(bezel, 0x7F, sizeof(bezel));
    GetBezelBitmapPath(model, bezel, sizeof(bezel));
    IsModelSupported(model);
  }
  SetPanelDatPath("");
  return 0;
}

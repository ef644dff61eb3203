// The screen project comes from the panel: its text, its block lengths and
// its pictures must never lead the reader past the content.
#include <cstddef>
#include <cstdint>

#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetCoreGlobals();
  ResetProjectGlobals();
  ProjectHeader header;
  size_t textStart = 0;
  if (ParseProjectHeader(data, size, header)) {
    g_ModelId = header.model;
    textStart = header.textOffset + 4u;
  } else {
    g_ModelId = 0xAE320401;
  }
  g_PanelWidth = 320;
  g_PanelHeight = 240;
  ProjectReadOptions options;
  options.panelVersion = "3.1000";
  CProjectContent content;
  ParseProjectText(data, size, textStart, options, content);
  return 0;
}

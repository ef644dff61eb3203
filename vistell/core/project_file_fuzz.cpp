// The screen project comes from the panel: its text, its block lengths and
// its pictures must never lead the reader past the content. The text is read
// twice, whole and through a stream with a window of a few bytes, and both
// reads must make the same project: the window's moves change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"

namespace {

struct Outcome {
  int result = 0;
  std::string error;
  std::vector<size_t> shape;  // per screen: its id, elements, aux keys, states
};

Outcome Read(const uint8_t* data, size_t size, size_t window) {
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
  Outcome outcome;
  CProjectContent content;
  if (window == 0) {
    outcome.result = ParseProjectText(data, size, textStart, options, content);
  } else {
    ProjectContentStream stream(window);
    if (!stream.OpenBytes(data, size, SIZE_MAX)) std::abort();
    outcome.result = ParseProjectText(stream, textStart, options, content);
  }
  outcome.error = content.error;
  for (const CScreen* screen : content.screens) {
    outcome.shape.push_back(screen->GetId());
    outcome.shape.push_back(screen->GetElements().size());
    outcome.shape.push_back(screen->GetAuxKeys().size());
    for (const CElement* element : screen->GetElements()) outcome.shape.push_back(element->GetStates().size());
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Outcome whole = Read(data, size, 0);
  // Bytes that start as a gzip stream are unpacked by the stream: not the
  // same text as the whole read takes.
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    Read(data, size, 7);
    return 0;
  }
  const Outcome streamed = Read(data, size, 1 + size % 61);
  if (streamed.result != whole.result || streamed.error != whole.error || streamed.shape != whole.shape) std::abort();
  return 0;
}

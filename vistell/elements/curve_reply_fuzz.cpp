// The readers of the curve elements' panel answers: curve-sample records
// (request 31) in both layouts and history-trend sample blocks (request 33);
// the panel-rendered curve's bands go through the panel-picture reader, which
// has a target of its own. The first byte picks the curve count and the shape
// of the element; the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/history_service.h"
#include "vistell/core/project_cursor.h"
#include "vistell/elements/curve_part_box.h"
#include "vistell/elements/history_trend_box.h"
#include "vistell/elements/register_elements.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"

namespace {

bool Ready() {
  static const bool ready = [] {
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(64, 64);
    painter->SetColourMode(65536);
    RegisterElementClasses();
    g_ModelId = 0xAE640801;
    return GfxInit(65536) == 1;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !Ready()) return 0;
  const uint8_t shape = data[0];
  const uint8_t* reply = data + 1;
  const size_t length = size - 1;

  CurveSamples samples;
  // A whole record is what the samples then hold.
  if (const platform::ReadResult r = ParseCurveRecord(reply, length, CurveLayout::kSharedX, shape % 5, &samples);
      r && r.taken() != samples.count)
    __builtin_trap();
  if (const platform::ReadResult r = ParseCurveRecord(reply, length, CurveLayout::kOwnX, shape % 7, &samples);
      r && r.taken() != samples.count)
    __builtin_trap();

  ClearHistoryBuffers();
  HistoryBuffers.buffers.resize(1);
  HistoryBuffers.buffers[0].sample.count = shape % 4;
  HistoryBuffers.buffers[0].ringLength = shape % 64;
  std::unique_ptr<CElement> made(CreateElement(0x10009, 0));
  auto* trend = dynamic_cast<CHistoryPart1Box*>(made.get());
  if (trend) {
    ProjectCursor cursor;
    const std::string width = std::to_string(40 + shape % 200);
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"Width", width.c_str()},
                                     {"Height", "90"}, {"ShowTime", "1"}, {"ReadBuffer", "1"},
                                     {"nField", "2"}, {"MemPos2", "3"}, {"LocalMemLen2", "3"},
                                     {"LineCurveMax1", "9"}, {"LineCurveMax2", "9"}})
      trend->ParseProperty(cursor, key, value);
    if (trend->TakeSamples(reply, length))
      for (uint32_t j = 0; j < trend->GetSampleCount(); ++j) {
        trend->CurveY(1, j);
        trend->CursorValueText(1, j);
      }
  }
  made.reset();
  ClearHistoryBuffers();
  return 0;
}

// Sample records of the sample curve from the panel: any bytes, for a
// curve of three fields, taken twice (new count, then the same count).
#include <cstddef>
#include <cstdint>

#include "vistell/variants/sample_curve_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCurvePart4Box curve;
  curve.Init();
  ProjectCursor cursor;
  curve.ParseProperty(cursor, "nField", "3");
  curve.ApplyRecord(data, size);
  curve.ApplyRecord(data, size);
  curve.CursorSample(10, 100);
  return 0;
}

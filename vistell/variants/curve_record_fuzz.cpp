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
  // The same bytes read the same way whatever the curve held before.
  const platform::ReadResult first = curve.ApplyRecord(data, size);
  if (curve.ApplyRecord(data, size).status() != first.status()) __builtin_trap();
  curve.CursorSample(10, 100);
  return 0;
}

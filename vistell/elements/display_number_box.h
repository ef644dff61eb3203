// The numeric display: one panel value checked and converted by its data
// kind, scaled by a gain and an offset, optionally rounded, and shown with a
// fixed number of integer and fraction digits. Its value rule is the one the
// other number-showing elements build on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/core/element.h"

// How a register value becomes a number text.
struct NumberFormat {
  uint8_t memLen = 0;
  uint8_t kind = 0;
  uint8_t intNum = 0;
  uint8_t dotNum = 0;
  bool leadingZero = false;
  bool roundoff = false;
  double gain = 1.0;
  double offset = 0.0;
};

// Room of a number text: 32 characters and the terminator.
inline constexpr size_t kNumberTextSize = 33;

// The raw value checked by its size code and kind, then scaled by the gain
// and offset (unchanged when they are 1 and 0); false when the value cannot
// be shown (the text then stays).
bool ScaleNumberValue(uint32_t raw, const NumberFormat& format, uint32_t* out);
// The text of a scaled value: digits fitted to IntNum + DotNum, zeros in
// front when asked, the decimal point; "?" for BCD with a bad digit.
void FormatNumberValue(uint32_t value, const NumberFormat& format, char* text, size_t capacity);
// The text shown before the first value, built key by key while the project
// is read: "IntNum" and then, when not 0, "DotNum".
void InitialNumberTextForIntNum(char* text, size_t capacity, const NumberFormat& format);
void InitialNumberTextForDotNum(char* text, size_t capacity, const NumberFormat& format);

class CDisplayNumberBox : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  CDisplayNumberBox();
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;

  const char* GetValueText() const { return valueText_; }
  NumberFormat GetFormat() const;
  uint32_t GetMaxValue() const { return maxValue_; }
  uint32_t GetMinValue() const { return minValue_; }
  int32_t GetFontOffset() const { return fontOffset_; }

 protected:
  double gain_ = 1.0;
  double offset_ = 0.0;
  uint8_t roundoff_ = 0;
  uint32_t maxValue_ = 0;
  uint32_t minValue_ = 0;
  uint8_t intNum_ = 0;
  uint8_t dotNum_ = 0;
  uint8_t leadingZero_ = 0;
  char valueText_[kNumberTextSize] = {};
  int32_t fontOffset_ = -1;
  // The value last formatted. It starts at 0, the value the initial text
  // shows, whatever state the project made current last.
  uint32_t lastValue_ = 0;
};

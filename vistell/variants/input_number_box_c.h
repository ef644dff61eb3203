// The number input of projects made for firmware 3.0 and later. It keeps the
// keys, the look, the touches and the keypad window of the base number
// input; only its refresh differs: limits read from the panel are scaled as
// the value is, the range check compares decimal texts (so signed, large and
// fractional values compare exactly), and the over-range marking is the
// project's choice and hides digits only.
#pragma once

#include <cstdint>

#include "vistell/elements/input_box.h"

// Compares two decimal texts as numbers: 1 when a is greater, -1 when
// smaller, 0 when equal; -2 when either is empty (or null), -3 when either
// is longer than 255 characters.
int CompareDecimalTexts(const char* a, const char* b);

class CInputNumberBoxC : public CInputNumberBox {
 public:
  void Refresh() override;

 private:
  // The display text of value v, marked when it lies outside lo and hi and
  // the project asks for it; v becomes the last value shown.
  void RebuildText(uint32_t v, uint32_t lo, uint32_t hi);
};

// Which family of panels the loaded project targets. The same element code,
// system window or box takes another form on each series; callers test in the
// order A, B, CE unless they say otherwise.
#pragma once

#include <cstdint>

// Every bit of the mask is set in the model code of a CE panel (so 0xCF and
// 0xFE models pass too).
constexpr uint32_t kSeriesCeMask = 0xCE000000u;
inline bool IsCeModelCode(uint32_t model) { return (model & kSeriesCeMask) == kSeriesCeMask; }
// The model's system fonts come from STD_Fonts_B.bin (B models with
// pictures, 0x1 models and CE panels), otherwise from STD_Fonts_A.bin.
inline bool UsesSystemFontsB(uint32_t model) {
  return (model & 0xB0000000u) == 0xB0000000u || (model & 0x10000000u) != 0 || IsCeModelCode(model);
}

// 1 when the top byte of g_ModelId is 0xAE.
int IsSeriesA();
// 1 when the top four bits of g_ModelId are 0xB or 0x1.
int IsSeriesB();
// 1 when every bit of 0xCE000000 is set in g_ModelId (so 0xCF and 0xFE pass too).
int IsSeriesCE();

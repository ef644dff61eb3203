/*
 * Sorts panels into series by the top bits of g_ModelId, 0xAE000001 into A.
 */
#include "vistell/core/series.h"

#include "vistell/core/globals.h"

int IsSeriesA() { return (g_ModelId >> 24) == 0xAE ? 1 : 0; }

int IsSeriesB() {
  uint32_t top = g_ModelId >> 28;
  return (top == 0xB || top == 0x1) ? 1 : 0;
}

int IsSeriesCE() { return IsCeModelCode(g_ModelId) ? 1 : 0; }

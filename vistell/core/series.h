// Which family of panels the loaded project targets. The same element code,
// system window or box takes another form on each series; callers test in the
// order A, B, CE unless they say otherwise.
#pragma once

// 1 when the top byte of g_ModelId is 0xAE.
int IsSeriesA();
// 1 when the top four bits of g_ModelId are 0xB or 0x1.
int IsSeriesB();
// 1 when every bit of 0xCE000000 is set in g_ModelId (so 0xCF and 0xFE pass too).
int IsSeriesCE();

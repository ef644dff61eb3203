// Fixed trigonometric tables of the panel's needles, pies and ellipses:
// whole degrees 0 to 90, sines and cosines times 1,000,000, tangents times
// 10,000 (0 to 89; 90 uses kGfxTangentOf90).
#pragma once

#include <cstdint>

extern const int32_t GfxSineTable[91];
extern const int32_t GfxCosineTable[91];
extern const int32_t GfxTangentTable[90];

inline constexpr int32_t kGfxTangentOf90 = 524287;

// Distance (0..90) of a bearing from -360 to 360 from the vertical axis.
int GfxReduceAngle(int angle);
// 0 upper right, 1 lower right, 2 lower left, 3 upper left.
int GfxAngleQuadrant(int angle);
// Table look-ups with the index kept inside the table.
int32_t GfxTangentAt(int k);
int32_t GfxSineAt(int k);
int32_t GfxCosineAt(int k);

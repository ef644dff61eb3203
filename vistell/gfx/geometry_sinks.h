// The shape helpers compute their pixels apart from drawing them: each
// geometry function hands spans, points or lines to a sink, and the drawing
// operation is the geometry with a sink that draws. This keeps the integer
// rules that fix every pixel testable without a frame buffer.
#pragma once

#include <functional>

// A horizontal span left..right (inclusive) on row y.
using GfxSpanSink = std::function<void(int left, int right, int y)>;
// One point.
using GfxPointSink = std::function<void(int x, int y)>;

// Radii beyond any panel's screen: a shape this large (a damaged element
// record) is not walked at all, so it cannot overflow or run for long.
inline constexpr int kGfxMaxShapeRadius = 32767;

// The midpoint circle walk of the panel's disc and sector fills and its
// arcs: x from 0 up to the 45-degree diagonal, y from r down.
template <typename Step>
void GfxWalkCircle(int r, Step&& step) {
  int x = 0;
  int y = r;
  long long e = 3 - 2LL * r;
  while (x <= y) {
    step(x, y);
    if (e < 0) {
      e += 4 * x + 6;
    } else {
      e += 4 * (x - y) + 10;
      y -= 1;
    }
    x += 1;
  }
}

/*
 * Copies the window before and after a whole render and counts a mismatch in size or pixels.
 */
#include "vistell/frame/whole_frame_check.h"

#include "vistell/gfx/emu_painter.h"

bool WholeFrameCheck::Check(CEmuPainter& painter, const std::function<void()>& renderWhole) {
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  painter.CopyWindow(&shown_, &w1, &h1);
  // The first copy must precede this, which replaces the window's pixels.
  renderWhole();
  painter.CopyWindow(&whole_, &w2, &h2);
  checked_.fetch_add(1, std::memory_order_relaxed);
  if (w1 == w2 && h1 == h2 && shown_ == whole_) return false;
  wrong_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

/*
 * Copies what the painter presented into a buffer that the image wraps without a copy, so later
 * rectangles written there show in the same image.
 */
#include "vistell/shell/shown_picture.h"

#include "vistell/gfx/emu_painter.h"

bool ShownPicture::Take(FrameHandOver& handOver, CEmuPainter& painter, bool* whole) {
  if (!handOver.Take(whole, &takenRects_)) return false;
  int w = width_, h = height_;
  if (!*whole && (image_.isNull() || !painter.CopyWindowRects(&takenRects_, &pixels_, &w, &h))) return false;
  if (*whole) {
    if (!painter.CopyWindowRects(nullptr, &pixels_, &w, &h) || w <= 0 || h <= 0) return false;
    // Stored after the copy succeeded; later rectangles start from this size.
    width_ = w;
    height_ = h;
    // The image reads pixels_, which only this thread touches.
    image_ = QImage(reinterpret_cast<const uchar*>(pixels_.data()), w, h, w * 4, QImage::Format_RGB32);
  }
  ++frames_;
  return true;
}

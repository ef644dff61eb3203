// The picture the window shows (GUI thread). The Drawing thread hands over
// which rectangles of the painter's window picture changed; their pixels are
// copied from it here, once, when the window takes them.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/shell/frame_hand_over.h"

class CEmuPainter;

class ShownPicture {
 public:
  // Takes what was handed over since the last take into the picture: the
  // whole window, or its rectangles (TakenRects). False when nothing new
  // shows: nothing was handed over, or only rectangles of a window of
  // another size than the one shown (a resize since), which wait for the
  // whole frame that the new size brings.
  bool Take(FrameHandOver& handOver, CEmuPainter& painter, bool* whole);
  // The rectangles of the window the last take brought when not whole.
  const std::vector<RECT>& TakenRects() const { return takenRects_; }
  // Null until a whole frame was taken.
  const QImage& Image() const { return image_; }
  // Frames taken so far (any thread); tests wait on it.
  uint64_t Count() const { return frames_.load(); }

 private:
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  std::vector<RECT> takenRects_;
  QImage image_;
  std::atomic<uint64_t> frames_{0};
};

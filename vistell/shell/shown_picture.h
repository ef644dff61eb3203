// The picture the window shows (GUI thread): handed-over rectangles are copied
// from the painter's window picture once, when the window takes them.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/frame/frame_hand_over.h"

class CEmuPainter;

class ShownPicture {
 public:
  // The whole window or its rectangles (TakenRects). False when nothing new shows:
  // rectangles of another window size wait for the whole frame a resize brings.
  bool Take(FrameHandOver& handOver, CEmuPainter& painter, bool* whole);
  // When the last take was not whole.
  const std::vector<RECT>& TakenRects() const { return takenRects_; }
  // Null until a whole frame was taken since the last Clear.
  const QImage& Image() const { return image_; }
  void Clear() { image_ = QImage(); }
  // Frames taken so far (any thread); tests wait on it.
  uint64_t Count() const { return frames_.load(); }

 private:
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  std::vector<RECT> takenRects_;
  QImage image_;
  std::atomic<uint64_t> frames_{0};
};

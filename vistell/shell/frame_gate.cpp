#include "vistell/shell/frame_gate.h"

#include <cstring>

bool FrameGate::RenderDue(uint64_t inputs) {
  // Read before rendering: a change made while the frame is drawn is seen
  // by the next period's check.
  const uint64_t changes = changes_.load(std::memory_order_acquire);
  const bool inputsChanged = viewLost_.exchange(false, std::memory_order_acq_rel) || fresh_ || inputs != inputs_;
  if (!inputsChanged && changes == renderedChanges_ && !clockRead_) return false;
  viewChanged_ = viewChanged_ || inputsChanged;
  renderedChanges_ = changes;
  inputs_ = inputs;
  fresh_ = false;
  return true;
}

bool FrameGate::PresentDue(bool clockRead, const uint32_t* pixels, int stride, int x0, int y0, int w, int h) {
  clockRead_ = clockRead;
  if (pixels == nullptr || w <= 0 || h <= 0) return false;
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
  bool same = !viewChanged_ && w == shownWidth_ && h == shownHeight_;
  for (int y = 0; same && y < h; ++y)
    same = std::memcmp(pixels + static_cast<size_t>(y0 + y) * stride + x0, shown_.data() + static_cast<size_t>(y) * w,
                       rowBytes) == 0;
  if (same) return false;
  // shown_ keeps its capacity: after the first frame no frame allocates.
  shown_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(shown_.data() + static_cast<size_t>(y) * w, pixels + static_cast<size_t>(y0 + y) * stride + x0,
                rowBytes);
  shownWidth_ = w;
  shownHeight_ = h;
  viewChanged_ = false;
  return true;
}

void FrameGate::Reset() {
  fresh_ = true;
  clockRead_ = false;
  viewChanged_ = true;
  shownWidth_ = shownHeight_ = 0;
}

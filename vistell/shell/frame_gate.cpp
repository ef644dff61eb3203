#include "vistell/shell/frame_gate.h"

#include <algorithm>
#include <cstring>

namespace {

// Past this many rectangles the nearest two are joined: each costs a call
// through the presentation and the window's repaint.
constexpr size_t kMaxRects = 16;
// Bands of changed rows this close are one rectangle: a text's lines, a
// curve's steps.
constexpr int kJoinGap = 8;

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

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

bool FrameGate::PresentDue(bool clockRead, const uint32_t* pixels, int stride, int x0, int y0, int w, int h,
                           std::vector<RECT>* changed) {
  clockRead_ = clockRead;
  changed->clear();
  full_ = false;
  if (pixels == nullptr || w <= 0 || h <= 0) return false;
  auto frameRow = [&](int y) { return pixels + static_cast<size_t>(y0 + y) * stride + x0; };
  auto shownRow = [&](int y) { return shown_.data() + static_cast<size_t>(y) * w; };
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
  if (viewChanged_ || w != shownWidth_ || h != shownHeight_) {
    // shown_ keeps its capacity: after the first frame no frame allocates.
    shown_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) std::memcpy(shownRow(y), frameRow(y), rowBytes);
    shownWidth_ = w;
    shownHeight_ = h;
    viewChanged_ = false;
    full_ = true;
    changed->push_back(RECT{0, 0, w, h});
    return true;
  }
  // Row by row: the span from a changed row's first to its last changed
  // pixel, and the runs of changed rows (with small gaps) as one rectangle.
  bool open = false;
  RECT band{};
  auto close = [&] {
    if (!open) return;
    open = false;
    if (changed->size() == kMaxRects) {
      changed->back() = Union(changed->back(), band);
    } else {
      changed->push_back(band);
    }
  };
  for (int y = 0; y < h; ++y) {
    const uint32_t* now = frameRow(y);
    uint32_t* was = shownRow(y);
    if (std::memcmp(now, was, rowBytes) == 0) {
      if (open && y - band.bottom >= kJoinGap) close();
      continue;
    }
    int left = 0, right = w;
    while (now[left] == was[left]) ++left;
    while (now[right - 1] == was[right - 1]) --right;
    std::memcpy(was + left, now + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
    const RECT row{left, y, right, y + 1};
    band = open ? Union(band, row) : row;
    open = true;
  }
  close();
  return !changed->empty();
}

void FrameGate::Reset() {
  fresh_ = true;
  clockRead_ = false;
  viewChanged_ = true;
  shownWidth_ = shownHeight_ = 0;
}

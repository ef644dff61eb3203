#include "vistell/frame/frame_gate.h"

#include <algorithm>
#include <cstring>

#include "vistell/gfx/private_regions.h"

namespace {

// Past this many rectangles the nearest two are joined: each costs a call
// through the presentation and the window's repaint.
constexpr size_t kMaxRects = 16;
// Bands of changed rows this close are one rectangle: a text, a curve.
constexpr int kJoinGap = 8;

// The first pixel of [from, to) where the rows differ, or `to`; eight a step
// while they agree, as most of a redrawn element does.
int FirstDifference(const uint32_t* a, const uint32_t* b, int from, int to) {
  constexpr int kStep = 8;
  while (to - from >= kStep && std::memcmp(a + from, b + from, kStep * sizeof(uint32_t)) == 0) from += kStep;
  while (from < to && a[from] == b[from]) ++from;
  return from;
}

// One past the last pixel of [from, to) that differs; `from` when none.
int LastDifference(const uint32_t* a, const uint32_t* b, int from, int to) {
  constexpr int kStep = 8;
  while (to - from >= kStep && std::memcmp(a + to - kStep, b + to - kStep, kStep * sizeof(uint32_t)) == 0) to -= kStep;
  while (to > from && a[to - 1] == b[to - 1]) --to;
  return to;
}

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

bool FrameGate::RenderDue(uint64_t inputs, bool elementsChanged) {
  // Read before rendering: a change made while the frame is drawn is seen
  // by the next period's check.
  const uint64_t changes = changes_.load(std::memory_order_acquire);
  const bool inputsChanged = viewLost_.exchange(false, std::memory_order_acq_rel) || fresh_ || inputs != inputs_;
  const bool whole = inputsChanged || changes != renderedChanges_ || clockRead_;
  elementsOnly_ = false;
  if (!whole && !elementsChanged) return false;
  // Elements alone can be brought up to date only over a frame shown whole.
  elementsOnly_ = !whole && !viewChanged_ && shownWhole_;
  viewChanged_ = viewChanged_ || inputsChanged;
  renderedChanges_ = changes;
  inputs_ = inputs;
  fresh_ = false;
  return true;
}

bool FrameGate::PresentDrawn(bool clockRead, const uint32_t* pixels, int stride, int x0, int y0, int w, int h,
                             const std::vector<RECT>& drawn, std::vector<RECT>* changed) {
  clockRead_ = clockRead;
  changed->clear();
  full_ = false;
  platform::MutexLock hold(shownMutex_);
  if (pixels == nullptr || w != shownWidth_ || h != shownHeight_) {
    // Not the frame drawn over: the next period renders it whole.
    fresh_ = true;
    return false;
  }
  for (const RECT& r : drawn) {
    const int left = std::max<int>(r.left, 0), right = std::min<int>(r.right, w);
    const int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, h);
    if (right <= left || bottom <= top) continue;
    // The part of the rectangle whose pixels differ, taken into shown_.
    RECT differs{right, bottom, left, top};
    for (int y = top; y < bottom; ++y) {
      const uint32_t* now = pixels + static_cast<size_t>(y0 + y) * stride + x0;
      uint32_t* was = shown_.data() + static_cast<size_t>(y) * w;
      // Most rows of a redrawn element come out as they were: the library's
      // compare passes them at full width before any pixel is looked for.
      if (std::memcmp(now + left, was + left, static_cast<size_t>(right - left) * sizeof(uint32_t)) == 0) continue;
      const int first = FirstDifference(now, was, left, right);
      if (first == right) continue;
      const int last = LastDifference(now, was, first, right);
      std::memcpy(was + first, now + first, static_cast<size_t>(last - first) * sizeof(uint32_t));
      differs = RECT{std::min<LONG>(differs.left, first), std::min<LONG>(differs.top, y),
                     std::max<LONG>(differs.right, last), std::max<LONG>(differs.bottom, y + 1)};
    }
    if (differs.right > differs.left) changed->push_back(differs);
  }
  shownRegions_ = GfxPrivateRegions();
  return !changed->empty();
}

bool FrameGate::PresentDue(bool clockRead, const uint32_t* pixels, int stride, int x0, int y0, int w, int h,
                           std::vector<RECT>* changed) {
  clockRead_ = clockRead;
  changed->clear();
  full_ = false;
  if (pixels == nullptr || w <= 0 || h <= 0) return false;
  platform::MutexLock hold(shownMutex_);
  // What shown_ holds after this is the frame rendered, box and all.
  shownBox_ = renderedBox_;
  auto frameRow = [&](int y) { return pixels + static_cast<size_t>(y0 + y) * stride + x0; };
  auto shownRow = [&](int y) REQUIRES(shownMutex_) { return shown_.data() + static_cast<size_t>(y) * w; };
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
  if (viewChanged_ || w != shownWidth_ || h != shownHeight_) {
    // shown_ keeps its capacity: after the first frame no frame allocates.
    shown_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) std::memcpy(shownRow(y), frameRow(y), rowBytes);
    shownWidth_ = w;
    shownHeight_ = h;
    shownWhole_ = true;
    viewChanged_ = false;
    full_ = true;
    changed->push_back(RECT{0, 0, w, h});
    shownRegions_ = GfxPrivateRegions();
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
    const int left = FirstDifference(now, was, 0, w);
    const int right = LastDifference(now, was, left, w);
    std::memcpy(was + left, now + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
    const RECT row{left, y, right, y + 1};
    band = open ? Union(band, row) : row;
    open = true;
  }
  close();
  shownRegions_ = GfxPrivateRegions();
  return !changed->empty();
}

void FrameGate::Reset() {
  fresh_ = true;
  clockRead_ = false;
  viewChanged_ = true;
  shownWhole_ = false;
  platform::MutexLock hold(shownMutex_);
  shownWidth_ = shownHeight_ = 0;
  shownDate_ = {};
}

void FrameGate::NoteShows(const PictureDate& shows) {
  platform::MutexLock hold(shownMutex_);
  shownDate_ = shows;
}

bool FrameGate::CopyShown(std::vector<uint32_t>* pixels, int* width, int* height, bool* box,
                          PictureDate* shows) const {
  platform::MutexLock hold(shownMutex_);
  if (shownWidth_ <= 0 || shownHeight_ <= 0) return false;
  if (box != nullptr) *box = shownBox_;
  if (shows != nullptr) *shows = shownDate_;
  pixels->assign(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(shownWidth_) * shownHeight_);
  for (uint32_t& p : *pixels) p |= 0xFF000000u;
  GfxMaskRegions(*pixels, shownWidth_, shownHeight_, shownRegions_);
  *width = shownWidth_;
  *height = shownHeight_;
  return true;
}

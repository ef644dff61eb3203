#include "vistell/frame/frame_hand_over.h"

namespace {

// Past this many rectangles waiting for the GUI thread, it takes the whole
// frame: by then most of the window changed.
constexpr size_t kMaxPendingRects = 64;

}  // namespace

void FrameHandOver::Give(bool whole, const std::vector<RECT>& rects, bool box, const PictureDate& shows) {
  platform::MutexLock hold(mutex_);
  pendingBox_ = box;
  pendingDate_ = shows;
  if (whole || pendingRects_.size() + rects.size() > kMaxPendingRects) {
    pendingWhole_ = true;
    pendingRects_.clear();
  } else if (!pendingWhole_) {
    pendingRects_.insert(pendingRects_.end(), rects.begin(), rects.end());
  }
}

void FrameHandOver::NoteShows(const PictureDate& shows) {
  platform::MutexLock hold(mutex_);
  // A frame given and not yet taken is the one a render now gives, and so
  // is the window's picture once it took every frame given.
  pendingDate_ = shows;
  if (!pendingWhole_ && pendingRects_.empty()) shownDate_ = shows;
}

bool FrameHandOver::Take(bool* whole, std::vector<RECT>* rects) {
  rects->clear();
  platform::MutexLock hold(mutex_);
  if (!pendingWhole_ && pendingRects_.empty()) return false;
  *whole = pendingWhole_;
  shownBox_ = pendingBox_;
  shownDate_ = pendingDate_;
  rects->swap(pendingRects_);
  pendingWhole_ = false;
  return true;
}

PictureDate FrameHandOver::ShownDate() const {
  platform::MutexLock hold(mutex_);
  return shownDate_;
}

bool FrameHandOver::ShownBox() const {
  platform::MutexLock hold(mutex_);
  return shownBox_;
}

void FrameHandOver::Forget() {
  platform::MutexLock hold(mutex_);
  pendingDate_ = shownDate_ = {};
  pendingWhole_ = pendingBox_ = shownBox_ = false;
  pendingRects_.clear();
}

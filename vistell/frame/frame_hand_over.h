// The Drawing thread hands the frames it presents to the GUI thread here.
// Only which rectangles of the window's picture changed crosses over: the
// GUI thread copies their pixels from the picture itself, once, when it
// shows them. Each frame carries the date of the values it shows, so the
// mark over the window judges the frame the window shows, not the newest
// one drawn. Any thread; nothing here waits on anything but its own lock.
#pragma once

#include <vector>

#include "platform/mutex.h"
#include "platform/win_types.h"
#include "vistell/core/link_state.h"

class FrameHandOver {
 public:
  // Drawing thread: a frame was presented, whole or in the window rectangles
  // `rects` (right and bottom outside); whether it carries the reconnect
  // box, and the date of what it shows.
  void Give(bool whole, const std::vector<RECT>& rects, bool box, const PictureDate& shows);
  // Drawing thread: nothing was presented, and the frame shown is the one a
  // render now would give: it shows values dated `shows`.
  void NoteShows(const PictureDate& shows);
  // GUI thread: what was given since the last take, which the window now
  // shows: the whole picture, or `rects`. False when nothing was.
  bool Take(bool* whole, std::vector<RECT>* rects);
  // The date of what the window shows: the last frame taken's, or noted.
  PictureDate ShownDate() const;
  // Whether the frame last taken carries the reconnect box.
  bool ShownBox() const;
  // A new session: no frame shows its polls yet, and none of the last one's waits.
  void Forget();

 private:
  mutable platform::Mutex mutex_;
  std::vector<RECT> pendingRects_ GUARDED_BY(mutex_);
  bool pendingWhole_ GUARDED_BY(mutex_) = false;
  bool pendingBox_ GUARDED_BY(mutex_) = false;
  PictureDate pendingDate_ GUARDED_BY(mutex_);
  bool shownBox_ GUARDED_BY(mutex_) = false;
  PictureDate shownDate_ GUARDED_BY(mutex_);
};

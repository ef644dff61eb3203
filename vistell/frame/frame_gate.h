// When the Drawing thread draws, and what of a frame moves. A frame is
// rendered only after something it is drawn from may have changed: a change
// the session reports, state other threads set without telling, a clock the
// last frame read, or an element whose picture moved on. When only elements
// changed, only their rectangles are redrawn; either way only the rectangles
// that differ are presented and handed over.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/mutex.h"
#include "platform/win_types.h"
#include "vistell/core/link_state.h"

class FrameGate {
 public:
  // Any thread: the desktop or a window may look different now.
  void NoteChange() { changes_.fetch_add(1, std::memory_order_acq_rel); }
  // Any thread: the window's pixels were lost (a resize), so the next frame
  // is presented whole even when the panel looks the same.
  void NoteViewChange() {
    viewLost_.store(true, std::memory_order_release);
    NoteChange();
  }

  // Drawing thread, before rendering: whether to render now. `inputs` sums
  // up the state a frame is drawn from that changes without NoteChange;
  // `elementsChanged` says that elements marked their pictures changed.
  bool RenderDue(uint64_t inputs, bool elementsChanged = false);
  // After RenderDue said yes: whether redrawing the changed elements alone
  // brings the frame shown up to date (nothing else changed).
  bool ElementsOnly() const { return elementsOnly_; }

  // Drawing thread, after rendering: whether the render read the clock, and
  // the rendered frame (w x h pixels at (x0, y0) of a buffer of `stride`
  // pixels a row). True when the frame must be presented and handed over;
  // `changed` then holds the rectangles of the frame (from its top left,
  // right and bottom outside) whose pixels differ from the frame shown, and
  // FullFrame() whether the whole frame goes instead: the first frame, and
  // every frame after the window's view of it changed.
  bool PresentDue(bool clockRead, const uint32_t* pixels, int stride, int x0, int y0, int w, int h,
                  std::vector<RECT>* changed);
  bool FullFrame() const { return full_; }
  // Whether the last frame rendered read the clock: the next period renders
  // again whatever else changed.
  bool ClockRead() const { return clockRead_; }
  // Drawing thread, after redrawing only the rectangles `drawn` of the frame
  // (panel coordinates from its top left, right and bottom outside): as
  // PresentDue, but only those rectangles are compared and taken; `changed`
  // gets the part of each that differs from the frame shown.
  bool PresentDrawn(bool clockRead, const uint32_t* pixels, int stride, int x0, int y0, int w, int h,
                    const std::vector<RECT>& drawn, std::vector<RECT>* changed);

  // The next period renders and presents whatever else says (a new session).
  void Reset();

  // Any thread, without the view lock, which a request waiting on a silent
  // panel may hold for seconds. The private regions that stood when the frame
  // was presented are painted over, however soon their windows closed. False
  // while no frame was presented since the last Reset. `shows`: the newest
  // poll whose values the frame shows.
  bool CopyShown(std::vector<uint32_t>* pixels, int* width, int* height, bool* box = nullptr,
                 PictureDate* shows = nullptr) const;
  // Drawing thread, after each look at whether to render: the frame last
  // presented shows the values of the poll taken whole at `shows` (it is
  // the frame a render now would give, or was just presented).
  void NoteShows(const PictureDate& shows);
  // Drawing thread, after rendering a whole frame: whether it carries the
  // reconnect box; the frame presented next is known by it.
  void NoteRenderedBox(bool box) { renderedBox_ = box; }

 private:
  std::atomic<uint64_t> changes_{0};
  std::atomic<bool> viewLost_{false};
  uint64_t renderedChanges_ = 0;
  uint64_t inputs_ = 0;
  bool fresh_ = true;
  bool clockRead_ = false;
  bool viewChanged_ = false;
  bool full_ = false;
  bool elementsOnly_ = false;
  // Whether shown_ holds a frame; the Drawing thread's own copy, read without shownMutex_.
  bool shownWhole_ = false;
  // Written by the Drawing thread under shownMutex_, read by any thread
  // under it (the Drawing thread reads without it).
  mutable platform::Mutex shownMutex_;
  std::vector<uint32_t> shown_ GUARDED_BY(shownMutex_);
  int shownWidth_ GUARDED_BY(shownMutex_) = 0, shownHeight_ GUARDED_BY(shownMutex_) = 0;
  // The private regions when shown_ was last brought up to date.
  std::vector<RECT> shownRegions_ GUARDED_BY(shownMutex_);
  // Whether the frame rendered last, and the one in shown_, carry the box.
  bool renderedBox_ = false;
  bool shownBox_ = false;
  PictureDate shownDate_;
};

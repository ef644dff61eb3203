// The Drawing thread's frames: the desktop is rendered when the frame gate
// says that something a frame is drawn from changed, the rectangles that
// differ from the frame shown are presented, and they go to the window with
// the date of the values they show. Qt-free: the window takes them from the
// hand-over.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sync.h"
#include "platform/win_types.h"
#include "vistell/core/link_state.h"
#include "vistell/shell/frame_gate.h"
#include "vistell/shell/frame_hand_over.h"
#include "vistell/shell/whole_frame_check.h"

// What a frame is drawn from that other threads change without telling the
// frame gate: the panel's state from the poll and the overlays' flags.
uint64_t PanelInputs();

class FrameDrawer {
 public:
  // viewLock guards the desktop and the painter; each frame presented goes
  // to handOver, and then handedOver is called (Drawing thread).
  FrameDrawer(platform::CriticalSection& viewLock, FrameHandOver& handOver, std::function<void()> handedOver)
      : viewLock_(viewLock), handOver_(handOver), handedOver_(std::move(handedOver)) {}

  // Drawing thread: renders, presents and hands over a frame when the frame
  // gate says so; false when nothing was rendered.
  bool DrawIfChanged();

  // The elements show values dated `date` since the last refresh, and a
  // frame drawn after it carries this date; `changed` says that more than
  // the elements that mark themselves changed. The two go together, so no
  // frame shows the new values under the old date: a caller that holds the
  // view lock around its refresh tells them before it lets the lock go.
  void NoteNews(const PictureDate& date, bool changed) {
    platform::ScopedLock hold(viewLock_);
    frameDate_ = date;
    if (changed) gate_.NoteChange();
  }
  // A new session: no frame shows its polls yet.
  void ForgetDate() {
    platform::ScopedLock hold(viewLock_);
    frameDate_ = {};
  }

  FrameGate& Gate() { return gate_; }
  WholeFrameCheck& Check() { return check_; }
  // Frames rendered, shown or not; tests check that an unchanged panel
  // costs none.
  uint64_t RenderCount() const { return renders_.load(); }
  // Renders that brought only changed elements up to date.
  uint64_t ElementRenderCount() const { return elementRenders_.load(); }

 private:
  platform::CriticalSection& viewLock_;
  FrameHandOver& handOver_;
  std::function<void()> handedOver_;
  FrameGate gate_;
  WholeFrameCheck check_;
  PictureDate frameDate_ GUARDED_BY(viewLock_);
  // Drawing thread only: the rectangles of the frame redrawn for changed
  // elements, the rectangles of the frame that changed, and the window
  // rectangles that show them.
  std::vector<RECT> drawnRects_;
  std::vector<RECT> changedRects_;
  std::vector<RECT> windowRects_;
  std::atomic<uint64_t> renders_{0};
  std::atomic<uint64_t> elementRenders_{0};
};

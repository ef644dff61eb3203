// The Drawing thread's frames: rendered when the frame gate says an input changed,
// presented where they differ, handed over with the date of the values they show.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sync.h"
#include "platform/win_types.h"
#include "vistell/core/link_state.h"
#include "vistell/core/session.h"
#include "vistell/frame/frame_gate.h"
#include "vistell/frame/frame_hand_over.h"
#include "vistell/frame/whole_frame_check.h"

// A hash of the inputs other threads change without telling the gate: the poll's panel state,
// the overlay flags.
uint64_t PanelInputsHash();

class FrameDrawer {
 public:
  // Draws the desktop of `session`, whose view lock also guards the painter; handedOver runs
  // after each hand-over (Drawing thread).
  FrameDrawer(Session& session, FrameHandOver& handOver, std::function<void()> handedOver)
      : session_(session), handOver_(handOver), handedOver_(std::move(handedOver)) {}

  // Drawing thread: renders, presents and hands over when the gate says so; false when no render.
  bool DrawIfChanged();

  // The next frame carries `date`; `changed`: more than self-marking elements changed.
  // Callers tell both before letting the view lock go, so no frame shows new values
  // under the old date.
  void NoteNews(const PictureDate& date, bool changed) {
    platform::ScopedLock hold(session_.ViewLock());
    frameDate_ = date;
    if (changed) gate_.NoteChange();
  }
  // A new session: no frame shows its polls yet.
  void ForgetDate() {
    platform::ScopedLock hold(session_.ViewLock());
    frameDate_ = {};
  }

  FrameGate& Gate() { return gate_; }
  WholeFrameCheck& Check() { return check_; }
  // Frames rendered, shown or not; tests check that an unchanged panel costs none.
  uint64_t RenderCount() const { return renders_.load(); }
  // Renders that brought only changed elements up to date.
  uint64_t ElementRenderCount() const { return elementRenders_.load(); }

 private:
  Session& session_;
  FrameHandOver& handOver_;
  std::function<void()> handedOver_;
  FrameGate gate_;
  WholeFrameCheck check_;
  PictureDate frameDate_ GUARDED_BY(session_.ViewLock());
  // Drawing thread only: frame rects redrawn for elements, frame rects changed,
  // and the window rects that show them.
  std::vector<RECT> drawnRects_;
  std::vector<RECT> changedRects_;
  std::vector<RECT> windowRects_;
  std::atomic<uint64_t> renders_{0};
  std::atomic<uint64_t> elementRenders_{0};
};

/*
 * Routes pen, key and destroy messages from a view to its children, which the inherited list holds
 * from bottom to top, so searches and dispatch run backwards. A pen down picks a window, may raise
 * it and start a title-bar drag, and records that window. The next pen up goes to the dragged
 * window first, is dropped if the pressed window was closed meanwhile, and otherwise goes to what
 * lies under the pen. A child has to be closed through RemoveChild, DeleteChild or a destroy
 * message, so that the record is updated before the object is gone.
 */
#include "vistell/core/hmi_multi_view.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "vistell/core/debug.h"
#include "vistell/core/message_queue.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/lines_shapes.h"

CHmiMultiView::CHmiMultiView(const RECT& rect, CHmiView* parent) : CHmiView(rect, parent), dragRect_(rect) {
  SetTypeName("CHmiMultiView");
}

void CHmiMultiView::DrawDragOutline(GfxContext* context) const {
  if (!context) return;
  GfxSetFillColour(context, -1);
  GfxSetLineWidth(context, 1);
  GfxSetPenColour(context, 0);
  GfxDrawRect(context, dragRect_.left, dragRect_.top, dragRect_.right - dragRect_.left,
              dragRect_.bottom - dragRect_.top);
}

void CHmiMultiView::AddChild(CHmiView* view) {
  if (view) children_.push_back(view);
}

void CHmiMultiView::AddChildAtBottom(CHmiView* view) {
  if (view) children_.push_front(view);
}

void CHmiMultiView::Unlist(CHmiView* view) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it != children_.end()) children_.erase(it);
}

void CHmiMultiView::RemoveChild(CHmiView* view) {
  Unlist(view);
  NoteGone(view);
}

// Raise goes through Unlist alone, so reordering the pressed window during its own press does not
// mark it as closed.
void CHmiMultiView::NoteGone(CHmiView* view) {
  if (view == nullptr || view != pressWindow_) return;
  pressWindow_ = nullptr;
  pressWindowClosed_ = true;
}

// The index advances only when a child is returned, so a caller can start at 0 and loop until
// null; with two children, index 1 yields the topmost and becomes 2.
CHmiView* CHmiMultiView::GetChildAt(size_t& index) const {
  if (index >= children_.size()) return nullptr;
  auto it = std::next(children_.begin(), static_cast<std::ptrdiff_t>(index));
  ++index;
  return *it;
}

void CHmiMultiView::Raise(CHmiView* child) {
  Unlist(child);
  children_.push_back(child);
}

CHmiView* CHmiMultiView::ChildFromPoint(int x, int y) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CHmiView* child = *it;
    // Descendants are tried before the child's own rectangle and are not clipped to it, so a
    // control lying outside its window can still be hit.
    if (child->GetChildCount() > 0) {
      if (CHmiView* found = child->ChildFromPoint(x, y)) return found;
    }
    if (child->ContainsPoint(x, y)) return child;
  }
  return nullptr;
}

void CHmiMultiView::HandleMessage(const ViewMessage* message) {
  if (!message) return;
  if (message->type == kViewMessageDestroyWindow) {
    for (auto it = children_.begin(); it != children_.end();) {
      if (*it == message->view) {
        CHmiView* doomed = *it;
        it = children_.erase(it);
        NoteGone(doomed);
        delete doomed;
      } else {
        ++it;
      }
    }
    return;
  }
  const int x = message->X();
  const int y = message->Y();
  if (message->type == kViewMessagePenDown) {
    pressWindow_ = nullptr;
    pressWindowClosed_ = false;
  } else if (message->type == kViewMessagePenUp) {
    // Copied before the reset, so the flag decides this release alone and cannot swallow a later
    // one.
    const bool closed = pressWindowClosed_;
    pressWindow_ = nullptr;
    pressWindowClosed_ = false;
    // The window pressed in closed (the panel closed it, as its close
    // button asks): the release is nobody's, least of all what now lies
    // under the pen on another screen or window.
    if (closed && GetDragWindow() == nullptr) {
      ReleaseCapturedElement();
      return;
    }
  }
  // Raising reorders the list, so walk a snapshot taken top first.
  std::vector<CHmiView*> topFirst(children_.rbegin(), children_.rend());
  for (CHmiView* child : topFirst) {
    switch (message->type) {
      case kViewMessageKey:
        child->KeyDown(message->wparam, message->lparam);
        // The topmost child comes first in the snapshot, so returning here keeps keys from the
        // lower ones.
        return;
      case kViewMessagePenDown: {
        if (CHmiView* hit = child->ChildFromPoint(x, y)) {
          if (hit->HitTitleBar(x, y) == 1) {
            // Raises the control inside its parent, then the window that holds it here. No drag
            // starts on this path; that is left to a direct child hit on its own title bar.
            if (auto* owner = dynamic_cast<CHmiMultiView*>(hit->GetParent())) owner->Raise(hit);
            Raise(child);
          }
          // Names the direct child even when a nested control was hit, and is set before the
          // handler runs so that a close during the handler is noticed.
          pressWindow_ = child;
          hit->HandleMessage(message);
          return;
        }
        if (child->ContainsPoint(x, y)) {
          if (child->HitTitleBar(x, y) == 1) {
            SetDragWindow(child);
            Raise(child);
          }
          pressWindow_ = child;
          child->HandleMessage(message);
          return;
        }
        break;
      }
      case kViewMessagePenUp: {
        if (CHmiView* drag = GetDragWindow()) {
          if (drag->IsAlive()) {
            // The dragged window gets the release wherever the pen is, even outside its rectangle.
            drag->PenUp(0, x, y);
          } else {
            DebugPrint("Window IS DISAPPEAR ... PENUP\n");
          }
          ReleaseDragWindow();
          return;
        }
        if (CHmiView* hit = child->ChildFromPoint(x, y)) {
          hit->HandleMessage(message);
          return;
        }
        if (child->ContainsPoint(x, y)) {
          child->HandleMessage(message);
          return;
        }
        break;
      }
      default:
        // A handler may have closed a sibling; only children still listed are called.
        if (std::find(children_.begin(), children_.end(), child) == children_.end()) break;
        if (child->IsAlive()) {
          child->HandleMessage(message);
        } else {
          DebugPrint("Window IS DISAPPEAR ... MESSAGE DISPATCH\n");
        }
        break;
    }
  }
  CHmiView::HandleMessage(message);
}

void CHmiMultiView::Refresh() {
  std::vector<CHmiView*> topFirst(children_.rbegin(), children_.rend());
  for (CHmiView* child : topFirst) child->Refresh();
  CHmiView::Refresh();
}

void CHmiMultiView::MoveChildren(int dx, int dy) {
  for (CHmiView* child : children_) {
    if (!(child->GetStyle() & kViewStyleMovesWithParent)) continue;
    const RECT r = child->GetRect();
    // Edges are inclusive, hence the + 1: {10, 10, 19, 29} moved by (5, -3) calls Move(15, 7, 10,
    // 20).
    child->Move(r.left + dx, r.top + dy, r.right - r.left + 1, r.bottom - r.top + 1);
  }
}

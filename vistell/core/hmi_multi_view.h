// A view that owns children and routes pen and key messages to them: the base
// of the desktop and of every system window.
#pragma once

#include "vistell/core/hmi_view.h"

class CHmiMultiView : public CHmiView {
 public:
  CHmiMultiView(const RECT& rect, CHmiView* parent);

  CHmiView* ChildFromPoint(int x, int y) override;
  void HandleMessage(const ViewMessage* message) override;
  void Refresh() override;
  // Moves every child that moves with its parent window by (dx, dy).
  virtual void MoveChildren(int dx, int dy);

  // Appends the view as the topmost child; the list takes ownership.
  void AddChild(CHmiView* view);
  void AddChildAtBottom(CHmiView* view);
  // Takes the view out of the list without deleting it.
  void RemoveChild(CHmiView* view);
  // Takes a child out of the list, deletes it and clears the pointer that
  // held it; a null pointer is left alone.
  template <typename View>
  void DeleteChild(View*& child) {
    if (!child) return;
    RemoveChild(child);
    delete child;
    child = nullptr;
  }
  // The child at index (from the bottom) and index advanced, or null past the end.
  CHmiView* GetChildAt(size_t& index) const;
  RECT& GetDragRect() { return dragRect_; }
  // Where a window dragged by its title bar would land: a one-pixel black
  // outline from the drag rectangle's left and top, right - left wide and
  // bottom - top high.
  void DrawDragOutline(GfxContext* context) const;

 protected:
  // Takes the child out and appends it again, so it becomes the topmost.
  void Raise(CHmiView* child);

  RECT dragRect_;

 private:
  // Takes the view out of the list; a child that only moves is not closed.
  void Unlist(CHmiView* view);
  // A closed window that took the pen's press leaves its release to nobody.
  void NoteGone(CHmiView* view);

  // The child window that took the last pen down, and whether it closed
  // before its pen up came: a release belongs to the window of its press.
  CHmiView* pressWindow_ = nullptr;
  bool pressWindowClosed_ = false;
};

// The base of everything the emulated panel shows above its screens: the
// desktop, the windows, keypads and message boxes and their controls. Input
// travels down this tree, painting runs the other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "platform/win_types.h"
#include "vistell/core/panel_read.h"

struct GfxContext;
struct ViewMessage;
class CElement;

// Style bits of a view.
constexpr uint32_t kViewStylePassword = 0x20;
constexpr uint32_t kViewStyleNoFrame = 0x200000;
constexpr uint32_t kViewStyleDisabled = 0x400000;
constexpr uint32_t kViewStyleTitleBar = 0x800000;
constexpr uint32_t kViewStyleIgnorePen = 0x8000000;
constexpr uint32_t kViewStyleMovesWithParent = 0x40000000;

constexpr size_t kViewTypeNameCapacity = 128;

// Records the parent's viewport and the view's rectangle at construction.
struct CViewport {
  CViewport(const CViewport* parentViewport, const RECT& rect) : parent(parentViewport), rect(rect) {}
  const CViewport* parent;
  RECT rect;
};

class CHmiView {
 public:
  CHmiView(const RECT& rect, CHmiView* parent);
  virtual ~CHmiView();
  CHmiView(const CHmiView&) = delete;
  CHmiView& operator=(const CHmiView&) = delete;

  virtual void Move(int left, int top, int width, int height);
  virtual void ClientToPanelPoint(POINT& point);
  virtual void ClientToPanelRect(RECT& rect);
  virtual void PanelToClientPoint(POINT& point);
  virtual void PanelToClientRect(RECT& rect);
  virtual int HitTitleBar(int x, int y);
  virtual int HitCollapseButton(int x, int y);
  virtual int HitCloseButton(int x, int y);
  virtual CHmiView* ChildFromPoint(int x, int y);
  virtual int GetClientRect(RECT& out);
  virtual void HandleMessage(const ViewMessage* message);
  // Every concrete view paints itself; the base has nothing to show.
  virtual void Paint(GfxContext* context);
  virtual void RenderFrame();
  virtual void Refresh();
  virtual void PenMove(uint32_t wparam, int x, int y);
  virtual void PenDown(uint32_t wparam, int x, int y);
  virtual void PenUp(uint32_t wparam, int x, int y);
  virtual void KeyDown(uint32_t wparam, uint32_t lparam);

  // True while the view lives; the destructor overwrites the tag at its start.
  bool IsAlive() const;
  const char* GetTypeName() const { return typeName_; }
  uint32_t GetStyle() const { return style_; }
  CHmiView* SetStyle(uint32_t style);
  RECT& GetRect() { return rect_; }
  const RECT& GetRect() const { return rect_; }
  CHmiView* SetBackColor(uint32_t colour);
  uint32_t GetBackColor() const { return backColour_; }
  CHmiView* SetForeColor(uint32_t colour);
  uint32_t GetForeColor() const { return foreColour_; }
  CHmiView* GetParent() const { return parent_; }
  size_t GetChildCount() const { return children_.size(); }
  bool ContainsPoint(int x, int y) const;

  // The reads of the panel whose answers the window shows itself (a system
  // window's); a frame that shows the window is dated by them.
  ReadList& Reads() { return reads_; }
  const ReadList& Reads() const { return reads_; }

 protected:
  // Derived classes name their kind here; the desktop finds windows by it.
  void SetTypeName(const char* name);

  char tag_[4];
  char typeName_[kViewTypeNameCapacity];
  RECT rect_;
  CViewport* viewport_;
  CHmiView* parent_;
  uint32_t backColour_;
  uint32_t foreColour_;
  uint32_t style_ = 0;
  // Head = bottom of the stack, tail = topmost.
  std::list<CHmiView*> children_;

 private:
  ReadList reads_;
};

// Process-wide input owners, used only under the view lock. A set returns the
// previous owner; a release clears the slot and returns 1. A view or element
// that is destroyed while it owns a slot clears that slot itself, so no call
// ever reaches a deleted object through one.
CElement* GetCapturedElement();
CElement* SetCapturedElement(CElement* element);
int ReleaseCapturedElement();
CHmiView* GetPressedControl();
CHmiView* SetPressedControl(CHmiView* view);
int ReleasePressedControl();
CHmiView* GetDragWindow();
CHmiView* SetDragWindow(CHmiView* view);
int ReleaseDragWindow();

// Conversions through the window's own operations; nothing for a null window.
void WindowClientToPanelPoint(CHmiView* window, POINT& point);
void WindowClientToPanelRect(CHmiView* window, RECT& rect);
void WindowPanelToClientPoint(CHmiView* window, POINT& point);
void WindowPanelToClientRect(CHmiView* window, RECT& rect);

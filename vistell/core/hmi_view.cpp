/*
 * Supplies the default behaviour of a view and the process-wide slots that name who currently owns
 * the pen. HandleMessage unpacks the pen position and calls one of the virtual pen handlers, which
 * do nothing until a derived class overrides them. A view owns its viewport and its listed
 * children and frees both when destroyed. The destructor also empties the drag and pressed-control
 * slots if they name this view, so later input finds null there instead of a deleted object.
 */
#include "vistell/core/hmi_view.h"

#include <cstring>

#include "platform/fixed_field.h"
#include "vistell/core/message_queue.h"

namespace {

CElement* g_capturedElement = nullptr;
CHmiView* g_pressedControl = nullptr;
CHmiView* g_dragWindow = nullptr;

constexpr char kLiveTag[4] = {'V', 'I', 'E', 'W'};
constexpr char kDeadTag[4] = {'X', 'I', 'E', 'Y'};

}  // namespace

// The parent is only recorded here. The new view does not join the parent's child list, so whoever
// creates it must add it there to have it dispatched to and freed.
CHmiView::CHmiView(const RECT& rect, CHmiView* parent)
    : rect_(rect),
      viewport_(new CViewport(parent ? parent->viewport_ : nullptr, rect)),
      parent_(parent),
      // The system colour slots belong to the colour mode; until it is chosen
      // the views start from colour 0 and derived classes set their own.
      backColour_(0),
      foreColour_(0) {
  std::memcpy(tag_, kLiveTag, sizeof(tag_));
  SetTypeName("CHmiView");
}

// The parent's list is not touched, so a listed view has to be taken out before it is deleted;
// otherwise the parent would delete it again.
CHmiView::~CHmiView() {
  std::memcpy(tag_, kDeadTag, sizeof(tag_));
  // A window closed while its title bar or one of its controls holds the pen
  // must not be reached through the slot afterwards.
  if (g_dragWindow == this) g_dragWindow = nullptr;
  if (g_pressedControl == this) g_pressedControl = nullptr;
  delete viewport_;
  viewport_ = nullptr;
  while (!children_.empty()) {
    CHmiView* child = children_.front();
    // Popped before the delete, so the list never holds a pointer to a child that is being
    // destroyed.
    children_.pop_front();
    delete child;
  }
}

void CHmiView::SetTypeName(const char* name) {
  platform::CopyToField(typeName_, name, platform::kCutToFit);
}

bool CHmiView::IsAlive() const { return std::memcmp(tag_, kLiveTag, sizeof(tag_)) == 0; }

CHmiView* CHmiView::SetStyle(uint32_t style) {
  style_ = style;
  return this;
}

CHmiView* CHmiView::SetBackColor(uint32_t colour) {
  backColour_ = colour;
  return this;
}

CHmiView* CHmiView::SetForeColor(uint32_t colour) {
  foreColour_ = colour;
  return this;
}

// All four edges belong to the view: a rectangle from 10 to 50 contains 50 but not 51.
bool CHmiView::ContainsPoint(int x, int y) const {
  return x >= rect_.left && x <= rect_.right && y >= rect_.top && y <= rect_.bottom;
}

// Neutral defaults: the conversions leave their argument unchanged and the hit tests answer 0, so
// a plain view has no title bar to be dragged by.
void CHmiView::Move(int, int, int, int) {}
void CHmiView::ClientToPanelPoint(POINT&) {}
void CHmiView::ClientToPanelRect(RECT&) {}
void CHmiView::PanelToClientPoint(POINT&) {}
void CHmiView::PanelToClientRect(RECT&) {}
int CHmiView::HitTitleBar(int, int) { return 0; }
int CHmiView::HitCollapseButton(int, int) { return 0; }
int CHmiView::HitCloseButton(int, int) { return 0; }
CHmiView* CHmiView::ChildFromPoint(int, int) { return nullptr; }

int CHmiView::GetClientRect(RECT& out) {
  // Keeps the inclusive edges, so right and bottom are one less than the size: {10, 20, 109, 69}
  // is 100 by 50 and gives {0, 0, 99, 49}.
  out = RECT{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
  return 1;
}

void CHmiView::HandleMessage(const ViewMessage* message) {
  if (!message) return;
  const int x = message->X();
  const int y = message->Y();
  switch (message->type) {
    case kViewMessagePenMove:
      PenMove(message->wparam, x, y);
      break;
    case kViewMessagePenDown:
      PenDown(message->wparam, x, y);
      break;
    case kViewMessagePenUp:
      PenUp(message->wparam, x, y);
      break;
    // Keys and destroy requests end here without effect; CHmiMultiView handles both before it
    // falls back to this method.
    default:
      break;
  }
}

void CHmiView::Paint(GfxContext*) {}
void CHmiView::RenderFrame() {}
void CHmiView::Refresh() {}
void CHmiView::PenMove(uint32_t, int, int) {}
void CHmiView::PenDown(uint32_t, int, int) {}
void CHmiView::PenUp(uint32_t, int, int) {}
void CHmiView::KeyDown(uint32_t, uint32_t) {}

template <typename T>
T* Exchange(T*& slot, T* value) {
  T* previous = slot;
  slot = value;
  return previous;
}

CElement* GetCapturedElement() { return g_capturedElement; }
CElement* SetCapturedElement(CElement* element) { return Exchange(g_capturedElement, element); }
// The comma operator discards the previous owner and yields 1, whether or not the slot was
// occupied.
int ReleaseCapturedElement() { return Exchange(g_capturedElement, static_cast<CElement*>(nullptr)), 1; }
CHmiView* GetPressedControl() { return g_pressedControl; }
CHmiView* SetPressedControl(CHmiView* view) { return Exchange(g_pressedControl, view); }
int ReleasePressedControl() { return Exchange(g_pressedControl, static_cast<CHmiView*>(nullptr)), 1; }
CHmiView* GetDragWindow() { return g_dragWindow; }
CHmiView* SetDragWindow(CHmiView* view) { return Exchange(g_dragWindow, view); }
int ReleaseDragWindow() { return Exchange(g_dragWindow, static_cast<CHmiView*>(nullptr)), 1; }

void WindowClientToPanelPoint(CHmiView* window, POINT& point) {
  if (window) window->ClientToPanelPoint(point);
}
void WindowClientToPanelRect(CHmiView* window, RECT& rect) {
  if (window) window->ClientToPanelRect(rect);
}
void WindowPanelToClientPoint(CHmiView* window, POINT& point) {
  if (window) window->PanelToClientPoint(point);
}
void WindowPanelToClientRect(CHmiView* window, RECT& rect) {
  if (window) window->PanelToClientRect(rect);
}

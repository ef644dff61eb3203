/*
 * Implements two list elements whose selection and scrolling come from words the driver reads. The
 * list box draws a page of its states as rows beside a scroll bar; the drop-down draws the
 * selected state in a box and shows its rows through an inner list box on a private screen.
 * Touches are sent on as events and change nothing locally: Refresh takes over the selected entry,
 * the first visible row and, for the drop-down, whether the list is open. The drop-down's height
 * key must come before the other list keys, because it creates the inner list that they are passed
 * to.
 */
#include "vistell/variants/list_part_box.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"
#include "vistell/core/series.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr uint8_t kWordItem = 2;
constexpr int kOpenListRows = 5;
constexpr size_t kMaxItemHeightPrefix = 13;

// Compares the first 13 characters alone, so keys with a suffix behind this name match too.
bool IsMaxItemHeightKey(const char* key) { return !std::strncmp(key, "MaxItemHeight", kMaxItemHeightPrefix); }

// The list words of the element's read item; false when the driver knows no
// such item (the element then keeps what it shows).
template <size_t N>
bool ReadListWords(uint16_t screen, uint32_t id, const ItemDescriptor& item, uint16_t (&words)[N]) {
  // N comes from the caller's array, two words for the list box and three for the drop-down, and
  // fixes how many bytes are requested.
  uint8_t buffer[N * 2] = {};
  if (!ReadItemValues(screen, id, item, buffer, sizeof buffer)) return false;
  // The low byte comes first: the bytes 0x34, 0x12 give 0x1234.
  for (size_t i = 0; i < N; ++i) words[i] = static_cast<uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
  return true;
}

// The count and word length are fixed by the kind of element and are set before the address is
// parsed into the same item.
void ParseWordItem(uint16_t screen, uint32_t id, ItemDescriptor& item, uint16_t count, const char* value) {
  item.count = count;
  item.memLen = kWordItem;
  ParseItemAddress(screen, id, item, value, 1);
}

void SendListTouch(const CElement& element, CScreen* screen, int x, int y, bool alsoUp) {
  if (!screen) return;
  POINT point{x, y};
  // Converts the point in place, so pen down and pen up report the same panel position.
  WindowClientToPanelPoint(screen->GetOwner(), point);
  SendTouchEvent(kTouchPenDown, screen->GetId(), point.x, point.y);
  if (alsoUp) SendTouchEvent(kTouchPenUp, screen->GetId(), point.x, point.y);
  (void)element;
}

// Word 0 names the selected entry; an index past the entries shows none and
// leaves the current state as it was.
void ApplySelectedWord(CElement& element, uint16_t word, uint32_t& noSelection) {
  // With three states, word 2 selects the last entry, while word 3 sets noSelection to 1 and
  // leaves the state alone.
  noSelection = word < element.GetStateCount() ? 0 : 1;
  if (!noSelection) element.SelectState(word & 0xFF);
}

void DrawStateText(GfxContext* ctx, const ElementState* state, const RECT& box) {
  if (!state) return;
  GfxDrawTextPicture(ctx, box.left, box.top, box.right, box.bottom, state->textOffsets, state->textOffset,
                     static_cast<GfxColour>(state->fontColour), state->fontAlign, 0, 0);
}

}  // namespace

// ---- list box -------------------------------------------------------------------------

CListPart2Box::CListPart2Box() {
  // The thumb starts one bar width down, below the up button.
  bar_.barFlags = kGfxScrollVertical;
  bar_.vThumbY = g_GfxScrollBarWidth;
}

int CListPart2Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CListPart2Box> keys{
      {"nState", [](CListPart2Box& self,
                    const KeyArgs& a) { self.bar_.vTotal = static_cast<uint32_t>(std::max(a.Number(), 0)); }},
      {element_keys::kReadVar,
       [](CListPart2Box& self, const KeyArgs& a) {
         ParseWordItem(self.ScreenNumber(), self.id_, self.readItem_, 2, a.value);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  // Works from the size and frame style known so far, so those keys have to be read first. The row
  // height keeps the largest value seen plus 1, so a value of 0 still gives a row of 1. For height
  // 100 with inset 10, 80 pixels remain; a first value of 19 makes rows of 20 and a page of 4.
  if (IsMaxItemHeightKey(key)) {
    const int32_t v = ProjectNumber(value);
    RECT r{0, 0, width_ - 1, height_ - 1};
    const int inset = frameStyle_ == kFrameStyleOf1 ? 4 : 10;
    GfxDeflateRect(&r, inset, inset);
    rowHeight_ = static_cast<uint16_t>(std::max<int32_t>(rowHeight_, std::clamp(v, 0, kMaxProjectSize) + 1));
    const int32_t shrunk = std::max<int32_t>(r.bottom - r.top + 1, 0);
    bar_.vPage = static_cast<uint16_t>(shrunk / rowHeight_);
    // The thumb may fill what the two buttons leave; a list too low for them gets length 0 instead
    // of a negative one.
    bar_.vThumbLength = std::max(0, shrunk - 2 * g_GfxScrollBarWidth);
    return 1;
  }
  return CElement::ParseProperty(cursor, key, value);
}

// Sizes the list for the drop-down's window from the row height, so that must be set first. Rows
// of 20 give a height of 5 * 20 + 10 = 110 and a page of 111 / 20 = 5; without a row height the
// page is 0.
void CListPart2Box::FitOpenList() {
  const int32_t h = rowHeight_ * kOpenListRows + 10;
  height_ = static_cast<uint16_t>(h);
  drawingHeight_ = h;
  bar_.vPage = static_cast<uint16_t>(rowHeight_ ? (h + 1) / rowHeight_ : 0);
  bar_.vThumbLength = std::max(0, h + 1 - 2 * g_GfxScrollBarWidth);
  RECT r{0, 0, width_ - 1, h - 1};
  if (angle_ != 0) {
    RECT turned{};
    GfxRotateRect(&r, &turned, 0.0f, 0.0f, angle_);
    // Keeps just the extent of the turned rectangle and moves it to the origin, since the list
    // starts at 0, 0 of its own screen.
    r = RECT{0, 0, turned.right - turned.left, turned.bottom - turned.top};
  }
  rect_ = r;
  designRect_ = r;
}

// Leaves the page and the thumb length as they were; FitOpenList and the item height key work
// those out.
void CListPart2Box::SetSize(int32_t width, int32_t height, uint16_t angle) {
  width_ = static_cast<uint16_t>(width);
  height_ = static_cast<uint16_t>(height);
  drawingWidth_ = width;
  drawingHeight_ = height;
  angle_ = angle;
  rect_ = designRect_ = RECT{0, 0, width - 1, height - 1};
}

void CListPart2Box::Refresh() {
  uint16_t words[2];
  // A failed read leaves the selection and the scroll position as they were.
  if (!ReadListWords(ScreenNumber(), id_, readItem_, words)) return;
  ApplySelectedWord(*this, words[0], noSelection_);
  bar_.vPosition = words[1];
}

int CListPart2Box::PenDown(int x, int y) {
  // CE panels take the whole tap at once: the pen up never reaches them.
  SendListTouch(*this, screen_, x, y, IsSeriesCE());
  return 1;
}

int CListPart2Box::PenUp(int, int) { return 1; }
int CListPart2Box::PenMove(int, int) { return 1; }

void CListPart2Box::Paint(GfxContext* context) { PaintRows(context); }

// A row's text can be drawn from the current state alone, so each visible entry is selected in
// turn and the real selection is put back at the end. Frames and scroll bar come last and cover
// whatever the rows drew beneath them.
void CListPart2Box::PaintRows(GfxContext* ctx) {
  RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  if (state_) GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, static_cast<GfxColour>(state_->backColour));
  const int inner = frameStyle_ == kFrameStyleOf1 ? 2 : 3;
  RECT row = r;
  GfxDeflateRect(&row, 2 + inner, 2 + inner);
  row.right -= g_GfxScrollBarWidth;
  row.bottom = row.top + rowHeight_;
  GfxDrawLineSegment(ctx, row.left, row.top, row.right, row.top);
  // Remembered before the loop, because SelectState changes the index.
  const int32_t selected = stateIndex_;
  // Runs one row past the full page so that a partly visible row at the bottom is drawn too:
  // position 2 with a page of 4 draws entries 2 to 6. It stops early after the last state.
  for (uint32_t i = 0; i <= bar_.vPage; ++i) {
    const int32_t entry = static_cast<int32_t>((bar_.vPosition + i) & 0xFF);
    if (entry >= stateCount_) break;
    // The bar takes the colour of the state current at that moment: the
    // row drawn before, or the selection itself for the first row.
    if (entry == selected && !noSelection_ && state_)
      GfxFillRect(ctx, row.left, row.top, row.right, row.bottom, static_cast<GfxColour>(state_->foreColour));
    SelectState(entry);
    DrawStateText(ctx, state_, row);
    row.top += rowHeight_;
    row.bottom += rowHeight_;
  }
  // Without this the element would stay on the last row drawn, and the next paint would take its
  // background and highlight from there.
  SelectState(selected);
  DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kFrameStyleOf1);
  GfxDeflateRect(&r, 2, 2);
  DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kFrameStyleOf2);
  GfxDeflateRect(&r, inner, inner);
  // The bar is laid out before it is drawn, because PaintScrollBar takes the thumb's place and
  // length from it.
  GfxLayoutVerticalScrollBar(r.right - r.left + 1, r.bottom - r.top + 1, &bar_, 1, 0, 0);
  PaintScrollBar(ctx, bar_, r);
}

void CListPart2Box::PaintScrollBar(GfxContext* ctx, const GfxScrollBar& bar, const RECT& box) {
  const int bw = g_GfxScrollBarWidth;
  const RECT content{box.left, box.top, box.right - bw, box.bottom};
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, static_cast<GfxColour>(-1));
  // Rectangles include their right and bottom edges: with box.right 99 and a bar width of 20, the
  // content ends at 79 and the track covers columns 80 to 99.
  const RECT track{content.right + 1, content.top, content.right + bw, content.bottom};
  GfxFillRect(ctx, track.left, track.top, track.right, track.bottom, g_GfxWhiteColour);
  const RECT up{track.left, track.top + 1, track.right - 1, track.top + bw - 1};
  const RECT down{track.left, track.bottom - bw + 1, track.right - 1, track.bottom};
  const RECT thumb{track.left, track.top + bar.vThumbY, track.right - 1, track.top + bar.vThumbY + bar.vThumbLength - 1};
  // The thumb goes first, so the buttons stay whole where it touches them; their arrows follow
  // once the faces are filled.
  for (const RECT* part : {&thumb, &up, &down}) {
    GfxFillVerticalPipe(ctx, part->left, part->top, part->right, part->bottom, static_cast<uint16_t>(g_GfxWhiteColour),
                        1);
    GfxDrawBoxOutline(ctx, part->left, part->top, part->right, part->bottom);
  }
  GfxFillTriangleUp(ctx, up.left, up.top, up.right, up.bottom);
  GfxFillTriangleDown(ctx, down.left, down.top, down.right, down.bottom);
  GfxSetPenColour(ctx, static_cast<GfxColour>(borderColour_));
  GfxDrawBoxOutline(ctx, box.left, box.top, box.right, box.bottom);
}

void CListPart2BoxCE::PaintScrollBar(GfxContext* ctx, const GfxScrollBar& bar, const RECT& box) {
  const int bw = g_GfxScrollBarWidth;
  const RECT content{box.left, box.top, box.right - bw, box.bottom};
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // Starts two columns further left than the plain bar and ends one short of the box: with
  // box.right 99 and a width of 20 it covers columns 78 to 98.
  const RECT track{content.right - 1, content.top, content.right + bw - 1, content.bottom};
  GfxFillRect(ctx, track.left, track.top, track.right, track.bottom, g_GfxWhiteColour);
  GfxFillGradient(ctx, track, 0xEF5D, 0xFFFF, 0);
  const RECT up{track.left, track.top + 1, track.right, track.top + 1 + bw};
  const RECT down{track.left, track.bottom - bw, track.right, track.bottom};
  const RECT thumb{track.left, track.top + bar.vThumbY, track.right, track.top + bar.vThumbY + bar.vThumbLength};
  for (const RECT* part : {&thumb, &up, &down}) {
    GfxFillGradient(ctx, *part, 0xFFDF, 0xCE59, 0);
    GfxDrawBevelHighlight(ctx, *part, g_GfxWhiteColour);
    GfxDrawRectOutlineColour(ctx, *part, 0xA534);
  }
  // The arrow call takes a pointer it may write through, so it gets a copy and the button
  // rectangles stay constant.
  RECT arrow = up;
  GfxFillArrow(ctx, &arrow, 0, 0x528A, 0, 0);
  arrow = down;
  GfxFillArrow(ctx, &arrow, 1, 0x528A, 0, 0);
}

// ---- drop-down list ---------------------------------------------------------------------

CListPart1Box::~CListPart1Box() {
  // The open list never outlives its element.
  CloseListWindow();
  // The window showing this screen is closed by now. The inner list is not deleted here, as it was
  // handed to the screen.
  delete privateScreen_;
}

// The inner list gets the same states in the same order, so an index means the same entry in both.
int CListPart1Box::AddState(int32_t value) {
  if (inner_) inner_->AddState(value);
  return CElement::AddState(value);
}

int CListPart1Box::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (inner_) {
    // Both elements must read the property from the same place. Without restoring the position,
    // the box would go on from wherever the inner list stopped reading.
    const size_t pos = cursor.pos;
    inner_->ParseStateProperty(cursor, key, value);
    cursor.pos = pos;
  }
  return CElement::ParseStateProperty(cursor, key, value);
}

int CListPart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CListPart1Box;
  // The list's own keys answer 0, as the panel's reader does.
  static const ElementKeys<Box> keys{
      {"Height", [](Box& self, const KeyArgs& a) { self.TakeHeight(ProjectSize(a.key, a.value)); }},
      // The inner list's keys: a project without "Height" before them has none.
      {"nState",
       [](Box& self, const KeyArgs& a) {
         if (!self.inner_) return;
         self.inner_->ParseProperty(a.cursor, a.key, a.value);
         // The inner list paints no selection bar while this is set.
         self.inner_->SetNoSelection(1);
       }},
      {element_keys::kReadVar,
       [](Box& self, const KeyArgs& a) { ParseWordItem(self.ScreenNumber(), self.id_, self.readItem_, 3, a.value); }},
      {element_keys::kStyle, ElementKeys<Box>::Store<&Box::frameStyle_>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 0;
  if (IsMaxItemHeightKey(key)) {
    if (inner_) {
      // The inner list must learn its row height before its open height can be worked out from it.
      inner_->ParseProperty(cursor, key, value);
      inner_->FitOpenList();
    }
    return 0;
  }
  static constexpr std::string_view kAngle = "nAngle";
  const int result = CElement::ParseProperty(cursor, key, value);
  // Runs after the base class has stored the new angle. The inner list's own height is passed
  // back, so a height already fitted to its rows is kept.
  if (kAngle == key && inner_) inner_->SetSize(width_, inner_->GetDrawingHeight(), angle_);
  return result;
}

// The first height builds the private screen and its list; later ones just resize. Edges are
// inclusive: top 10 and height 30 give bottom 39.
void CListPart1Box::TakeHeight(int32_t h) {
  rect_.bottom = rect_.top + h - 1;
  designRect_.bottom = designRect_.top + h - 1;
  height_ = static_cast<uint16_t>(h);
  drawingHeight_ = h;
  if (!privateScreen_) {
    privateScreen_ = new CScreen(RECT{0, 0, width_ - 1, h - 1});
    // With the same number, touches on the open list are reported under the screen this box
    // belongs to.
    privateScreen_->SetId(ScreenNumber());
    CElement* made = CreateElement(19 | 2u << 16, 0);
    // A subclass from the factory passes this cast too; an element of another kind is deleted, and
    // the box goes on without a list.
    inner_ = dynamic_cast<CListPart2Box*>(made);
    if (!inner_) {
      delete made;
    } else {
      inner_->SetScreen(privateScreen_);
      privateScreen_->AddElement(inner_);
    }
  }
  if (inner_) inner_->SetSize(width_, h, angle_);
}

void CListPart1Box::Refresh() {
  uint16_t words[3];
  if (!ReadListWords(ScreenNumber(), id_, readItem_, words)) return;
  ApplySelectedWord(*this, words[0], noSelection_);
  // Followed even while the list is closed, so that it opens at the right row.
  if (inner_) inner_->SetFirstVisibleRow(words[1]);
  // The word is a level, not an event: it may stay 1 over many reads and opens one window, while
  // any other value closes it.
  if (words[2] == 1) {
    if (!window_) OpenListWindow();
  } else {
    CloseListWindow();
  }
}

RECT CListPart1Box::ListWindowRect() const {
  RECT ownerRect{};
  GetViewRect(ownerRect, screen_ ? screen_->GetOwner() : nullptr);
  const int32_t ownerHeight = ownerRect.bottom - ownerRect.top + 1;
  const float cx = static_cast<float>((rect_.left + rect_.right) / 2);
  const float cy = static_cast<float>((rect_.top + rect_.bottom) / 2);
  RECT r = rect_;
  // Turns the box back about its centre, so the list can be placed below it as if upright; the
  // result is then turned about the same centre to stay attached to the box.
  if (angle_ != 0) GfxRotateRect(&rect_, &r, cx, cy, -static_cast<int>(angle_));
  const int32_t listWidth = inner_ ? inner_->GetDrawingWidth() : drawingWidth_;
  const int32_t listHeight = inner_ ? inner_->GetDrawingHeight() : 0;
  RECT w{r.left, r.bottom + 1, r.left + listWidth - 1, r.bottom + listHeight};
  if (angle_ != 0) {
    RECT turned{};
    GfxRotateRect(&w, &turned, cx, cy, angle_);
    w = turned;
  }
  // For a box in rows 100 to 129, a list of 80 would take rows 130 to 209. With an owner height of
  // 200 it moves to rows 19 to 98, leaving row 99 free.
  if (w.bottom > ownerHeight) {
    // No room below: the list opens above the box.
    w.top = rect_.top - listHeight - 1;
    w.bottom = w.top + listHeight - 1;
  }
  return w;
}

void CListPart1Box::OpenListWindow() {
  if (window_ || !privateScreen_) return;
  CHmiView* owner = screen_ ? screen_->GetOwner() : nullptr;
  RECT w = ListWindowRect();
  WindowClientToPanelRect(owner, w);
  window_ = MakeElementScreenWindow(w, owner, privateScreen_);
  // If no window could be made, window_ stays null and the next Refresh that reads 1 tries again.
  if (window_) AddDesktopChild(window_);
}

void CListPart1Box::CloseListWindow() {
  if (!window_) return;
  // Taken off the desktop before deletion, so that no pointer to the deleted window stays there.
  RemoveDesktopChild(window_);
  // The private screen outlives the window and is used again at the next opening, so it must not
  // keep the deleted window as its owner.
  if (privateScreen_ && privateScreen_->GetOwner() == window_) privateScreen_->SetOwner(nullptr);
  delete window_;
  window_ = nullptr;
}

int CListPart1Box::PenDown(int x, int y) {
  // Sends pen down alone on all series, unlike the list box; the list itself opens when Refresh
  // reads the third word.
  SendListTouch(*this, screen_, x, y, false);
  return 1;
}

void CListPart1Box::Paint(GfxContext* context) {
  if (noSelection_)
    PaintEmptyBox(context);
  else
    PaintBox(context);
}

void CListPart1Box::PaintEmptyBox(GfxContext* ctx) {
  const int32_t width = drawingWidth_, height = drawingHeight_;
  // A sixth of the width goes to the button: a box 120 wide gets 20. Field and button share the
  // column where they meet, and the button is drawn over it.
  const auto b = static_cast<int32_t>(static_cast<uint32_t>(width) / 6);
  const RECT field{0, 0, width - b, height - 1};
  if (state_) GfxFillRect(ctx, field.left, field.top, field.right, field.bottom, static_cast<GfxColour>(state_->backColour));
  DrawBorder(ctx, field.left, field.top, field.right, field.bottom, kFrameStyleOf2);
  const RECT button{field.right, field.top, field.right + b, field.bottom};
  GfxFillRect(ctx, button.left, button.top, button.right, button.bottom, static_cast<GfxColour>(borderColour_));
  DrawBorder(ctx, button.left, button.top, button.right, button.bottom, kFrameStyleOf1);
  const int32_t cx = field.right + b / 2, cy = field.top + height / 2;
  int32_t a = 0, t = 0;
  // The arrow is sized by the shorter side of the button and is twice as wide as high. A button 40
  // wide and 36 high gives t = 10 and a = 20; one 20 wide and 30 high gives a = 10 and t = 5.
  if (b > height) {
    t = height * 5 / 18;
    a = 2 * t;
  } else {
    a = b / 2;
    t = a / 2;
  }
  const int32_t xs[3] = {cx - a / 2, cx + a / 2, cx};
  // Two corners above and one below make the triangle point down.
  const int32_t ys[3] = {cy - t / 2, cy - t / 2, cy + t / 2};
  GfxSetFillColour(ctx, g_GfxBlackColour);
  GfxDrawPolygon(ctx, xs, ys, 3);
}

void CListPart1Box::PaintBox(GfxContext* ctx) {
  PaintEmptyBox(ctx);
  const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(drawingWidth_) / 6);
  // The text box ends where the field does, so the text is aligned within the field and not under
  // the button.
  DrawStateText(ctx, state_, RECT{0, 0, drawingWidth_ - b, drawingHeight_ - 1});
}

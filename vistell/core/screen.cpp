#include "vistell/core/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/picture_bank.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/text_box.h"

// The white system colour belongs to the colour mode chosen after loading;
// "BgColor" sets the real background.
CScreen::CScreen(const RECT& rect) : rect_(rect) {}

CScreen::~CScreen() {
  for (CElement* element : elements_) delete element;
  for (CElement* auxKey : auxKeys_) delete auxKey;
}

int CScreen::AddElement(CElement* element) {
  element->SetId(static_cast<uint16_t>(elements_.size() + 1));
  elements_.push_back(element);
  for (DatedRead* read : element->Reads().Reads()) elementReads_.push_back({element, read});
  return 1;
}

PictureDate CScreen::ShownReadsDate() const {
  PictureDate oldest;
  for (const ElementRead& read : elementReads_)
    if (!read.element->IsHidden()) oldest = OlderDate(oldest, read.read->Date());
  return oldest;
}

int CScreen::AddAuxKey(CElement* auxKey) {
  auxKey->SetId(static_cast<uint32_t>(auxKeys_.size() + 1) << 16);
  auxKeys_.push_back(auxKey);
  return 1;
}

void CScreen::SetAllDirty() {
  for (CElement* element : elements_) element->SetDirty();
  dirty_ = 1;
}

namespace {

// Runs one element's step and tells whether it read the clock, leaving the
// thread's own mark as it was: what an element reads, the screen answers for
// by the element's dirty flag, so a moving element costs a redraw of its own
// rectangle, not of the frame.
template <typename Step>
bool ReadsClock(Step step) {
  const bool before = GfxClockWasRead();
  GfxClearClockRead();
  step();
  const bool read = GfxClockWasRead();
  GfxClearClockRead();
  if (before) (void)GfxGetTickCount();  // puts the mark back
  return read;
}

}  // namespace

void CScreen::RefreshAll(bool dataMoved) {
  for (CElement* auxKey : auxKeys_) auxKey->Refresh();
  for (CElement* element : elements_) {
    reads_.Clear();
    PanelReads* outer = RecordPanelReads(&reads_);
    const bool clockRead = ReadsClock([element] { element->Refresh(); });
    RecordPanelReads(outer);
    if (clockRead && !element->MarksTimeChanges()) element->SetDirty();
    switch (element->DataChangeKind()) {
      case CElement::DataChanges::kAnyData:
        if (dataMoved) element->SetDirty();
        break;
      case CElement::DataChanges::kItemsRead:
        if (TakeReads(element)) element->SetDirty();
        break;
      case CElement::DataChanges::kMarksItself:
        break;
    }
  }
}

bool CScreen::TakeReads(const CElement* element) {
  // Kept beside the screen, not in the element: most elements of a project
  // never compare their reads, and a project holds many thousands of them.
  if (reads_.other) {
    lastReads_.erase(element);
    return true;
  }
  const auto kept = lastReads_.find(element);
  if (kept != lastReads_.end() && kept->second == reads_.items) return false;
  // The buffers trade places, so the next refresh records into one that is
  // already the right size.
  lastReads_[element].swap(reads_.items);
  return true;
}

int CScreen::SetHiddenFlags(const uint8_t* flags, size_t count) {
  int changed = 0;
  for (size_t i = 0; i < count && i < elements_.size(); ++i) {
    if ((elements_[i]->IsHidden() != 0) != (flags[i] != 0)) elements_[i]->SetDirty();
    elements_[i]->SetHidden(flags[i]);
    ++changed;
  }
  return changed;
}

namespace {

// Moves an edge pair so that the near edge lands on `to`, keeping the extent.
void MoveEdge(int32_t* nearEdge, int32_t* farEdge, int32_t to) {
  const int64_t moved = static_cast<int64_t>(*farEdge) - *nearEdge + to;
  *farEdge = static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
  *nearEdge = to;
}

}  // namespace

int CScreen::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  const int32_t v = ProjectNumber(value);
  if (!std::strcmp(key, "IsSubScreen")) {
    isSubScreen_ = static_cast<uint32_t>(v);
  } else if (!std::strcmp(key, "IsUseTitleBar")) {
    useTitleBar_ = static_cast<uint32_t>(v);
    if (v == 1) titleOffsets_.assign(g_TotalLanguage, -1);
  } else if (!std::strcmp(key, "SubScreenX")) {
    // Kept within the panel's range, so the sums cannot overflow.
    if (isSubScreen_) MoveEdge(&rect_.left, &rect_.right, ProjectCoordinate(key, value));
  } else if (!std::strcmp(key, "SubScreenY")) {
    if (isSubScreen_) MoveEdge(&rect_.top, &rect_.bottom, ProjectCoordinate(key, value));
  } else if (!std::strcmp(key, "Width")) {
    if (isSubScreen_) rect_.right = rect_.left + ProjectSize(key, value);
  } else if (!std::strcmp(key, "Height")) {
    if (isSubScreen_) rect_.bottom = rect_.top + ProjectSize(key, value);
  } else if (!std::strcmp(key, "CycleMacroDelayTime")) {
    cycleMacroDelay_ = static_cast<uint32_t>(v);
  } else if (!std::strcmp(key, "BgColor")) {
    backColour_ = static_cast<uint32_t>(v);
  } else if (!std::strcmp(key, "IsPrintScreen")) {
    printScreen_ = static_cast<uint32_t>(v);
  } else if (!std::strcmp(key, "RefreshRate")) {
    refreshRate_ = static_cast<uint32_t>(v);
  } else if (!std::strcmp(key, "PictureOffset")) {
    pictureOffset_ = v;
  } else if (!std::strcmp(key, "IsUseFrame")) {
    useFrame_ = static_cast<uint32_t>(v);
  } else if (!std::strcmp(key, "OpenMacroLen") || !std::strcmp(key, "CloseMacroLen") ||
             !std::strcmp(key, "CycleMacroLen")) {
    cursor.SkipBlock(v);
  } else if (!std::strncmp(key, "TitleTextOffset", 15)) {
    const int32_t language = ProjectNumber(key + 15);
    if (language >= 0 && language < g_TotalLanguage && static_cast<size_t>(language) < titleOffsets_.size()) {
      titleOffsets_[static_cast<size_t>(language)] = v;
    }
  } else if (!std::strcmp(key, "TitleTextFontColor")) {
    titleColour_ = static_cast<uint32_t>(v);
  } else {
    return 0;
  }
  return 1;
}

namespace {

template <typename Ask>
int WalkPen(const std::vector<CElement*>& elements, int x, int y, Ask ask) {
  CElement* captured = GetCapturedElement();
  for (CElement* element : elements) {
    if (captured) {
      if (element == captured) return ask(element);
      continue;
    }
    const RECT& r = element->GetRect();
    if (element->IsHidden() || x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    if (const int taken = ask(element)) return taken;
  }
  return 0;
}

}  // namespace

int CScreen::PenDown(int x, int y) {
  return WalkPen(elements_, x, y, [x, y](CElement* e) { return e->PenDown(x, y); });
}

int CScreen::PenMove(int x, int y) {
  return WalkPen(elements_, x, y, [x, y](CElement* e) { return e->PenMove(x, y); });
}

void CScreen::PenUp(int x, int y) {
  CElement* captured = GetCapturedElement();
  bool taken = false;
  for (CElement* element : elements_) {
    if (captured) {
      if (element != captured) continue;
      element->PenUp(x, y);
      taken = true;
      break;
    }
    const RECT& r = element->GetRect();
    if (element->IsHidden() || x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    if (element->PenUp(x, y)) {
      taken = true;
      break;
    }
  }
  if (taken) return;
  POINT point{x, y};
  WindowClientToPanelPoint(owner_, point);
  SendTouchEvent(kTouchPenUp, id_, point.x, point.y);
  ReleaseCapturedElement();
}

void CScreen::Draw(GfxContext* context) {
  GfxClearContext(context, static_cast<GfxColour>(backColour_));
  if (CPrivateAVISBitmap* bank = g_PictureBank[2]) {
    if (const uint8_t* picture = bank->GetPicture(pictureOffset_)) GfxDrawPicture(context, 0, 0, picture);
  }
  dirty_ = 0;
  drawnExtents_.assign(elements_.size(), RECT{});
  for (size_t i = 0; i < elements_.size(); ++i) {
    CElement* element = elements_[i];
    // A hidden element is left dirty: it is drawn once shown.
    if (element->IsHidden()) continue;
    element->ClearDirty();
    if (ReadsClock([element, context] { element->Draw(context); })) element->SetDirty();
    drawnExtents_[i] = element->DrawnExtent();
  }
}

namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Meet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT Intersection(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Rectangles that meet become one, so each is drawn once. A new one takes in
// those it meets, again while it grows: at most n * n looks, where joining a
// pair and starting over looked n * n times for each join.
void JoinMeeting(std::vector<RECT>* rects) {
  std::vector<RECT> kept;
  kept.reserve(rects->size());
  for (RECT r : *rects) {
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t j = 0; j < kept.size();) {
        if (!Meet(kept[j], r)) {
          ++j;
          continue;
        }
        r = Union(r, kept[j]);
        kept[j] = kept.back();
        kept.pop_back();
        grew = true;
      }
    }
    kept.push_back(r);
  }
  rects->swap(kept);
}

// Each area costs a look at every element, the screen's picture and the
// pixels kept around it, on top of drawing what it holds: past this many
// changed rectangles, or areas that cover most of the frame, drawing the
// frame as one area costs less, and it draws the same pixels.
constexpr size_t kMostAreas = 64;

// An element's pixels may lie a little past what it says: the frame lines
// of some styles and rounding of turned pictures.
constexpr int kExtentMargin = 2;

RECT Widened(const RECT& r) {
  if (Empty(r)) return r;
  auto at = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return RECT{at(int64_t{r.left} - kExtentMargin), at(int64_t{r.top} - kExtentMargin),
              at(int64_t{r.right} + kExtentMargin), at(int64_t{r.bottom} + kExtentMargin)};
}

}  // namespace

bool CScreen::HasDirtyElements() const {
  for (size_t i = 0; i < elements_.size(); ++i) {
    const CElement* element = elements_[i];
    if (!element->IsDirty()) continue;
    if (!element->IsHidden() || (i < drawnExtents_.size() && !Empty(drawnExtents_[i]))) return true;
  }
  return false;
}

void CScreen::DirtyUnknownChanges() {
  for (CElement* element : elements_)
    if (element->DataChangeKind() == CElement::DataChanges::kAnyData) element->SetDirty();
}

bool CScreen::ShowsAlarms() const {
  return std::any_of(elements_.begin(), elements_.end(), [](const CElement* e) { return e->ShowsAlarms(); });
}

bool CScreen::DrawDirty(GfxContext* context, const ScreenPixels& target, std::vector<RECT>* drawn) {
  drawn->clear();
  if (drawnExtents_.size() != elements_.size() || target.pixels == nullptr || target.width <= 0 ||
      target.height <= 0)
    return false;
  const RECT frame{0, 0, target.width, target.height};
  // Where each dirty element was and is now; past kMostAreas of them the
  // frame is drawn whole, and the rest need not be asked.
  bool whole = false;
  for (size_t i = 0; i < elements_.size() && !whole; ++i) {
    CElement* element = elements_[i];
    if (!element->IsDirty()) continue;
    const RECT was = Intersection(Widened(drawnExtents_[i]), frame);
    if (!Empty(was)) drawn->push_back(was);
    if (!element->IsHidden()) {
      const RECT now = Intersection(Widened(element->DrawnExtent()), frame);
      if (!Empty(now)) drawn->push_back(now);
    }
    whole = drawn->size() > kMostAreas;
  }
  if (!whole) {
    JoinMeeting(drawn);
    int64_t pixels = 0;
    for (const RECT& r : *drawn) pixels += int64_t{r.right - r.left} * (r.bottom - r.top);
    whole = drawn->size() > 1 && pixels * 4 >= int64_t{frame.right} * frame.bottom * 3;
  }
  if (whole) {
    // Every shown element is drawn, as a whole redraw draws them: no area
    // needs an element's extent.
    drawn->assign(1, frame);
  } else {
    // Where each shown element draws, asked once for all the areas.
    extents_.assign(elements_.size(), RECT{});
    for (size_t i = 0; i < elements_.size(); ++i)
      if (!elements_[i]->IsHidden()) extents_[i] = Widened(elements_[i]->DrawnExtent());
  }
  const uint8_t* picture = nullptr;
  if (CPrivateAVISBitmap* bank = g_PictureBank[2]) picture = bank->GetPicture(pictureOffset_);
  std::vector<bool> redrawn(elements_.size(), false);
  std::vector<bool> clockRead(elements_.size(), false);
  for (const RECT& area : *drawn) {
    // The elements to draw again, and all they may touch: drawn whole, they
    // would paint past the area, and those pixels go back as they were.
    RECT touched = area;
    for (size_t i = 0; i < elements_.size() && !whole; ++i) {
      if (elements_[i]->IsHidden()) continue;
      if (Meet(extents_[i], area)) touched = Union(touched, Intersection(extents_[i], frame));
    }
    auto row = [&](int y) { return target.pixels + static_cast<size_t>(target.y0 + y) * target.stride + target.x0; };
    // Only what lies outside the area is kept: inside it every pixel is
    // drawn again. The pieces go in row order, and come back in that order.
    auto outside = [&](auto&& piece) {
      for (int y = touched.top; y < touched.bottom; ++y) {
        if (y < area.top || y >= area.bottom) {
          piece(y, touched.left, touched.right);
        } else {
          if (touched.left < area.left) piece(y, touched.left, area.left);
          if (area.right < touched.right) piece(y, area.right, touched.right);
        }
      }
    };
    size_t keptPixels = 0;
    outside([&](int, int from, int to) { keptPixels += static_cast<size_t>(to - from); });
    kept_.resize(keptPixels);
    size_t at = 0;
    outside([&](int y, int from, int to) {
      std::memcpy(kept_.data() + at, row(y) + from, static_cast<size_t>(to - from) * sizeof(uint32_t));
      at += static_cast<size_t>(to - from);
    });

    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    GfxGetClip(context, &clipLeft, &clipTop, &clipRight, &clipBottom);
    GfxSetClip(context, area.left, area.top, area.right - 1, area.bottom - 1);
    GfxFillRect(context, area.left, area.top, area.right - 1, area.bottom - 1, static_cast<GfxColour>(backColour_));
    if (picture) GfxDrawPicture(context, 0, 0, picture);
    for (size_t i = 0; i < elements_.size(); ++i) {
      CElement* element = elements_[i];
      if (element->IsHidden() || (!whole && !Meet(extents_[i], area))) continue;
      if (ReadsClock([element, context] { element->Draw(context); })) clockRead[i] = true;
      redrawn[i] = true;
      // Drawing may settle the element's size: the next area sees it.
      if (!whole) extents_[i] = Widened(element->DrawnExtent());
    }
    GfxSetClip(context, clipLeft, clipTop, clipRight, clipBottom);

    // Outside the area every pixel is as it was.
    at = 0;
    outside([&](int y, int from, int to) {
      std::memcpy(row(y) + from, kept_.data() + at, static_cast<size_t>(to - from) * sizeof(uint32_t));
      at += static_cast<size_t>(to - from);
    });
  }
  for (size_t i = 0; i < elements_.size(); ++i) {
    CElement* element = elements_[i];
    if (element->IsHidden()) {
      // Drawn over where it was; it stays dirty until it shows again.
      if (element->IsDirty()) drawnExtents_[i] = RECT{};
      continue;
    }
    // A dirty element wholly off the frame has nothing to draw.
    if (!redrawn[i] && !element->IsDirty()) continue;
    drawnExtents_[i] = element->DrawnExtent();
    if (clockRead[i]) {
      element->SetDirty();
    } else {
      element->ClearDirty();
    }
  }
  return true;
}

void CScreen::DrawTitle(GfxContext* context, int x1, int y1, int x2, int y2) {
  const uint8_t language = g_CurrentLanguage.load();
  if (titleOffsets_.empty() || language >= titleOffsets_.size() || titleOffsets_[language] == -1) return;
  GfxSetPenColour(context, static_cast<GfxColour>(titleColour_));
  const CPrivateAVISBitmap* texts = g_PictureBank[3];
  const uint8_t* picture = texts ? texts->GetPicture(titleOffsets_[language]) : nullptr;
  GfxDrawTextPictureImage(context, x1, y1, x2, y2, picture, static_cast<GfxColour>(titleColour_),
                          kGfxAlignMiddle, 0, 0);
}

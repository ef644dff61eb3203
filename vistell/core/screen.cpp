#include "vistell/core/screen.h"

#include <algorithm>
#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/picture_bank.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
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
  return 1;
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

void CScreen::RefreshAll() {
  for (CElement* auxKey : auxKeys_) auxKey->Refresh();
  for (CElement* element : elements_) element->Refresh();
}

int CScreen::SetHiddenFlags(const uint8_t* flags, size_t count) {
  int changed = 0;
  for (size_t i = 0; i < count && i < elements_.size(); ++i) {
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
  SendTouchEvent(26, id_, point.x, point.y);
  ReleaseCapturedElement();
}

void CScreen::Draw(GfxContext* context) {
  GfxClearContext(context, static_cast<GfxColour>(backColour_));
  if (CPrivateAVISBitmap* bank = g_PictureBank[2]) {
    if (const uint8_t* picture = bank->GetPicture(pictureOffset_)) GfxDrawPicture(context, 0, 0, picture);
  }
  dirty_ = 0;
  for (CElement* element : elements_) {
    if (element->IsHidden()) continue;
    element->Draw(context);
    element->ClearDirty();
  }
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

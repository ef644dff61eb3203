#include "vistell/core/element.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ui_services.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"

namespace {

// Per thread: the registrations go to whoever reads the project on this
// thread, so a panel reading the same project elsewhere in the process (the
// simulator in tests) never feeds the viewer's driver.
thread_local ElementItemRegistrar g_itemRegistrar = nullptr;

// Type codes whose read item names a value they never poll.
bool ReadItemUnregistered(uint32_t code) { return code == 0x70001 || code == 0x80001 || code == 0x90001; }
constexpr uint32_t kCodeMirroringWriteItem = 0x60001;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void SetElementItemRegistrar(ElementItemRegistrar registrar) { g_itemRegistrar = registrar; }
ElementItemRegistrar GetElementItemRegistrar() { return g_itemRegistrar; }

CElement::~CElement() {
  // An element deleted while it holds the pen gives the capture back.
  if (GetCapturedElement() == this) ReleaseCapturedElement();
  for (ElementState* state : states_) delete state;
  states_.clear();
}

void CElement::Init() {
  stateCount_ = 0;
  stateIndex_ = 0;
  frameStyle_ = 0;
  // The light system colour of the colour mode; it is chosen after loading.
  borderColour_ = 0;
  readItem_ = ItemDescriptor{};
  writeItem_ = ItemDescriptor{};
  std::strcpy(minimumText_, "0");
  std::strcpy(maximumText_, "100");
  level_ = 0;
  readFormat_ = 0;
  writeFormat_ = 0;
  hidden_ = 0;
  angle_ = 0;
}

int CElement::AddState(int32_t value) {
  if (value < static_cast<int32_t>(states_.size())) return 1;
  auto* state = new ElementState();
  if (g_TotalLanguage != 0) state->textOffsets.assign(g_TotalLanguage, -1);
  states_.push_back(state);
  SelectState(static_cast<int32_t>(states_.size() - 1));
  ++stateCount_;
  return 1;
}

void CElement::SelectState(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= states_.size()) return;
  state_ = states_[static_cast<size_t>(index)];
  stateIndex_ = index;
}

void CElement::RemoveState(int32_t index) {
  if (states_.size() < 2 || index < 0 || static_cast<size_t>(index) >= states_.size()) return;
  const bool wasLast = static_cast<size_t>(index) == states_.size() - 1;
  const bool wasCurrent = state_ == states_[static_cast<size_t>(index)];
  delete states_[static_cast<size_t>(index)];
  states_.erase(states_.begin() + index);
  --stateCount_;
  if (wasLast) {
    SelectState(index - 1);
  } else if (wasCurrent) {
    SelectState(index);
  } else if (stateIndex_ > index) {
    --stateIndex_;
  }
}

int32_t CElement::GetStateTextOffset() const {
  if (!g_PictureBank[3] || !state_) return -1;
  if (g_TotalLanguage == 0) return state_->textOffset;
  const uint8_t language = g_CurrentLanguage;
  if (language >= state_->textOffsets.size()) return -1;
  return state_->textOffsets[language];
}

uint16_t CElement::ScreenNumber() const { return screen_ ? screen_->GetId() : 0; }

int CElement::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // Positions and sizes are kept within the panel's range, so the sums below
  // can neither overflow nor wrap to another place.
  static const ElementKeys<CElement> keys{
      {"X",
       [](CElement& e, const KeyArgs& a) { e.rect_.left = e.designRect_.left = ProjectCoordinate(a.key, a.value); }},
      {"Y", [](CElement& e, const KeyArgs& a) { e.rect_.top = e.designRect_.top = ProjectCoordinate(a.key, a.value); }},
      {"Width",
       [](CElement& e, const KeyArgs& a) {
         const int32_t size = ProjectSize(a.key, a.value);
         e.rect_.right = e.rect_.left + size - 1;
         e.width_ = static_cast<uint16_t>(size);
         e.drawingWidth_ = size;
         e.designRect_.right = e.rect_.right;
       }},
      {"Height",
       [](CElement& e, const KeyArgs& a) {
         const int32_t size = ProjectSize(a.key, a.value);
         e.rect_.bottom = e.rect_.top + size - 1;
         e.height_ = static_cast<uint16_t>(size);
         e.drawingHeight_ = size;
         e.designRect_.bottom = e.rect_.bottom;
       }},
      {"X_Org", [](CElement& e, const KeyArgs& a) { e.designRect_.left = ProjectCoordinate(a.key, a.value); }},
      {"Y_Org", [](CElement& e, const KeyArgs& a) { e.designRect_.top = ProjectCoordinate(a.key, a.value); }},
      {"Width_Org",
       [](CElement& e, const KeyArgs& a) {
         e.drawingWidth_ = ProjectSize(a.key, a.value);
         e.designRect_.right = e.designRect_.left + e.drawingWidth_ - 1;
       }},
      {"Height_Org",
       [](CElement& e, const KeyArgs& a) {
         e.drawingHeight_ = ProjectSize(a.key, a.value);
         e.designRect_.bottom = e.designRect_.top + e.drawingHeight_ - 1;
       }},
      {element_keys::kStyle,
       [](CElement& e, const KeyArgs& a) {
         const std::string_view v(a.value);
         e.frameStyle_ = v == "1" ? kFrameStyleOf1 : v == "2" ? kFrameStyleOf2 : v == "3" ? kFrameStyleOf3 : 0;
       }},
      {"BorderColor", [](CElement& e, const KeyArgs& a) { e.borderColour_ = static_cast<uint32_t>(a.Number()); }},
      {"WriteMemType", IgnoreKey<CElement>},
      {"ReadMemType", IgnoreKey<CElement>},
      {"WriteMemLen",
       [](CElement& e, const KeyArgs& a) {
         e.writeItem_.memLen = static_cast<uint8_t>(a.Number());
         e.writeItem_.count = 1;
       }},
      {"WriteMemFmt", [](CElement& e, const KeyArgs& a) { e.writeFormat_ = static_cast<uint8_t>(a.Number()); }},
      {"WriteVar",
       [](CElement& e, const KeyArgs& a) {
         ParseItemAddressText(a.value, e.writeItem_.address);
         if (e.typeCode_ == kCodeMirroringWriteItem) {
           e.readItem_ = e.writeItem_;
           e.readItem_.count = 1;
           if (g_itemRegistrar) g_itemRegistrar(e.ScreenNumber(), e.id_, e.readItem_);
         }
       }},
      {"ReadMemLen",
       [](CElement& e, const KeyArgs& a) {
         e.readItem_.memLen = static_cast<uint8_t>(a.Number());
         e.readItem_.count = 1;
       }},
      {"ReadMemFmt", [](CElement& e, const KeyArgs& a) { e.readFormat_ = static_cast<uint8_t>(a.Number()); }},
      {element_keys::kReadVar,
       [](CElement& e, const KeyArgs& a) {
         ParseItemAddressText(a.value, e.readItem_.address);
         if (!ReadItemUnregistered(e.typeCode_) && g_itemRegistrar)
           g_itemRegistrar(e.ScreenNumber(), e.id_, e.readItem_);
       }},
      {"Variation", [](CElement& e, const KeyArgs& a) { e.variation_ = a.Flag(); }},
      {"FastRefresh", [](CElement& e, const KeyArgs& a) { e.fastRefresh_ = a.Flag(); }},
      {"Level", [](CElement& e, const KeyArgs& a) { e.level_ = static_cast<uint8_t>(a.Number()); }},
      {"nAngle",
       [](CElement& e, const KeyArgs& a) {
         const int32_t v = a.Number();
         e.angle_ = static_cast<uint16_t>(v);
         if (v != 0) {
           int w = e.width_, h = e.height_;
           GfxRotateSize(&w, &h, static_cast<int16_t>(-static_cast<int16_t>(v)));
           e.drawingWidth_ = w;
           e.drawingHeight_ = h;
         }
       }},
      {"AfterExecMacroLen", [](CElement&, const KeyArgs& a) { a.cursor.SkipBlock(a.Number()); }},
      {"BeforeExecMacroLen", [](CElement&, const KeyArgs& a) { a.cursor.SkipBlock(a.Number()); }},
  };
  return keys.Parse(*this, cursor, key, value);
}

int CElement::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (!state_) return 0;
  static const ElementKeys<ElementState> keys{
      {"FgColor", [](ElementState& s, const KeyArgs& a) { s.foreColour = static_cast<uint32_t>(a.Number()); }},
      {"BgColor", [](ElementState& s, const KeyArgs& a) { s.backColour = static_cast<uint32_t>(a.Number()); }},
      {"TransEffect", [](ElementState& s, const KeyArgs& a) { s.transEffect = static_cast<uint32_t>(a.Number()); }},
      {"PictureOffset", [](ElementState& s, const KeyArgs& a) { s.pictureOffset = a.Number(); }},
      {"PictureCoordX", [](ElementState& s, const KeyArgs& a) { s.pictureX = a.Number(); }},
      {"PictureCoordY", [](ElementState& s, const KeyArgs& a) { s.pictureY = a.Number(); }},
      {"PictureAlign", [](ElementState& s, const KeyArgs& a) { s.pictureAlign = static_cast<uint32_t>(a.Number()); }},
      {"FontColor", [](ElementState& s, const KeyArgs& a) { s.fontColour = static_cast<uint32_t>(a.Number()); }},
      {"Twinkle", [](ElementState& s, const KeyArgs& a) { s.twinkle = static_cast<uint32_t>(a.Number()); }},
      {"FontAlign", [](ElementState& s, const KeyArgs& a) { s.fontAlign = static_cast<uint8_t>(a.Number()); }},
      {"UsePictureCoord", IgnoreKey<ElementState>},
      {"TextOffset", [](ElementState& s, const KeyArgs& a) { s.textOffset = a.Number(); }},
  };
  ElementState& s = *state_;
  if (keys.Parse(s, cursor, key, value)) return 1;
  // "TransColor" names one colour however it ends; the exact keys above are
  // none of its names, so they may be looked up first.
  if (StartsWith(key, "TransColor")) {
    s.transColour = static_cast<uint32_t>(ProjectNumber(value));
    return 1;
  }
  if (StartsWith(key, "TextOffset")) {
    const int32_t language = ProjectNumber(key + std::strlen("TextOffset"));
    if (language >= 0 && language < g_TotalLanguage && static_cast<size_t>(language) < s.textOffsets.size()) {
      s.textOffsets[static_cast<size_t>(language)] = ProjectNumber(value);
    }
    return 1;
  }
  return 0;
}

int CElement::ParseListColumnProperty(ProjectCursor&, const char*, const char*) { return 0; }
void CElement::Refresh() {}

int CElement::PenDown(int x, int y) {
  if (x >= rect_.left && x <= rect_.right && y >= rect_.top && y <= rect_.bottom) {
    platform::Ui().Beep(0xFFFFFFFFu);
  }
  return 0;
}

int CElement::PenUp(int, int) { return 0; }
int CElement::PenMove(int, int) { return 0; }
void CElement::Paint(GfxContext*) {}

void CElement::Draw(GfxContext* context) {
  const int w = drawingWidth_, h = drawingHeight_;
  if (w <= 0 || h <= 0 || typeCode_ == 0 || !context) return;
  // Only what lands on the target shows: the off-screen picture is cut to the
  // part of the drawing area that shows, so the element paints exactly the
  // pixels it painted before, and a huge or hanging element costs only that
  // part. The target pixels that can still change, from the element's corner:
  const RECT target = GfxDrawableRect(context);
  const int64_t left = int64_t{target.left} - rect_.left, top = int64_t{target.top} - rect_.top;
  const int64_t right = int64_t{target.right} - rect_.left, bottom = int64_t{target.bottom} - rect_.top;
  if (left > right || top > bottom) return;
  RECT painted{0, 0, w - 1, h - 1};
  RECT shown{};  // of a turned element: the part of its turned picture that shows
  if (angle_ == 0) {
    painted.left = static_cast<LONG>(std::max<int64_t>(left, 0));
    painted.top = static_cast<LONG>(std::max<int64_t>(top, 0));
    painted.right = static_cast<LONG>(std::min<int64_t>(right, w - 1));
    painted.bottom = static_cast<LONG>(std::min<int64_t>(bottom, h - 1));
    if (painted.left > painted.right || painted.top > painted.bottom) return;
  } else {
    // The turned picture goes to left, top; its part that shows maps back
    // to the box of the drawing area its pixels come from.
    int turnedWidth = 0, turnedHeight = 0;
    if (!GfxTurnedPictureSize(w, h, angle_, &turnedWidth, &turnedHeight)) return;
    shown = RECT{static_cast<LONG>(std::max<int64_t>(left, 0)), static_cast<LONG>(std::max<int64_t>(top, 0)),
                 static_cast<LONG>(std::min<int64_t>(right, turnedWidth - 1)),
                 static_cast<LONG>(std::min<int64_t>(bottom, turnedHeight - 1))};
    if (shown.left > shown.right || shown.top > shown.bottom) return;
    // Nothing of the drawing area in view: the part shows only uncovered
    // corners, which are see-through, unless there is no see-through key.
    if (!GfxRotatedSourceBox(w, h, angle_, shown, &painted)) {
      if (g_GfxTransparentKey != -1) return;
      painted = RECT{0, 0, 0, 0};
    }
  }
  // The context is the whole drawing area, so every edge rule meets the
  // same edges as on the whole, but its buffer holds only the part that
  // shows: painting costs that part, whatever the element's size.
  GfxScopedContext scoped(w, h, painted);
  GfxContext* off = scoped.get();
  if (!off) return;
  GfxSetTransparentColour(off, g_GfxTransparentKey);
  GfxFillRect(off, 0, 0, off->width - 1, off->height - 1, g_GfxTransparentKey);
  Paint(off);
  std::vector<uint8_t> picture(
      static_cast<size_t>(GfxGetPictureBytes(painted.left, painted.top, painted.right, painted.bottom)));
  GfxGetPicture(off, painted.left, painted.top, painted.right, painted.bottom, picture.data());
  if (angle_ == 0) {
    GfxDrawPicture(context, rect_.left + painted.left, rect_.top + painted.top, picture.data());
    return;
  }
  GfxPicture* turned = GfxRotatePictureWindow(picture.data(), painted.left, painted.top, w, h, angle_, shown,
                                              g_GfxTransparentKey);
  if (!turned) return;
  GfxDrawPicture(context, rect_.left + shown.left, rect_.top + shown.top, turned);
  GfxFree(turned);
}

RECT CElement::DrawnExtent() const {
  // Draw paints the drawing area, or its turned picture, from the corner;
  // the rectangle itself bounds the frame lines.
  int64_t w = std::max<int64_t>(int64_t{rect_.right} - rect_.left + 1, drawingWidth_);
  int64_t h = std::max<int64_t>(int64_t{rect_.bottom} - rect_.top + 1, drawingHeight_);
  int turnedWidth = 0, turnedHeight = 0;
  if (angle_ != 0 && GfxTurnedPictureSize(drawingWidth_, drawingHeight_, angle_, &turnedWidth, &turnedHeight)) {
    w = std::max<int64_t>(w, turnedWidth);
    h = std::max<int64_t>(h, turnedHeight);
  }
  auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return RECT{rect_.left, rect_.top, clamp(int64_t{rect_.left} + w), clamp(int64_t{rect_.top} + h)};
}

void CElement::DrawBorder(GfxContext* context, int x1, int y1, int x2, int y2, int style) {
  GfxDrawFrame3D(context, x1, y1, x2, y2, style);
}

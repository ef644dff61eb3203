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
  // "TransColor" names one colour however it ends; the exact keys above are
  // none of its names.
  if (StartsWith(key, "TransColor")) {
    s.transColour = static_cast<uint32_t>(ProjectNumber(value));
    return 1;
  }
  if (keys.Parse(s, cursor, key, value)) return 1;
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
  int w = drawingWidth_, h = drawingHeight_;
  if (w <= 0 || h <= 0 || typeCode_ == 0) return;
  if (angle_ == 0 && context) {
    // The picture goes to left, top unturned: what lies beyond the target's
    // right or bottom edge would be painted, copied and thrown away every
    // frame, so the off-screen picture stops at those edges. The element
    // paints in its own coordinates from 0, 0, so the part it keeps is
    // exactly what it painted there before.
    const int64_t visibleWidth = int64_t{context->width} - rect_.left;
    const int64_t visibleHeight = int64_t{context->height} - rect_.top;
    const bool offPanel = visibleWidth <= 0 || visibleHeight <= 0 || int64_t{rect_.left} + w <= 0 ||
                          int64_t{rect_.top} + h <= 0;
    if (offPanel) return;
    w = static_cast<int>(std::min<int64_t>(w, visibleWidth));
    h = static_cast<int>(std::min<int64_t>(h, visibleHeight));
  }
  GfxScopedContext scoped(w, h);
  GfxContext* off = scoped.get();
  if (!off) return;
  GfxSetTransparentColour(off, g_GfxTransparentKey);
  GfxFillRect(off, 0, 0, w - 1, h - 1, g_GfxTransparentKey);
  Paint(off);
  std::vector<uint8_t> picture(static_cast<size_t>(GfxGetPictureBytes(0, 0, w - 1, h - 1)));
  GfxGetPicture(off, 0, 0, w - 1, h - 1, picture.data());
  if (angle_ == 0)
    GfxDrawPicture(context, rect_.left, rect_.top, picture.data());
  else
    GfxDrawPictureRotated(context, rect_.left, rect_.top, (rect_.left + rect_.right) / 2,
                          (rect_.top + rect_.bottom) / 2, picture.data(), angle_);
}

// The element frames are the drawing library's 3D frames: the same lines in
// the same system colours, pen colour and width restored.
void CElement::DrawBorder(GfxContext* context, int x1, int y1, int x2, int y2, int style) {
  GfxDrawFrame3D(context, x1, y1, x2, y2, style);
}

/*
 * Moves a state's text picture through the element in steps timed by the tick counter. Refresh
 * first lets Step advance offset_, then reads the value and selects the state, and a new state
 * puts offset_ back to 0; Paint turns offset_ into the places of one or more copies of the
 * picture. Step and PaintScrollingText must agree on the period, the picture's length plus kGap,
 * or the text would jump when offset_ is taken back.
 */
#include "vistell/elements/display_slogan.h"

#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/value_text.h"

namespace {

constexpr uint8_t kLeft = 0, kRight = 1, kUp = 2, kDown = 3;
// The gap between two copies of the text.
constexpr uint32_t kGap = 2;

bool Horizontal(uint8_t direction) { return direction == kLeft || direction == kRight; }

}  // namespace

void CDisplaySlogan::Init() {
  CElement::Init();
  offset_ = 0;
  // Counts from now, so the first step waits a full MoveTime.
  stepTime_ = GfxGetTickCount();
  // Without its keys a slogan moves left a pixel every 100 ms.
  moveTime_ = 100;
  moveCount_ = 1;
  direction_ = kLeft;
  lastState_ = 0xFF;
  invalid_ = 0;
}

int CDisplaySlogan::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CDisplaySlogan> keys{
      {"MoveCount", [](CDisplaySlogan& self, const KeyArgs& a) { self.moveCount_ = static_cast<uint8_t>(a.Number()); }},
      {"MoveTime", [](CDisplaySlogan& self, const KeyArgs& a) { self.moveTime_ = static_cast<uint16_t>(a.Number()); }},
      {"Direction", [](CDisplaySlogan& self, const KeyArgs& a) { self.direction_ = static_cast<uint8_t>(a.Number()); }},
      {"nState",
       [](CDisplaySlogan& self, const KeyArgs& a) { self.lastState_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CDisplaySlogan::Step() {
  const uint32_t now = GfxGetTickCount();
  // The unsigned difference stays right when the tick counter wraps past zero.
  if (now - stepTime_ <= moveTime_) return;
  int w = 0, h = 0;
  const int32_t key = GetStateTextOffset();
  if (key != -1 && direction_ <= kDown && TextPictureSize(key, &w, &h)) {
    const uint32_t s = static_cast<uint32_t>(Horizontal(direction_) ? w : h);
    const uint32_t size = static_cast<uint32_t>(Horizontal(direction_) ? drawingWidth_ : drawingHeight_);
    const uint32_t p = s + kGap;
    const bool plain = frameStyle_ == 0 || frameStyle_ == kFrameStyleOf3;
    const uint32_t limit = size + p - (plain ? 0 : 8);
    if (offset_ < limit) {
      offset_ += moveCount_;
    } else {
      // Goes back one period while still moving on by moveCount_, so the phase runs on unbroken: a
      // 50-pixel text in 100 pixels without a frame has p 52 and limit 152, and with moveCount_ 1
      // offset 152 becomes 101, phase 48 becoming 49.
      offset_ -= p - moveCount_;
    }
    SetDirty();
  }
  // Starts the next wait from now, so a late refresh makes one step and does not catch up.
  stepTime_ = now;
}

void CDisplaySlogan::Refresh() {
  // Runs ahead of the read, so the text keeps moving when no value comes.
  Step();
  uint8_t buffer[4] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  uint32_t value = FirstItemValue(buffer, sizeof(buffer), 3);
  if (readItem_.memLen == kGfxSizeBit) {
    value &= 1u;
  } else if (readItem_.memLen == kGfxSizeWord && (readFormat_ == kGfxKindBcd || readFormat_ == kGfxKindSignedBcd)) {
    value = BcdStateIndex(value);
  }
  const uint32_t invalid = value > lastState_ ? 1 : 0;
  if (invalid != invalid_) SetDirty();
  invalid_ = invalid;
  if (value != static_cast<uint32_t>(stateIndex_)) {
    SelectState(static_cast<int32_t>(value & 0xFFFF));
    // A new text enters from the edge again.
    offset_ = 0;
    SetDirty();
  }
}

void CDisplaySlogan::Paint(GfxContext* context) {
  const int32_t key = GetStateTextOffset();
  if (key == -1) {
    PaintInvalidLook(context, drawingWidth_, drawingHeight_, true);
    return;
  }
  const ElementState& state = PaintState(*this);
  const RECT area = PaintDisplayFrame(context, *this, state, drawingWidth_, drawingHeight_, DisplayFrame::kInsetLate);
  PaintScrollingText(context, area, state, key);
}

void CDisplaySlogan::PaintScrollingText(GfxContext* context, const RECT& area, const ElementState& state,
                                        int32_t key) const {
  GfxSetPenColour(context, static_cast<GfxColour>(state.fontColour));
  int w = 0, h = 0;
  if (direction_ > kDown || !TextPictureSize(key, &w, &h)) return;
  const int64_t p = (Horizontal(direction_) ? w : h) + static_cast<int64_t>(kGap);
  const int64_t phase = offset_ % p;
  // The low half of fontAlign holds the horizontal place and the high half the vertical one; the
  // one across the movement is used. 2 centres, 4 aligns right or bottom, other values left or
  // top.
  const uint8_t horizontal = state.fontAlign & 0x0F, vertical = state.fontAlign & 0xF0;
  int x = area.left, y = area.top;
  if (Horizontal(direction_)) {
    y = vertical == 0x20 ? (area.top + area.bottom - h) >> 1 : vertical == 0x40 ? area.bottom - h : area.top;
  } else {
    x = horizontal == 2 ? (area.left + area.right - w) >> 1 : horizontal == 4 ? area.right - w : area.left;
  }
  const int64_t copies = offset_ / p;
  // Copy 0 is the one entering; each further copy is one period ahead of it. With p 52 and offset_
  // 120 moving left, phase is 16 and the copies start 16, 68 and 120 pixels left of the right
  // edge.
  for (int64_t i = 0; i <= copies; ++i) {
    int64_t at = 0;
    switch (direction_) {
      case kLeft:
        at = area.right - i * p - phase;
        break;
      case kRight:
        // Starts a full period outside, since at is the picture's left edge and the picture enters
        // with its right one.
        at = area.left + i * p + phase - p;
        break;
      case kUp:
        at = area.bottom - i * p - phase;
        break;
      default:
        at = area.top + i * p + phase - p;
        break;
    }
    // Copies further on lie wholly outside the area: stop there.
    const bool beyond = direction_ == kLeft    ? at + w < area.left
                        : direction_ == kRight ? at > area.right
                        : direction_ == kUp    ? at + h < area.top
                                               : at > area.bottom;
    if (beyond) break;
    if (Horizontal(direction_)) {
      GfxDrawTextPictureAt(context, static_cast<int>(at), y, key, &area);
    } else {
      GfxDrawTextPictureAt(context, x, static_cast<int>(at), key, &area);
    }
  }
}

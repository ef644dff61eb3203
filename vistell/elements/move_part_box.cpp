/*
 * Turns register values into the index of a state and paints that state's picture. Parsing fills
 * the style, state count and timing; each Refresh then reads the registers, decodes the state word
 * by item length and format, and calls SelectState, and Paint draws from the selected state. The
 * first class also keeps cycleIndex_, which serves both as the animation position and, when above
 * highest_, as the mark for an invalid value. The second class has no such mark: it ignores a
 * value it rejects and can move its rectangle along with the state.
 */
#include "vistell/elements/move_part_box.h"

#include <cstring>
#include <string>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/number_format.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/value_text.h"

namespace {

// One past the highest position LowestBit can give. Paint recognises it by cycleIndex_ > highest_,
// which holds for up to 16 states.
constexpr uint8_t kInvalidCycle = 16;
// State, x and y, one 16-bit word each.
constexpr uint16_t kStateItems = 3;
// Style bit of CMovePart1Box, which Mode() masks off. CMovePart2Box drops this bit when parsing
// and uses bit 0 for transparency.
constexpr uint16_t kTransparentBit = 0x8000;

// Position of the lowest set bit among bits 0 to 15; false when none is set.
bool LowestBit(uint32_t value, uint32_t* position) {
  // Scans upward, so 0x000C gives 2; bits from 16 up are ignored.
  for (uint32_t bit = 0; bit < 16; ++bit) {
    if (value & (1u << bit)) {
      *position = bit;
      return true;
    }
  }
  return false;
}

// A BCD word read back as the decimal number its hexadecimal digits spell;
// false when a digit is no decimal digit.
bool BcdDigits(uint32_t value, uint32_t* out) {
  // 0x0012 prints as "12" and becomes 12; 0x001A prints a letter and fails. The value is a copy,
  // so callers may pass the same variable for input and result.
  const std::string text = gfx_number::FormatUnsigned(value, 16);
  if (!GfxIsDigitText(text.c_str())) return false;
  *out = gfx_number::ParseUnsigned32(text.c_str(), 10);
  return true;
}

void PaintStatePicture(GfxContext* ctx, const CElement& element, bool transparent) {
  const ElementState& state = PaintState(element);
  const int w = element.GetDrawingWidth(), h = element.GetDrawingHeight();
  // The opaque case lays the state's colour under the picture; the transparent case sets the key
  // colour instead and leaves the background alone. Corners are inclusive, hence w - 1 and h - 1.
  if (transparent) {
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  } else {
    GfxFillRect(ctx, 0, 0, w - 1, h - 1, static_cast<GfxColour>(state.foreColour));
  }
  GfxDrawPictureRef(ctx, 0, 0, w - 1, h - 1, StatePictureRef(state), 0, 0);
}

}  // namespace

GfxPictureRef StatePictureRef(const ElementState& state) {
  GfxPictureRef ref;
  ref.key = state.pictureOffset;
  ref.alignment = static_cast<int32_t>(state.pictureAlign);
  ref.colour = static_cast<int32_t>(state.transColour);
  ref.x = state.pictureX;
  ref.y = state.pictureY;
  ref.colourFlag = static_cast<int32_t>(state.transEffect);
  return ref;
}

// ---- state picture ----

void CMovePart1Box::Init() {
  CElement::Init();
  cycleIndex_ = 0;
  // The step clock starts here, so the first step waits out a full changeTime_.
  stepTime_ = GfxGetTickCount();
}

int CMovePart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // One table serves all elements of the class, since the handlers get the element as self. An
  // nState of 5 gives highest_ 4; the subtraction is done in 64 bits so that it cannot overflow.
  static const ElementKeys<CMovePart1Box> keys{
      {element_keys::kStyle,
       [](CMovePart1Box& self, const KeyArgs& a) { self.frameStyle_ = static_cast<uint16_t>(a.Number()); }},
      {"nState", [](CMovePart1Box& self, const KeyArgs& a) { self.highest_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
      {"ChangeTime",
       [](CMovePart1Box& self, const KeyArgs& a) {
         self.changeTime_ = static_cast<uint32_t>(a.Number());
         // Mode() depends on Style, so this restart takes effect only if an animating Style was
         // parsed earlier.
         if (self.Mode() != 0) self.stepTime_ = GfxGetTickCount();
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// The item length picks the decoding: one bit, a number, a plain word, the lowest set bit, or the
// lowest set bit plus one. The range check against highest_ does not apply to every length.
bool CMovePart1Box::StateOfValue(uint32_t value, uint32_t* state) {
  const uint32_t H = highest_;
  switch (readItem_.memLen) {
    case 1:
      *state = value & 1;
      return true;
    case 2:
      if (readFormat_ == kGfxKindBcd || readFormat_ == kGfxKindSignedBcd) {
        if (!BcdDigits(value, &value) || value > H) return false;
      } else if (readFormat_ >= kGfxKindDecimal && readFormat_ <= kGfxKindHex && value > H) {
        return false;
      }
      *state = value;
      return true;
    case 3:
      *state = value & 0xFFFF;
      return true;
    case 4: {
      uint32_t bit = 0;
      if (!LowestBit(value, &bit) || bit > H) {
        // Leaves the selected state alone and only marks the look invalid; with highest_ 3, both 0
        // and 0x0010 (bit 4) end here.
        cycleIndex_ = kInvalidCycle;
        return false;
      }
      *state = bit;
      return true;
    }
    case 6: {
      uint32_t bit = 0;
      // State 0 stands for no bit set, so bits are shifted up by one: 0x0008 is bit 3 and gives
      // state 4.
      const uint32_t v = LowestBit(value, &bit) ? bit + 1 : 0;
      if (v > H) return false;
      *state = v;
      return true;
    }
    default:
      *state = value;
      return true;
  }
}

void CMovePart1Box::Refresh() {
  uint8_t buffer[4] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  platform::ByteReader in(buffer, sizeof buffer);
  const uint32_t word = in.U32LE();
  const uint32_t upper = word >> 16;
  uint32_t value = 0;
  // Comes before the mode check, so a rejected low word also halts an animation driven by the
  // upper word.
  if (!StateOfValue(word & 0xFFFF, &value)) return;
  const uint16_t mode = Mode();
  if ((mode == 1 && value != 0) || (mode == 2 && upper != 0)) {
    const uint32_t now = GfxGetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: 5 - 0xFFFFFFFB is 10.
    if (now - stepTime_ > changeTime_) {
      stepTime_ = now;
      // With highest_ 2 the cycle runs 0, 1, 2, 0; an index at or above highest_, such as the
      // invalid mark, restarts at 0.
      cycleIndex_ = cycleIndex_ < highest_ ? static_cast<uint8_t>(cycleIndex_ + 1) : 0;
      if (cycleIndex_ != stateIndex_) SelectState(cycleIndex_);
    }
    return;
  }
  // A value naming the state already shown leaves an invalid look up: only a
  // change of value clears it.
  if (static_cast<int64_t>(value) != stateIndex_) {
    // Keeps the cycle in step with the value, so a later animation goes on from this state.
    cycleIndex_ = static_cast<uint8_t>(value);
    SelectState(static_cast<int32_t>(value));
  }
}

void CMovePart1Box::Paint(GfxContext* ctx) {
  const int w = drawingWidth_, h = drawingHeight_;
  // Also reached by a value that passed unchecked: length 3, highest_ 3 and value 9 set
  // cycleIndex_ to 9.
  if (cycleIndex_ > highest_) {
    GfxFillRect(ctx, 0, 0, w - 1, h - 1, g_GfxBlackColour);
    DrawBorder(ctx, 0, 0, w - 1, h - 1, 5);
    return;
  }
  PaintStatePicture(ctx, *this, (frameStyle_ & kTransparentBit) != 0);
}

// ---- state picture that moves ----

int CMovePart2Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CMovePart2Box> keys{
      {element_keys::kStyle,
       [](CMovePart2Box& self, const KeyArgs& a) { self.frameStyle_ = static_cast<uint16_t>(a.Number() & 0x7FFF); }},
      {"nState", [](CMovePart2Box& self, const KeyArgs& a) { self.highest_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
      {element_keys::kReadVar,
       [](CMovePart2Box& self, const KeyArgs& a) {
         // Asks for all three words in one read, in the order Refresh takes them apart.
         self.readItem_.count = kStateItems;
         ParseItemAddress(self.ScreenNumber(), self.id_, self.readItem_, a.value, 1);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CMovePart2Box::Refresh() {
  uint8_t buffer[kStateItems * 2] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  platform::ByteReader in(buffer, sizeof buffer);
  uint32_t state = in.U16LE();
  int32_t x = in.U16LE(), y = in.U16LE();
  const uint32_t H = highest_;
  if (readItem_.memLen == 2) {
    if (readFormat_ == kGfxKindBcd || readFormat_ == kGfxKindSignedBcd) {
      if (!BcdDigits(state, &state) || state > H) return;
    } else if (readFormat_ == kGfxKindDecimal) {
      if (state > H) return;
      // Signed decimal positions may lie left of or above the origin: 0xFFF6 becomes -10. The
      // other formats keep 0 to 65535.
      x = static_cast<int16_t>(x);
      y = static_cast<int16_t>(y);
    } else if ((readFormat_ == kGfxKindUnsigned || readFormat_ == kGfxKindHex) && state > H) {
      return;
    }
  } else if (readItem_.memLen == 4) {
    uint32_t bit = 0;
    if (!LowestBit(state, &bit) || bit > H) return;
    state = bit;
  }
  // Skips the reselection when neither the state nor the position has changed.
  if (static_cast<int64_t>(state) == stateIndex_ && x == rect_.left && y == rect_.top) return;
  SelectState(static_cast<int32_t>(state));
  if (frameStyle_ == 0) return;
  // Corners are inclusive: left 100 and right 149 make a width of 50, and moving to x = 10 puts
  // the right edge at 59. The size is taken before rect_ is overwritten.
  const int32_t w = rect_.right - rect_.left + 1, h = rect_.bottom - rect_.top + 1;
  rect_ = RECT{x, y, x + w - 1, y + h - 1};
}

void CMovePart2Box::Paint(GfxContext* ctx) {
  const int w = drawingWidth_, h = drawingHeight_;
  // Clears the box to the key colour first, the same colour PaintStatePicture then sets as
  // transparent.
  if (frameStyle_ & 1) GfxFillRect(ctx, 0, 0, w - 1, h - 1, g_GfxTransparentKey);
  PaintStatePicture(ctx, *this, (frameStyle_ & 1) != 0);
}

/*
 * Turns the value of a read item into a state index and paints that state's text picture. Refresh
 * reads the item, derives the index by the item's size code and stores it in lastValue_; Paint
 * compares it with lastState_, set from the project, to choose between the state and the invalid
 * look. An index equal to the stored one changes nothing.
 */
#include "vistell/elements/display_norm_msg.h"

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/series.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/value_text.h"

namespace {

// Index of the lowest set bit among bits 0 to 15, -1 when none is set.
int LowestBit(uint32_t value) {
  for (int bit = 0; bit < 16; ++bit)
    if (value & (1u << bit)) return bit;
  return -1;
}

}  // namespace

void CDisplayNormMsg::Init() {
  CElement::Init();
  lastState_ = 0xFFFF;
  lastValue_ = 0xFFFF;
}

int CDisplayNormMsg::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // Keeps the highest valid index: nState 3 gives 2, and 0 wraps to 0xFFFF.
  static const ElementKeys<CDisplayNormMsg> keys{
      {"nState",
       [](CDisplayNormMsg& self, const KeyArgs& a) { self.lastState_ = static_cast<uint16_t>(int64_t{a.Number()} - 1); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CDisplayNormMsg::Refresh() {
  uint8_t buffer[4] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  const uint32_t value = FirstItemValue(buffer, sizeof(buffer), 3);
  uint32_t index = value;
  switch (readItem_.memLen) {
    case kGfxSizeBit:
      index = value & 1u;
      break;
    case kGfxSizeWord:
      if (readFormat_ == kGfxKindBcd || readFormat_ == kGfxKindSignedBcd) index = BcdStateIndex(value);
      break;
    case kGfxSizeBitIndex: {
      const int bit = LowestBit(value);
      // No set bit, or one above lastState_, becomes the index just past the last state, which
      // Paint shows as invalid: with lastState_ 2, value 0x10 has bit 4 and gives 3.
      index = bit < 0 || static_cast<uint32_t>(bit) > lastState_ ? static_cast<uint16_t>(lastState_ + 1)
                                                                  : static_cast<uint32_t>(bit);
      break;
    }
    case kGfxSizeBitNumber: {
      const int bit = LowestBit(value);
      // Counts from 1 and keeps 0 for no set bit, so 0x4 gives 3; beyond the last state the old
      // message stays.
      index = static_cast<uint32_t>(bit + 1);
      if (index > lastState_) return;
      break;
    }
    default:
      break;
  }
  if (static_cast<uint16_t>(index) == lastValue_) return;
  SelectState(static_cast<int32_t>(index & 0xFFFF));
  lastValue_ = static_cast<uint16_t>(index);
}

void CDisplayNormMsg::Paint(GfxContext* context) {
  const int w = drawingWidth_, h = drawingHeight_;
  if (ShowsInvalid()) {
    PaintInvalidLook(context, w, h, !IsSeriesB());
    return;
  }
  const ElementState& state = PaintState(*this);
  DrawStateTextPicture(context, PaintDisplayFrame(context, *this, state, w, h, DisplayFrame::kInsetDeep), state);
}

/*
 * Reads a run of bytes from the panel and draws it as text. The StringLen key sizes text_,
 * completes readItem_ and registers it, which Refresh relies on; until then Refresh does nothing
 * and the text is empty. Paint draws what the last successful read left.
 */
#include "vistell/elements/display_string_box.h"

#include <algorithm>
#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/text_box.h"

namespace {
constexpr uint8_t kByteString = 255;
}

void CDisplayStringBox::Init() {
  CElement::Init();
  stringLen_ = 0;
  text_.clear();
}

int CDisplayStringBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CDisplayStringBox> keys{
      {element_keys::kReadVar,
       [](CDisplayStringBox& self, const KeyArgs& a) {
         // The registration waits for StringLen, so ReadVar has to come before it for the address
         // to be part of the registered item.
         ParseItemAddress(self.ScreenNumber(), self.id_, self.readItem_, a.value, 0);
       }},
      {"StringLen",
       [](CDisplayStringBox& self, const KeyArgs& a) {
         const int32_t n = std::clamp(a.Number(), 0, kMaxDisplayStringLen);
         self.stringLen_ = n;
         // One byte more than the text, so that a string of full length still ends in a zero.
         self.text_.assign(static_cast<size_t>(n) + 1, 0);
         self.readItem_.count = static_cast<uint16_t>(n);
         self.readItem_.memLen = kByteString;
         RegisterElementItem(self.ScreenNumber(), self.id_, self.readItem_);
       }},
      {"FontOffset", [](CDisplayStringBox& self, const KeyArgs& a) { self.fontOffset_ = a.Number(); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CDisplayStringBox::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (element_keys::kFontSize == key) return ParseFontSizeKey(state_, value);
  return CElement::ParseStateProperty(cursor, key, value);
}

void CDisplayStringBox::Refresh() {
  if (text_.empty()) return;
  // A separate buffer keeps the shown text whole when the read fails.
  std::vector<uint8_t> work(static_cast<size_t>(stringLen_) + 1, 0);
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, work.data(), work.size())) return;
  std::memcpy(text_.data(), work.data(), static_cast<size_t>(stringLen_));
  // Bytes from the panel need not hold a zero, so the end is set here.
  text_[static_cast<size_t>(stringLen_)] = 0;
}

void CDisplayStringBox::Paint(GfxContext* context) {
  const ElementState& state = PaintState(*this);
  const RECT box = PaintDisplayFrame(context, *this, state, drawingWidth_, drawingHeight_, DisplayFrame::kBand);
  DrawDisplayText(context, box, state, fontOffset_, GetText());
}

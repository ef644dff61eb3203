#include "vistell/elements/display_string_box.h"

#include <algorithm>
#include <cstring>

#include "vistell/core/driver_facade.h"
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
  if (!std::strcmp(key, "ReadVar")) {
    ParseItemAddress(ScreenNumber(), id_, readItem_, value, 0);
  } else if (!std::strcmp(key, "StringLen")) {
    const int32_t n = std::clamp(ProjectNumber(value), 0, kMaxDisplayStringLen);
    stringLen_ = n;
    text_.assign(static_cast<size_t>(n) + 1, 0);
    readItem_.count = static_cast<uint16_t>(n);
    readItem_.memLen = kByteString;
    RegisterElementItem(ScreenNumber(), id_, readItem_);
  } else if (!std::strcmp(key, "FontOffset")) {
    fontOffset_ = ProjectNumber(value);
  } else {
    return CElement::ParseProperty(cursor, key, value);
  }
  return 1;
}

int CDisplayStringBox::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (!std::strcmp(key, "FontSize")) return ParseFontSizeKey(state_, value);
  return CElement::ParseStateProperty(cursor, key, value);
}

void CDisplayStringBox::Refresh() {
  if (text_.empty()) return;
  std::vector<uint8_t> work(static_cast<size_t>(stringLen_) + 1, 0);
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, work.data(), work.size())) return;
  std::memcpy(text_.data(), work.data(), static_cast<size_t>(stringLen_));
  text_[static_cast<size_t>(stringLen_)] = 0;
}

void CDisplayStringBox::Paint(GfxContext* context) {
  const ElementState& state = PaintState(*this);
  const RECT box = PaintDisplayFrame(context, *this, state, drawingWidth_, drawingHeight_, DisplayFrame::kBand);
  DrawDisplayText(context, box, state, fontOffset_, GetText());
}

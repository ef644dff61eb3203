// The text display: StringLen bytes of one panel item shown as a text.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/element.h"

// The longest text a display reads.
inline constexpr int32_t kMaxDisplayStringLen = 256;

class CDisplayStringBox : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;

  // The text up to its first zero byte; empty before "StringLen".
  const char* GetText() const { return text_.empty() ? "" : reinterpret_cast<const char*>(text_.data()); }
  int32_t GetStringLen() const { return stringLen_; }
  int32_t GetFontOffset() const { return fontOffset_; }

 protected:
  // StringLen + 1 bytes, the last always 0.
  std::vector<uint8_t> text_;
  int32_t stringLen_ = 0;
  int32_t fontOffset_ = -1;
};

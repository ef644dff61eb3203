// The message display: the text picture of the state the item's value
// selects, or a black "invalid" box for a value without a message.
#pragma once

#include <cstdint>

#include "vistell/core/element.h"

class CDisplayNormMsg : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;

  // The project's "nState" minus 1 (0xFFFF for 0: nothing is invalid).
  uint16_t GetLastState() const { return lastState_; }
  // 0xFFFF until the first value is read.
  uint16_t GetLastValue() const { return lastValue_; }
  bool ShowsInvalid() const { return lastValue_ > lastState_; }

 protected:
  uint16_t lastState_ = 0xFFFF;
  uint16_t lastValue_ = 0xFFFF;
};

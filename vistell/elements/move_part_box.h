// Moving graphics that show one picture of their state list: CMovePart1Box
// picks the state from a panel value or steps through the states while a
// value asks for an animation; CMovePart2Box picks the state from a value
// and, when its Style asks for it, moves to a position two more values give.
#pragma once

#include <cstdint>

#include "vistell/core/element.h"

class CMovePart1Box : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;

  // 0 the value's state, 1 animate while the value is not 0, 2 animate while
  // its upper word is not 0.
  uint16_t Mode() const { return frameStyle_ & 0x7FFF; }
  uint8_t GetCycleIndex() const { return cycleIndex_; }
  uint8_t GetHighestState() const { return highest_; }

 private:
  // The state index a value names, or false when the value changes nothing.
  bool StateOfValue(uint32_t value, uint32_t* state);

  uint8_t cycleIndex_ = 0;
  uint32_t stepTime_ = 0;
  uint32_t changeTime_ = 0;
  uint8_t highest_ = 0;
};

class CMovePart2Box : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;

  uint8_t GetHighestState() const { return highest_; }

 private:
  uint8_t highest_ = 0;
};

// The state's picture reference for the drawing library.
struct GfxPictureRef;
GfxPictureRef StatePictureRef(const ElementState& state);

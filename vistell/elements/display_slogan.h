// The sliding text: the state's text picture moving through the element like a
// marquee, some pixels every MoveTime ms, state by the value.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/core/element.h"

class CDisplaySlogan : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  // Its refresh reads the clock every time but moves the text only once a
  // step is due: it marks itself dirty then.
  bool MarksTimeChanges() const override { return true; }

  uint32_t GetScrollOffset() const { return offset_; }
  uint16_t GetMoveTime() const { return moveTime_; }
  uint8_t GetMoveCount() const { return moveCount_; }
  uint8_t GetDirection() const { return direction_; }

 protected:
  // One scroll step when more than MoveTime milliseconds have passed.
  void Step();
  // The copies of the text picture at the scroll position, clipped to the area.
  void PaintScrollingText(GfxContext* context, const RECT& area, const ElementState& state, int32_t key) const;

  uint32_t offset_ = 0;
  uint32_t stepTime_ = 0;
  uint16_t moveTime_ = 0;
  uint8_t moveCount_ = 0;
  uint8_t direction_ = 0;
  // The project's "nState" minus 1.
  uint8_t lastState_ = 0xFF;
  uint32_t invalid_ = 0;
};

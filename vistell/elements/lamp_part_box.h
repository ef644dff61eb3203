// Lamps: one of their states by a value the panel reports. They send nothing to
// the panel. The first kind derives the state from the value by the item's size
// code and shows a "?" box for a value beyond its last state; the second reads
// one word; the third inverts the screen under it while its state is not 0.
#pragma once

#include <cstdint>

#include "vistell/core/element.h"
#include "vistell/gfx/gfx_context.h"


class CLampPart1Box : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;

  int16_t GetHighestState() const { return highestState_; }
  // The "?" box shows instead of a state.
  bool ShowsUnknown() const;

 protected:
  int16_t highestState_ = 0;
  int16_t shownValue_ = -1;
};

class CLampPart2Box : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
};

class CLampPart3Box : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  // Draws into the screen's context: the inversion needs what lies under it.
  void Draw(GfxContext* context) override;
  void Paint(GfxContext*) override {}


 private:
  uint8_t cutDraw_ = 0;
  int32_t lastDrawnState_ = 0;
  GfxContextHandle snapshot_;
};

// The face of a lamp's state in an element-sized context (no "?" box).
void PaintLampFace(GfxContext* ctx, const CElement& lamp, int w, int h);

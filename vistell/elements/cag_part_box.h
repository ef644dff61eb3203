// Process graphics in shaded metal greys: the tank (CCAGPart1Box) and the level
// pipe (CCAGPipe2) show a value as a fill level; the cross, tee and elbow
// fittings (CCAGPipe3 to CCAGPipe5) show no data; the flow pipes (CCAGPipe6
// across, CCAGPipe7 upright) run arrows while the panel reports a flow.
#pragma once

#include <cstdint>

#include "vistell/elements/range_value_box.h"

class CCAGPart1Box : public CRangeValueBox {
 public:
  void Paint(GfxContext* context) override;

 protected:
  bool KeepsRawStyle() const override { return true; }
};

class CCAGPipe2 : public CRangeValueBox {
 public:
  void Paint(GfxContext* context) override;

 protected:
  bool KeepsRawStyle() const override { return true; }
};

// The fittings: the high byte of "Style" sets the pipe width D = 13 k, the
// low byte the orientation of the tee and the elbow.
class CCAGFitting : public CElement {
 public:
  // Drawn from the project alone.
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int PipeWidth() const { return 13 * (frameStyle_ >> 8); }
  int Orientation() const { return frameStyle_ & 0xFF; }
};

class CCAGPipe3 : public CCAGFitting {
 public:
  void Paint(GfxContext* context) override;
};

class CCAGPipe4 : public CCAGFitting {
 public:
  void Paint(GfxContext* context) override;
};

class CCAGPipe5 : public CCAGFitting {
 public:
  void Paint(GfxContext* context) override;
};

// Flow pipes: the flow state (0 still, 1 and 2 the directions) is the current
// state number; phase and blink bit step per twinkle period.
class CCAGFlowPipe : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;

  uint8_t GetPhase() const { return phase_; }
  uint8_t GetBlink() const { return blink_; }
  int32_t GetFlowState() const { return stateIndex_; }

 protected:
  // The size the phase runs over twice: height across, width upright.
  virtual int PhaseSpan() const = 0;
  // Pen and font of the arrows; false when no arrows are drawn.
  bool StartArrows(GfxContext* ctx, int* font) const;

  uint8_t phase_ = 0;
  uint8_t blink_ = 0;
  uint32_t stepTime_ = 0;
};

class CCAGPipe6 : public CCAGFlowPipe {
 public:
  void Paint(GfxContext* context) override;

 protected:
  int PhaseSpan() const override { return drawingHeight_; }
};

class CCAGPipe7 : public CCAGFlowPipe {
 public:
  void Paint(GfxContext* context) override;

 protected:
  int PhaseSpan() const override { return drawingWidth_; }
};

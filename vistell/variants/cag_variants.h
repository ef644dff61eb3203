// Tanks and pipes of the B and CE series: the picture of the current state
// instead of a vector drawing, and for the tank and the level pipe the level
// as a bar in a chart rectangle of their own. Data, keys and the flow phase
// stay the base classes'.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/elements/cag_part_box.h"

// The chart rectangle of the level looks ("ChartX", "ChartY", "ChartW",
// "ChartH"); without them an empty chart at the origin, and no level.
struct LevelChart {
  // True when the key was one of the four.
  bool Parse(ProjectCursor& cursor, const char* key, const char* value);
  RECT rect{0, 0, -1, -1};
};

class CCAGPart1Box_B : public CCAGPart1Box {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  virtual void PaintLevelBar(GfxContext* context, int x, int y);

 protected:
  LevelChart chart_;
};

class CCAGPart1Box_CE : public CCAGPart1Box_B {
 public:
  void PaintLevelBar(GfxContext* context, int x, int y) override;
};

class CCAGPipe2_B : public CCAGPipe2 {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  virtual void PaintLevelBar(GfxContext* context, int x, int y);

 protected:
  LevelChart chart_;
};

class CCAGPipe2_CE : public CCAGPipe2_B {
 public:
  void PaintLevelBar(GfxContext* context, int x, int y) override;
};

class CCAGPipe3_B : public CCAGPipe3 {
 public:
  void Paint(GfxContext* context) override;
};

class CCAGPipe4_B : public CCAGPipe4 {
 public:
  void Paint(GfxContext* context) override;
};

class CCAGPipe5_B : public CCAGPipe5 {
 public:
  void Paint(GfxContext* context) override;
};

class CCAGPipe6_B : public CCAGPipe6 {
 public:
  void Paint(GfxContext* context) override;
};

class CCAGPipe7_B : public CCAGPipe7 {
 public:
  void Paint(GfxContext* context) override;
};

// The static shapes of a screen: a line with optional arrow heads or end
// dots, a rectangle with round corners and the state's picture, an ellipse,
// a polygon of points stored in the project and a quarter ellipse. They read
// nothing from the panel; the Style key is kept as a raw word: the low byte
// is the line width minus 1, bit 15 draws the outline only, further bits
// choose an orientation.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/element.h"

// What the shapes share: the raw Style word and the pen width it gives.
class CGraphShapeBox : public CElement {
 public:
  // Drawn from the project alone.
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int LineWidth() const { return (frameStyle_ & 0xFF) + 1; }
  bool OutlineOnly() const { return (frameStyle_ & 0x8000) != 0; }
};

class CGraphPart1Box : public CGraphShapeBox {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  uint8_t GetLineStyle() const { return lineStyle_; }

 private:
  uint8_t lineStyle_ = 0;
};

class CGraphPart2Box : public CGraphShapeBox {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  int32_t GetCornerRadius() const { return radius_; }

 private:
  int32_t radius_ = 0;
};

class CGraphPart3Box : public CGraphShapeBox {
 public:
  void Paint(GfxContext* context) override;
};

class CGraphPart4Box : public CGraphShapeBox {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  const std::vector<int32_t>& GetXs() const { return xs_; }
  const std::vector<int32_t>& GetYs() const { return ys_; }

 private:
  std::vector<int32_t> xs_, ys_;
};

class CGraphPart5Box : public CGraphShapeBox {
 public:
  void Paint(GfxContext* context) override;
};

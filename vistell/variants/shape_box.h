// The static drawings of a screen (Type 20): a polygon, an ellipse sector, an
// ellipse arc with the area under its chord, a ring and an ellipse with two
// arc-bounded cut-outs. They read nothing from the panel and draw with the
// colours of the last state the project gave them.
//
// "Style" is a number of their own: the low byte plus 1 is the pen width
// (kept in 8 bits, so 255 gives 0) and bit 15 draws the outline only.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/element.h"

// The x, y points of a "PointNum" key, read from the project stream behind
// the key: n records of two little-endian 16-bit numbers, then two bytes.
class ShapePoints {
 public:
  // Reads the block at the cursor and moves past it. A negative count or a
  // block longer than what remains leaves no points and marks the cursor
  // truncated, so the loader stops instead of reading bytes as text.
  void Read(ProjectCursor& cursor, const char* countText);
  int Count() const { return static_cast<int>(xs_.size()); }
  const std::vector<int32_t>& Xs() const { return xs_; }
  const std::vector<int32_t>& Ys() const { return ys_; }

 private:
  std::vector<int32_t> xs_, ys_;
};

class CShapeBox : public CElement {
 public:
  void Refresh() override {}
  int PenWidth() const { return ((frameStyle_ & 0xFF) + 1) & 0xFF; }
  bool OutlineOnly() const { return (frameStyle_ & 0x8000) != 0; }

 protected:
  // Fill colour by the style, pen colour and width; transparent colour the key.
  void SetShapePen(GfxContext* ctx, const ElementState& state, int penWidth) const;
  // lw = low byte + 1 before it is kept in 8 bits, for the shrinking.
  int LineWidth() const { return (frameStyle_ & 0xFF) + 1; }
};

class CShapePart1Box : public CShapeBox {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override { PaintPolygon(context, 0, 0); }
  void PaintPolygon(GfxContext* context, int dx, int dy);
  const ShapePoints& Points() const { return points_; }

 private:
  ShapePoints points_;
};

// The sector (CShapePart4Box) and the arc (CShapePart5Box) between two angles.
class CShapeAngleBox : public CShapeBox {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  int32_t StartAngle() const { return startAngle_; }
  int32_t EndAngle() const { return endAngle_; }

 protected:
  virtual bool IsSector() const = 0;

 private:
  int32_t startAngle_ = 0;
  int32_t endAngle_ = 0;
};

class CShapePart4Box : public CShapeAngleBox {
 protected:
  bool IsSector() const override { return true; }
};

class CShapePart5Box : public CShapeAngleBox {
 protected:
  bool IsSector() const override { return false; }
};

class CShapePart9Box : public CShapeBox {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;

 protected:
  // The outer ellipse of the ring and the cut ellipse, the context cleared
  // to the transparent key first; fill and transparent colour the key after.
  void PaintOuterEllipse(GfxContext* ctx, const ElementState& state);
  // Inner radii, negative ones as 0 and never larger than a panel.
  int InnerX() const;
  int InnerY() const;

  int32_t innerX_ = 0;
  int32_t innerY_ = 0;
};

class CShapePart10Box : public CShapePart9Box {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  const ShapePoints& Points() const { return points_; }

 private:
  ShapePoints points_;
};

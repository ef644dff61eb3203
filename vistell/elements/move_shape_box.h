// Shapes whose geometry, colour and inverted look follow panel values: a
// line with optional arrow heads or end dots (CMovePart3Box), a rectangle
// with optional round corners (CMovePart4Box) and an ellipse
// (CMovePart5Box). "Vary" names the values read, from up to six words.
#pragma once

#include <cstdint>
#include <optional>

#include "vistell/core/element.h"
#include "vistell/gfx/gfx_context.h"

class CMoveShapeBox : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;

  uint8_t GetVary() const { return vary_; }
  // The pen width: the low byte of Style plus 1.
  int PenWidth() const { return (frameStyle_ & 0xFF) + 1; }
  bool OutlineOnly() const { return (frameStyle_ & 0x8000) != 0; }
  // A surface wider than the box by the pen, turned about the box's centre.
  RECT DrawnExtent() const override;

 protected:
  // The words the set Vary bits take, in order, converted by the data
  // kind; false when the item is not registered (or Vary is 0).
  bool ReadWords(int32_t words[6]);
  void SetBox(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetColour(uint32_t colour);
  void SetTwinkle(uint32_t twinkle);
  uint32_t ForeColour() const;
  uint32_t FontColour() const;
  // The surface's picture drawn at x, y of the screen, turned by nAngle
  // about the centre when nAngle is not 0.
  void DrawSurface(GfxContext* screen, GfxContext* surface, int x, int y, int cx, int cy) const;
  // The scratch surface of w x h to be drawn at x, y of the screen.
  GfxScratchContext MakeSurface(const GfxContext* screen, int w, int h, int x, int y) const;

  uint8_t vary_ = 0;
};

class CMovePart3Box : public CMoveShapeBox {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Draw(GfxContext* context) override;
  void Paint(GfxContext* context) override;

  int Margin() const { return lineStyle_ != 0 ? 2 * PenWidth() : PenWidth() / 2; }
  uint8_t GetLineStyle() const { return lineStyle_; }

 private:
  struct Points {
    int32_t x1, y1, x2, y2;
    bool operator==(const Points&) const = default;
  };
  std::optional<Points> points_;
  uint8_t lineStyle_ = 0;
};

class CMovePart4Box : public CMoveShapeBox {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Draw(GfxContext* context) override;
  void Paint(GfxContext* context) override;

 private:
  int32_t roundRadius_ = 0;
};

class CMovePart5Box : public CMoveShapeBox {
 public:
  void Refresh() override;
  void Draw(GfxContext* context) override;
  void Paint(GfxContext*) override {}
};

// Two more static elements: a text label that shows its state's text
// picture and, with "Vary", takes its place and size from four panel words
// (X, Y, width, height); and a table grid of columns and rows whose sizes the
// project stores in tenths of a pixel, with optional head column and row,
// interlaced colours and separate colours for the inner and bounding lines.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/element.h"

class CGraphPart6Box : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  // Places the label by the four words X, Y, width and height as the panel
  // sends them, read in the element's format.
  void ApplyPlaceWords(const uint16_t words[4]);
};

class CGraphPart8Box : public CElement {
 public:
  // Drawn from the project alone.
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;

  // Column (row) boundaries from the grid's left (top) edge: the running sum of
  // the tenths, rounded half up, less 1, at least 0.
  static std::vector<int> Boundaries(const std::vector<uint16_t>& sizes);
  const std::vector<uint16_t>& GetColumnWidths() const { return columns_; }
  const std::vector<uint16_t>& GetRowHeights() const { return rows_; }

 private:
  std::vector<uint16_t> columns_, rows_;
  uint32_t boundLineColour_ = 0, hLineColour_ = 0, vLineColour_ = 0;
  uint8_t colHead_ = 0, rowHead_ = 0;
  uint32_t colHeadColour_ = 0, rowHeadColour_ = 0;
  uint8_t interlaceCol_ = 0, interlaceRow_ = 0, interlaceColExt_ = 0, interlaceRowExt_ = 0;
  uint32_t colInterlaceColour_ = 0, rowInterlaceColour_ = 0;
};

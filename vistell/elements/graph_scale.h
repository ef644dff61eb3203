// A value scale: a base line, MainScale main ticks at equal distances,
// SubScale shorter ticks between two main ticks and, when asked, the value
// of every main tick, in one of four orientations (Style's low byte: 0 and 2
// vertical with the labels right or left, 1 and 3 horizontal with the
// labels below or above). The history trend docks one beside its curves and
// sets its range and looks directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vistell/core/element.h"

struct ScaleLabel {
  std::string text;
  RECT box{};
  bool operator==(const ScaleLabel&) const = default;
};

struct ScaleLayout {
  // Base line from (x1, y1) to (x2, y2).
  RECT baseLine{};
  // Main ticks cross the band; sub ticks start at the base line.
  std::vector<RECT> mainTicks;
  std::vector<RECT> subTicks;
  std::vector<ScaleLabel> labels;
};

class CGraphPart7Box : public CElement {
 public:
  // Drawn from the project alone.
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;

  // Where the lines and labels of the scale go for the element's size and
  // its state's font; empty for an orientation above 3.
  ScaleLayout Layout() const;
  // The text of one label value.
  std::string LabelText(double value, bool horizontal) const;

  // What the history trend sets before it draws its docked scale.
  void SetRange(double minimum, double maximum) { minimum_ = minimum, maximum_ = maximum; }
  void SetDivisions(uint8_t main, uint8_t sub) { mainScale_ = main, subScale_ = sub; }
  void SetDigits(uint8_t intNum, uint8_t dotNum) { intNum_ = intNum, dotNum_ = dotNum; }
  void SetReadFormat(uint8_t format) { readFormat_ = format; }
  void SetStyleWord(uint16_t style) { frameStyle_ = style; }
  void SetScaleStyle(uint8_t flags) { scaleStyle_ = flags; }
  // The scale's rectangle in the coordinates of the surface it is drawn
  // into; its width and height follow from it.
  void Place(const RECT& box);
  // Line colour, label font and label colour of the current state.
  void SetLooks(uint32_t lineColour, int32_t font, uint32_t fontColour);

 private:
  int LabelFont() const;

  double minimum_ = 0.0;
  double maximum_ = 100.0;
  uint8_t mainScale_ = 5;
  uint8_t subScale_ = 1;
  uint8_t intNum_ = 5;
  uint8_t dotNum_ = 0;
  uint8_t scaleStyle_ = 2;
};

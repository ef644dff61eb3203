// The slider (Type 16): a panel value as the place of a button on a bar. A
// drag moves nothing here: the touches go to the panel as pen events, the
// panel writes the new value, and the next poll moves the button.
#pragma once

#include <cstdint>
#include <memory>

#include "vistell/core/element.h"
#include "vistell/gfx/text_box.h"

class CSliderBar : public CElement {
 public:
  // A slider that goes while it holds the pen leaves no capture behind.
  ~CSliderBar() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  void Paint(GfxContext* context) override { PaintSlider(context, 0, 0); }

  void PaintSlider(GfxContext* context, int x, int y);
  static void PaintDefaultButton(GfxContext* context, RECT r);
  // The button's centre along the bar, in element pixels.
  int ButtonCentre() const;

  uint32_t GetValue() const { return value_; }
  int32_t GetRange() const { return range_; }
  bool IsDragging() const { return dragging_ != 0; }
  const GfxPictureRef* ButtonPicture() const { return button_.get(); }

 private:
  void SendPen(uint32_t event, int x, int y) const;

  std::unique_ptr<GfxPictureRef> button_;
  uint16_t buttonLength_ = 0;
  uint16_t barLength_ = 0;
  uint32_t minimum_ = 0;
  uint32_t maximum_ = 0;
  int32_t range_ = 1;
  uint32_t value_ = 0;
  uint8_t vertical_ = 0;
  uint8_t fromFarEnd_ = 0;
  uint32_t dragging_ = 0;
};

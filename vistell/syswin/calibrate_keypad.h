// The panel's touch calibration: three targets one after the other. The PC
// has no raw touch coordinates to give, so a touch anywhere goes to the
// panel as a pen down at a negative point that names the current step.
#pragma once

#include <cstdint>

#include "vistell/core/panel_read.h"
#include "vistell/gfx/gfx_types.h"
#include "vistell/syswin/hmi_window.h"

class CCalibrateKeypad : public CHmiWindow {
 public:
  CCalibrateKeypad(const RECT& rect, CHmiView* parent);
  ~CCalibrateKeypad() override;
  void Refresh() override;
  void PaintClient(GfxContext* context) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenMove(uint32_t, int, int) override {}

  uint32_t GetStep() const { return step_; }
  // Top-left of the target for steps 1 to 3; false for any other step.
  static bool TargetOrigin(uint32_t step, POINT* out);

 private:
  uint32_t step_ = 0;
  // The step read last (in its value), which the target shown dates by.
  PanelRead<PanelReadAnswer> stepRead_{Reads()};
};

// The 32 x 32 target, 8 bits a pixel in 256-colour values.
constexpr int kCalibrationTargetSize = 32;
const GfxPicture* CalibrationTargetPicture();

#include "vistell/syswin/calibrate_keypad.h"

#include <array>
#include <cstdlib>

#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/text_box.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/syswin/window_controls.h"

namespace {

constexpr uint8_t kTargetBack = 0xFF;   // white
constexpr uint8_t kTargetRing = 0xE0;   // red
constexpr uint8_t kTargetInk = 0x00;    // black
constexpr int kTargetBytes = 12 + kCalibrationTargetSize * kCalibrationTargetSize;

std::array<uint8_t, kTargetBytes> MakeTarget() {
  std::array<uint8_t, kTargetBytes> p{};
  const int n = kCalibrationTargetSize;
  p[1] = static_cast<uint8_t>(n);
  p[3] = static_cast<uint8_t>(n);
  p[4] = 8;
  uint8_t* rows = p.data() + 12;
  const int c = n / 2;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
      uint8_t v = kTargetBack;
      if (d2 >= 9 * 9 && d2 <= 12 * 12) v = kTargetRing;
      if ((dx == 0 && std::abs(dy) <= 3) || (dy == 0 && std::abs(dx) <= 3)) v = kTargetInk;
      if (x == 0 || x == n - 1 || y == n - 1) v = kTargetInk;
      rows[y * n + x] = v;
    }
  }
  return p;
}

}  // namespace

const GfxPicture* CalibrationTargetPicture() {
  static const std::array<uint8_t, kTargetBytes> target = MakeTarget();
  return reinterpret_cast<const GfxPicture*>(target.data());
}

CCalibrateKeypad::CCalibrateKeypad(const RECT& rect, CHmiView* parent) : CHmiWindow(rect, parent) {
  SetTypeName("CCalibrateKeypad");
  titleHeight_ = 0;
  SetStyle(GetStyle() & ~kViewStyleTitleBar);
}

CCalibrateKeypad::~CCalibrateKeypad() = default;

// The read answers 0 whether it succeeded or not and writes the step only
// when the panel answered, so the step handed in is the one kept on failure.
void CCalibrateKeypad::Refresh() {
  // Asked away from the view lock; a later refresh takes the answer and
  // asks again at once, so the step is still read once a refresh.
  if (stepRead_.Asking()) {
    const std::optional<PanelReadAnswer> answer = stepRead_.Take();
    if (!answer) return;
    step_ = answer->value;
    stepRead_.Answered(answer->fromPanel);
  }
  stepRead_.Ask([step = step_](PanelReadAnswer& answer) {
    answer.value = step;
    ReadCalibrationStep(&answer.value);
    answer.fromPanel = PanelAnsweredLast();
  });
}

bool CCalibrateKeypad::TargetOrigin(uint32_t step, POINT* out) {
  const int w = g_PanelWidth, h = g_PanelHeight, s = kCalibrationTargetSize;
  switch (step) {
    case 1: *out = {0, 0}; return true;
    case 2: *out = {w - s, h - s}; return true;
    case 3: *out = {w / 2 - s / 2, h / 2 - s / 2}; return true;
    default: return false;
  }
}

void CCalibrateKeypad::PaintClient(GfxContext* context) {
  GfxClearContext(context, g_GfxLightColour);
  POINT target{};
  if (!TargetOrigin(step_, &target)) return;
  const int w = g_PanelWidth, h = g_PanelHeight;
  GfxDrawTextBox(context, 0, 0, w / 2, h / 4, 2, g_GfxBrightRedColour, step_ == 3 ? 0x11 : 0x21, 0, 0,
                 "<<Press the center of the target>>", 0, 0);
  GfxDrawPicture(context, target.x, target.y, CalibrationTargetPicture());
}

// A step outside the three targets names no point the panel expects: such a
// touch is dropped rather than sent as a point the panel might take.
void CCalibrateKeypad::ClientPenDown(uint32_t, int, int) {
  if (step_ < 1 || step_ > 3) return;
  const int32_t point = -static_cast<int32_t>(step_);
  SendTouchEvent(kTouchPenDown, g_CurrentScreenId.load(), point, point);
}

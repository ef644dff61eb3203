// The panel's display and audio setting windows. The operator drags the
// sliders; the mirror forwards its touches as raw pen events (down, moves
// while held, up) and draws the knobs where the panel's reported values put
// them. Nothing on the PC reacts to a touch.
#pragma once

#include <cstdint>

#include "vistell/core/driver_facade.h"
#include "vistell/syswin/keypad_window.h"

// What the three windows share: the pen-held flag and the raw pen events.
// A move or a pen up without a preceding pen down in the client area sends
// nothing: the panel would otherwise see a drag that never started.
class CSliderSettingsWin : public CKeypadWin {
 public:
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;
  void ClientPenMove(uint32_t wparam, int x, int y) override;
  // PC keys do nothing: the panel's windows have no key input.
  void KeyDown(uint32_t, uint32_t) override {}
  int IsPenHeld() const { return penHeld_; }

 protected:
  CSliderSettingsWin(const RECT& rect, CHmiView* parent, const char* typeName, const char* title);
  void SendClientPoint(uint32_t event, int x, int y);
  // The settings the panel's window shows, read with `read` every period:
  // a read the panel does not answer leaves them as they were.
  void PollSettings(KeypadReadClock& clock, uint32_t periodMs, int (*read)(uint8_t*), uint8_t* settings, size_t size);

  int penHeld_ = 0;
};

// The A and B look: contrast, brightness and a third slider drawn with the
// library's shapes, and "Set for default Contrast" below 65536 colours.
class CLcdParamWin : public CSliderSettingsWin {
 public:
  CLcdParamWin(const RECT& rect, CHmiView* parent);
  ~CLcdParamWin() override;
  void Refresh() override;
  void PaintClient(GfxContext* context) override;

  uint8_t GetContrast() const { return settings_[0]; }
  uint8_t GetBrightness() const { return settings_[1]; }
  CButtonCtrl* GetDefaultButton() const { return GetKey(0); }

  // The geometry of the rows and sliders, in client coordinates.
  struct Layout {
    int rows, ux, uy, iw, rh;
    int kw, travel, xs;
    int RowTop(int i) const { return i * rh + (i + 1) * uy; }
    // Knob centre for a value in percent.
    int KnobCentre(int percent) const { return xs + (travel - kw) * percent / 100; }
  };
  Layout GetLayout() const;

 private:
  uint8_t settings_[2] = {50, 50};
};

// Picture-drawn CE sliders.
struct CeSlider {
  int x1, y1, x2, y2;
  int percent;
  int knobHalfWidth;
};
// Knob centre of the CE slider rule: the box moved 3 pixels right, the value
// placed along it and kept on the track.
int CeSliderKnobCentre(const CeSlider& slider);

// The CE display window: one brightness slider.
class CLcdParamWinCE : public CSliderSettingsWin {
 public:
  CLcdParamWinCE(const RECT& rect, CHmiView* parent);
  void Refresh() override;
  void PaintClient(GfxContext* context) override;
  uint8_t GetBrightness() const { return settings_[1]; }
  CeSlider BrightnessSlider() const;

 private:
  uint8_t settings_[2] = {50, 50};
};

// The CE audio window: volume and buzzer sliders, on two models two indicators.
class CAudioParamWinCE : public CSliderSettingsWin {
 public:
  CAudioParamWinCE(const RECT& rect, CHmiView* parent);
  void Refresh() override;
  void PaintClient(GfxContext* context) override;
  const uint8_t* GetSettings() const { return settings_; }
  // Slider 0 volume, 1 buzzer; false when the model draws no rows.
  bool Slider(int row, CeSlider* out) const;

 private:
  uint8_t settings_[4] = {50, 50, 1, 1};
};

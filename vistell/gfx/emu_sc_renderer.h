// The renderer of 16-colour panels: 4 bits a pixel, indices into a 16-level
// blue palette (0 the darkest, 15 white).
#pragma once

#include "vistell/gfx/emu_renderer.h"

class CEmuSCRenderer : public CEmuRenderer {
 public:
  CEmuSCRenderer(GfxDeviceContext* windowDc, GfxDeviceContext* backDc);

  void DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) override;
  COLORREF ToRgb(GfxColour colour) const override;
  std::int64_t BufferSize(int x1, int y1, int x2, int y2) const override;
  GfxColour FromRgb(COLORREF rgb) const override;
  void CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) override;

 private:
  COLORREF palette_[16];
};

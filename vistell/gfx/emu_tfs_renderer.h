// The renderer of 256-colour panels: one byte a pixel, bits 7-5 the red
// level, 4-2 the green level, 1-0 the blue level.
#pragma once

#include "vistell/gfx/emu_renderer.h"

class CEmuTFSRenderer : public CEmuRenderer {
 public:
  CEmuTFSRenderer(GfxDeviceContext* windowDc, GfxDeviceContext* backDc);

  void DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) override;
  COLORREF ToRgb(GfxColour colour) const override;
  std::int64_t BufferSize(int x1, int y1, int x2, int y2) const override;
  GfxColour FromRgb(COLORREF rgb) const override;
  void CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) override;

 private:
  std::uint8_t red_[8];
  std::uint8_t green_[8];
  std::uint8_t blue_[4];
  std::uint8_t reverseRed_[256];
  std::uint8_t reverseGreen_[256];
  std::uint8_t reverseBlue_[256];
};

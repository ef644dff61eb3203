// The renderer of 65536-colour panels: RGB565 pixels.
#pragma once

#include "vistell/gfx/emu_renderer.h"

class CEmu16BitsRenderer : public CEmuRenderer {
 public:
  using CEmuRenderer::CEmuRenderer;
  ~CEmu16BitsRenderer() override = default;

  void DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) override;
  COLORREF ToRgb(GfxColour colour) const override;
  // Both corners belong to the rectangle: (0, 0) to (9, 4) is 50 pixels, 100 bytes.
  std::int64_t BufferSize(int x1, int y1, int x2, int y2) const override;
  GfxColour FromRgb(COLORREF rgb) const override;
  // out must hold BufferSize bytes for the same corners.
  void CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) override;
};

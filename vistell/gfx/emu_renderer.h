// The base of the colour-mode renderers: the drawing operations on the back
// buffer that do not depend on the panel's pixel format, the conversion of a
// panel picture into a 24-bit bottom-up DIB, and the presentation of the back
// buffer in the window with offset, zoom and rotation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mutex.h"
#include "platform/win_types.h"
#include "vistell/gfx/gfx_device.h"
#include "vistell/gfx/gfx_types.h"

// Where Present puts the panel picture: the world transform (x' = x c - y s +
// dx, y' = x s + y c + dy) and the destination rectangle before it.
struct GfxPresentTransform {
  float cosine = 1.0f;
  float sine = 0.0f;
  int eDx = 0;
  int eDy = 0;
  int destX = 0;  // viewport x times zoom x, truncated
  int destY = 0;
  int width = 0;  // screen width times zoom x, truncated
  int height = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
};

class CEmuRenderer {
 public:
  CEmuRenderer(GfxDeviceContext* windowDc, GfxDeviceContext* backDc);
  virtual ~CEmuRenderer() = default;

  virtual void DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) = 0;
  virtual COLORREF ToRgb(GfxColour colour) const = 0;
  virtual std::int64_t BufferSize(int x1, int y1, int x2, int y2) const = 0;
  virtual GfxColour FromRgb(COLORREF rgb) const = 0;
  virtual void CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) = 0;
  // Both buffers are arrays of 16-bit units whose first unit is the row
  // length in units; unit (x, y) is x + y * row length.
  virtual void BlitRop(std::uint16_t* dst, int dx, int dy, int w, int h, const std::uint16_t* src, int sx, int sy,
                       int op);

  void SetViewport(int x, int y, int width, int height);
  void SetRotation(int degrees);
  // A value below 0 becomes 1.0; 0 stays 0.
  void SetZoom(float zoomX, float zoomY);
  void GetZoom(float* zoomX, float* zoomY) const;

  // The transform the next Present uses.
  GfxPresentTransform ComputePresentTransform() const;
  // The back buffer to the window, turned and zoomed. With a clip (right
  // and bottom outside) a quarter turn writes only the window pixels inside
  // it, each as the whole presentation would; other angles write them all.
  void Present(const RECT* windowClip = nullptr);

  void SetPixel(int x, int y, GfxColour colour);
  void FillRect(int x1, int y1, int x2, int y2, GfxColour colour);
  void FillGradient(int x1, int y1, int x2, int y2, GfxColour colour1, GfxColour colour2, int direction);
  void DrawHLine(int x1, int x2, int y, GfxColour colour, int penStyle);
  void DrawVLine(int x, int y1, int y2, GfxColour colour);
  POINT SetOrigin(int x, int y);

  // Bytes of the DIB that PictureToDib fills for a w x h picture.
  static std::int64_t DibBytes(int w, int h);
  // Fills a packed 24-bit bottom-up DIB (40-byte header, then rows) from a
  // picture; 1, or 0 when either pointer is null.
  int PictureToDib(const GfxPicture* picture, std::uint8_t* dib) const;

 protected:
  // The drawing shared by the three renderers: keyed picks the transparent
  // copy with ToRgb(key) as the see-through colour.
  void DrawImageCommon(int x, int y, int w, int h, const GfxPicture* picture, bool keyed, GfxColour key);
  // Reads the back-buffer rectangle as colours, row by row from the top;
  // false when nothing can be captured (empty rectangle, 8-bit display).
  bool CaptureColours(int x1, int y1, int x2, int y2, std::vector<COLORREF>* out) const;

  GfxDeviceContext* windowDc_;
  GfxDeviceContext* backDc_;

 private:
  mutable platform::Mutex viewMutex_;  // the menu commands change the view while Present runs
  int viewportX_ GUARDED_BY(viewMutex_) = 0;
  int viewportY_ GUARDED_BY(viewMutex_) = 0;
  int screenWidth_ GUARDED_BY(viewMutex_) = 1024;
  int screenHeight_ GUARDED_BY(viewMutex_) = 768;
  float zoomX_ GUARDED_BY(viewMutex_) = 1.0f;
  float zoomY_ GUARDED_BY(viewMutex_) = 1.0f;
  int rotation_ GUARDED_BY(viewMutex_) = 0;
  std::vector<std::uint32_t> columns_;  // the back buffer by columns, for quarter turns
};

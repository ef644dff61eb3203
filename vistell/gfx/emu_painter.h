// The emulated panel's display device: owns the window's device context, the
// 1024 x 768 back buffer the panel screen is drawn into, and one renderer per
// colour mode; passes every screen primitive and the presentation to the
// renderer of the panel's colour count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "platform/win_types.h"
#include "vistell/gfx/gfx_device.h"
#include "vistell/gfx/gfx_types.h"

class CEmuRenderer;
class CEmu16BitsRenderer;
class CEmuSCRenderer;
class CEmuTFSRenderer;
struct GfxContext;

class CEmuPainter {
 public:
  CEmuPainter();
  virtual ~CEmuPainter();
  CEmuPainter(const CEmuPainter&) = delete;
  CEmuPainter& operator=(const CEmuPainter&) = delete;

  // Makes the window's device context (the window's client area, of the
  // given size and display depth), the back buffer and the three renderers;
  // the 65536-colour renderer becomes current.
  void Create(int windowWidth, int windowHeight, int displayBits = 32);

  // 16, 256 and 65536 select their renderer; any other count keeps the
  // current one. Then loads the system colours and stores the count.
  void SetColourMode(int colourCount);
  int GetColourMode() const { return colourCount_; }
  static void LoadSystemColours(int colourCount);
  // True for the colour counts that have a renderer.
  static bool HasRendererFor(int colourCount);

  std::int64_t GetBufferSize(int w, int h) const;

  void SetViewport(int x, int y, int width, int height);
  void SetRotation(int degrees);
  void SetZoom(float zoomX, float zoomY);
  void Present();
  // Presents only what shows the back-buffer rectangles `changed` (right and
  // bottom outside) and gives the window rectangles it wrote in `written`;
  // the window elsewhere keeps what the last presentation left there.
  void Present(const std::vector<RECT>& changed, std::vector<RECT>* written);

  void DrawImage(int x, int y, int width, int height, const GfxPicture* picture);
  void DrawImageKeyed(int x, int y, int width, int height, const GfxPicture* picture, GfxColour key);
  void FillRect(int x1, int y1, int x2, int y2, GfxColour colour);
  void FillGradient(int x1, int y1, int x2, int y2, GfxColour colour1, GfxColour colour2, int direction);
  void DrawHLine(int x1, int x2, int y, GfxColour colour, int penStyle);
  void DrawVLine(int x, int y1, int y2, GfxColour colour);
  void SetPixel(int x, int y, GfxColour colour);
  void CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out);
  POINT SetOrigin(int x, int y);
  void BlitRop(std::uint16_t* dst, int dx, int dy, int w, int h, const std::uint16_t* src, int sx, int sy, int op);

  GfxDeviceContext* GetBackBufferDC() { return backDc_.get(); }
  GfxDeviceContext* GetWindowDC() { return windowDc_.get(); }

  // Present writes the window's pixels on the Drawing thread and the
  // user-interface thread shows them: these two take the same lock.
  void ResizeWindow(int width, int height);
  // The unrotated, unzoomed frame the web picture, recording and printing
  // show, cut to the back buffer. The caller holds the view lock, under which
  // the Drawing thread renders into the back buffer.
  void CopyFrame(std::vector<std::uint32_t>* pixels, int* width, int* height, int panelWidth, int panelHeight);
  void CopyWindow(std::vector<std::uint32_t>* pixels, int* width, int* height);
  // The pixels of an off-screen context that holds all of itself, as the
  // back buffer would show them drawn there (0xFFRRGGBB, top row first): a
  // picture the library drew once, to be shown later without it. False,
  // with pixels empty, for the screen context, a context that holds part of
  // itself, or a colour mode without a renderer.
  bool ContextPixels(const GfxContext* ctx, std::vector<std::uint32_t>* pixels);
  // Brings `pixels`, a copy of the window of *width x *height, up to date
  // within `rects` (window rectangles, right and bottom outside); with rects
  // null it becomes a copy of the whole window, its size given back. False
  // when nothing was copied: the copy is not of the window's size (the
  // window was resized since, and a whole frame follows).
  bool CopyWindowRects(const std::vector<RECT>* rects, std::vector<std::uint32_t>* pixels, int* width, int* height);
  // The renderer in use (null before Create).
  CEmuRenderer* GetRenderer() { return current_; }

 private:
  // The renderer that may draw: none before Create, and none while the
  // panel's colour count has no renderer of its own (a 4-colour panel is not
  // drawn with another mode's colours).
  CEmuRenderer* Drawing();

  std::unique_ptr<GfxDeviceContext> backDc_;
  std::unique_ptr<GfxDeviceContext> windowDc_ PT_GUARDED_BY(windowMutex_);
  int colourCount_ = 0;
  std::unique_ptr<CEmu16BitsRenderer> renderer16_;
  std::unique_ptr<CEmuSCRenderer> rendererSc_;
  std::unique_ptr<CEmuTFSRenderer> rendererTfs_;
  CEmuRenderer* current_ = nullptr;
  platform::Mutex windowMutex_;
};

/*
 * Presents on one thread while another changes the view, resizes the window and copies it, to
 * exercise the painter's locking. During the run only the size of each copy is checked, since the
 * picture depends on timing; its colour is checked after the thread has been joined.
 */
#include "vistell/gfx/emu_painter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vistell/gfx/emu_renderer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"

namespace {

// The Drawing thread presents while the UI thread zooms, turns, resizes the
// window and copies its pixels.
TEST(EmuPainterThreads, PresentRunsBesideViewChangesAndWindowCopies) {
  ResetGfxGlobals();
  CEmuPainter* p = GfxCreatePainter();
  p->Create(200, 200);
  p->SetColourMode(65536);
  p->SetViewport(0, 0, 64, 48);
  p->FillRect(0, 0, 63, 47, 0xF800);
  std::atomic<bool> stop{false};
  std::thread drawing([&] {
    while (!stop.load()) p->Present();
  });
  std::vector<std::uint32_t> pixels;
  int w = 0, h = 0;
  for (int i = 0; i < 200; ++i) {
    p->SetZoom(static_cast<float>(1 + i % 3), static_cast<float>(1 + i % 3));
    p->SetRotation((i % 4) * 90);
    p->SetViewport(i % 5, 0, 64, 48);
    // The width varies from 200 to 206, so copies meet changing sizes.
    if (i % 10 == 0) p->ResizeWindow(200 + i % 7, 200);
    p->CopyWindow(&pixels, &w, &h);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h);
  }
  stop = true;
  drawing.join();
  p->SetZoom(1.0f, 1.0f);
  p->SetRotation(0);
  p->SetViewport(0, 0, 64, 48);
  p->Present();
  p->CopyWindow(&pixels, &w, &h);
  // Red 31 of 0xF800 widens to 31 * 8 = 0xF8, with opaque alpha on top.
  EXPECT_EQ(pixels[0], 0xFFF80000u);
  ResetGfxGlobals();
}

}  // namespace

#include "vistell/frame/frame_drawer.h"

#include <algorithm>
#include <cstring>

#include "platform/timeout.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/emu_renderer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"

namespace {

constexpr uint64_t kHashStart = 1469598103934665603ull;
constexpr uint64_t kHashStep = 1099511628211ull;

// The panel's inputs and the window's view of the frame (zoom, rotation, viewport).
uint64_t FrameInputs(CEmuPainter& painter) {
  uint64_t sum = PanelInputsHash();
  auto mix = [&sum](uint64_t v) { sum = (sum ^ v) * kHashStep; };
  if (CEmuRenderer* renderer = painter.GetRenderer()) {
    const GfxPresentTransform t = renderer->ComputePresentTransform();
    for (float f : {t.cosine, t.sine}) {
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      mix(bits);
    }
    for (int v : {t.width, t.height, t.eDx, t.eDy, t.destX, t.destY, t.sourceWidth, t.sourceHeight})
      mix(static_cast<uint32_t>(v));
  }
  return sum;
}

}  // namespace

uint64_t PanelInputsHash() {
  uint64_t sum = kHashStart;
  auto mix = [&sum](uint64_t v) { sum = (sum ^ v) * kHashStep; };
  const PanelStatusData& s = PanelStatus;
  mix(s.currentLevel.load()), mix(s.language.load());
  for (const auto& word : s.message) mix(static_cast<uint32_t>(word.load()));
  mix(s.focus1Screen.load()), mix(s.focus1Element.load()), mix(s.focus2Screen.load()), mix(s.focus2Element.load());
  mix(static_cast<uint32_t>(s.windowX.load())), mix(static_cast<uint32_t>(s.windowY.load()));
  mix(s.screenSaver.load()), mix(s.dateTimeWindow.load()), mix(s.lcdWindow.load()), mix(s.calibrationWindow.load());
  mix(s.audioWindow.load()), mix(s.keypadPage.load());
  mix(g_CurrentScreenId.load()), mix(g_CurrentLanguage.load());
  const OverlayChoice overlay = g_SessionLink.Overlay(platform::TimeoutTickCount(), g_SessionLink.NewestPoll());
  mix(static_cast<uint32_t>(overlay.overlay)), mix(static_cast<uint32_t>(overlay.tries)), mix(overlay.endless);
  mix(static_cast<uint32_t>(g_ScreenLocked.load())), mix(g_RemoteLock.load()), mix(g_PanelBusy.load());
  mix(g_SessionLink.Lost()), mix(g_SysWinOpen.load()), mix(g_LoginWindowOpen.load());
  return sum;
}

bool FrameDrawer::DrawIfChanged() {
  bool present = false, whole = false, box = false;
  PictureDate shows;
  {
    platform::ScopedLock hold(session_.ViewLock());
    CDesktop* const desktop = session_.Desktop();
    CEmuPainter* painter = GfxGetPainter();
    if (desktop == nullptr || painter == nullptr) return false;
    // A new screen waits (at most a request's time-out) for the panel to tell which
    // elements it shows, keeping the frame shown; link loss and screen saver draw at once.
    if (desktop->AwaitsVisibility(platform::TimeoutTickCount()) && !g_SessionLink.Lost() &&
        !PanelStatus.screenSaver.load())
      return false;
    shows = frameDate_;
    if (!gate_.RenderDue(FrameInputs(*painter), desktop->HasDirtyElements())) {
      // Nothing a frame is drawn from changed: the frame shown shows what the last refresh took.
      gate_.NoteShows(shows);
      handOver_.NoteShows(shows);
      return false;
    }
    GfxClearClockRead();
    // Only elements changed: redrawn where they were and are, and compared only there.
    const bool elementsOnly = gate_.ElementsOnly() && desktop->RenderChanged(&drawnRects_);
    if (!elementsOnly) {
      desktop->RenderFrame();
      gate_.NoteRenderedBox(desktop->FrameCarriesBox());
    }
    renders_.fetch_add(1, std::memory_order_relaxed);
    if (elementsOnly) elementRenders_.fetch_add(1, std::memory_order_relaxed);
    const GfxDeviceContext* back = painter->GetBackBufferDC();
    const POINT origin = back->Origin();
    const int x0 = std::max(0, static_cast<int>(origin.x)), y0 = std::max(0, static_cast<int>(origin.y));
    const int w = std::min<int>(g_PanelWidth, back->Width() - x0), h = std::min<int>(g_PanelHeight, back->Height() - y0);
    if (elementsOnly) {
      present = gate_.PresentDrawn(GfxClockWasRead(), back->Pixels(), back->Width(), x0, y0, w, h, drawnRects_,
                                   &changedRects_);
    } else {
      present = gate_.PresentDue(GfxClockWasRead(), back->Pixels(), back->Width(), x0, y0, w, h, &changedRects_);
    }
    whole = gate_.FullFrame();
    box = desktop->FrameCarriesBox();
    if (present && whole) {
      painter->Present();
    } else if (present) {
      for (RECT& r : changedRects_) r = RECT{r.left + x0, r.top + y0, r.right + x0, r.bottom + y0};
      painter->Present(changedRects_, &windowRects_);
      // Below zoom 1 a change can fall between the window's pixels.
      present = !windowRects_.empty();
    }
    if (check_.On()) {
      const auto renderWhole = [desktop, painter] {
        desktop->RenderFrame();
        painter->Present();
      };
      // A window found wrong now holds the whole render: it is handed over whole next.
      if (check_.Check(*painter, renderWhole)) gate_.NoteViewChange();
    }
    gate_.NoteShows(shows);
  }
  if (present) {
    handOver_.Give(whole, windowRects_, box, shows);
    handedOver_();
  } else {
    handOver_.NoteShows(shows);
  }
  return true;
}

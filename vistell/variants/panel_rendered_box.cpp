#include "vistell/variants/panel_rendered_box.h"

#include <utility>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/screen.h"
#include "vistell/elements/move_picture_box.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr uint32_t kPassPauseMs = 500;
constexpr uint32_t kStripRows = 3;

void SendPanelPen(const CElement& element, uint32_t event, int x, int y) {
  CScreen* screen = element.GetScreen();
  POINT point{x, y};
  WindowClientToPanelPoint(screen ? screen->GetOwner() : nullptr, point);
  SendTouchEvent(event, screen ? screen->GetId() : 0, point.x, point.y);
}

}  // namespace

void PanelRenderedPicture::Start() {
  if (strips_) {
    pass_.StartVisit();
  } else {
    // Nothing of the panel's shows until its picture comes.
    read_.ShowsNoAnswer();
  }
  surface_ = {};
  shown_ = {};
  passWhole_ = true;
  rowIndex_ = 0;
  lastFetch_ = GfxRequestTickCount();
  fastPass_ = true;
}

void PanelRenderedPicture::TakeAnswer(const std::vector<uint8_t>& reply, uint32_t row, uint32_t rows, uint32_t sentAt,
                                      int32_t width, int32_t height) {
  GfxContextHandle& pixels = surface_.pixels;
  if (!pixels) {
    pixels = GfxMakeContext(width, height);
    surface_.rows.Clear(static_cast<uint32_t>(height));
    if (pixels) {
      // Rows no pass has reached yet show what lies under the element.
      GfxSetTransparentColour(pixels.get(), g_GfxTransparentKey);
      GfxClearContext(pixels.get(), g_GfxTransparentKey);
    }
  }
  std::vector<uint8_t> picture;
  rowIndex_ = (row + rows) % static_cast<uint32_t>(height);
  if (row == 0) passWhole_ = true;
  const bool drawn =
      pixels && DecodePanelPicture(reply.data(), reply.size(), CurrentPanelSeries() == PanelSeries::kCE, &picture);
  if (drawn) {
    GfxDrawPicture(pixels.get(), 0, strips_ ? static_cast<int>(row) : 0, picture.data());
    if (strips_) {
      surface_.rows.Drew(row, rows, sentAt);
    } else {
      surface_.rows.Drew(0, static_cast<uint32_t>(height), sentAt);
    }
    // Once every row holds the panel's pixels, all of them are copied out,
    // whatever their colour.
    if (!strips_ || rowIndex_ == 0) GfxSetTransparentColour(pixels.get(), -1);
  }
  passWhole_ = passWhole_ && drawn;
  // A whole pass of strips is shown from now on; the next pass is drawn
  // over the one shown before it, each of its strips in turn.
  if (strips_ && rowIndex_ == 0 && passWhole_) std::swap(surface_, shown_);
}

void PanelRenderedPicture::TakeStrips(int32_t width, int32_t height) {
  const auto h = static_cast<uint32_t>(height);
  for (const PassStrip& strip : pass_.Take()) {
    lastFetch_ = strip.fetchTick;
    // The strip that reaches the bottom ends the pass, fetched or not.
    fastPass_ = strip.row + strip.rows < h;
    if (!strip.bytes.empty()) {
      TakeAnswer(strip.bytes, strip.row, strip.rows, strip.sentAt, width, height);
    } else {
      // A failed fetch leaves the rows as they are; that strip is asked for
      // again.
      rowIndex_ = strip.row;
    }
    pass_.Dated(strip, Showing().rows);
  }
}

RECT PanelRenderedPicture::PanelRect(const CElement& element, int32_t width, int32_t height) {
  RECT r = element.GetRect();
  r.right = r.left + width - 1;
  r.bottom = r.top + height - 1;
  CScreen* screen = element.GetScreen();
  WindowClientToPanelRect(screen ? screen->GetOwner() : nullptr, r);
  return r;
}

void PanelRenderedPicture::Refresh(const CElement& element) {
  const int32_t width = element.GetDrawingWidth(), height = element.GetDrawingHeight();
  // Nothing to show, and the row arithmetic needs a height.
  if (width <= 0 || height <= 0) return;
  if (strips_) {
    TakeStrips(width, height);
    if (pass_.Asking()) return;
  } else if (read_.Asking()) {
    const std::optional<Strip> answer = read_.Take();
    if (!answer) return;
    // A failed fetch leaves the picture as it is, and this same refresh
    // asks for it again.
    if (!answer->reply.empty()) TakeAnswer(answer->reply, askedRow_, askedRows_, read_.SentAt().At(), width, height);
    read_.Answered(answer->answered, Showing().rows);
    if (!Showing().rows.Whole()) read_.ShowsNoAnswer();
  }
  const uint32_t now = GfxRequestTickCount();
  if (!fastPass_) {
    if (now - lastFetch_ < kPassPauseMs) return;
    fastPass_ = true;
  }
  lastFetch_ = now;
  const auto h = static_cast<uint32_t>(height);
  if (rowIndex_ >= h) rowIndex_ = 0;
  const RECT r = PanelRect(element, width, height);
  if (strips_) {
    // The rest of the pass, strip after strip, from where the last one ended.
    pass_.Ask(rowIndex_, h, kStripRows, [r](PassStrip& strip) {
      const int32_t y0 = r.top + static_cast<int32_t>(strip.row);
      ReplyBuffer reply;
      const int length = FetchPanelImage(r.left, y0, r.right, y0 + static_cast<int32_t>(strip.rows), reply.Out());
      strip.answered = PanelAnsweredLast();
      strip.result = length;
      if (length > 0 && reply) strip.bytes.assign(reply.get(), reply.get() + length);
    });
    return;
  }
  // The whole picture, one step of the pass a refresh.
  if (rowIndex_ + 1 >= h) fastPass_ = false;
  const int32_t x0 = r.left, y0 = r.top, x1 = r.right + 1, y1 = r.bottom + 1;
  read_.Ask([x0, y0, x1, y1](Strip& strip) {
    ReplyBuffer reply;
    const int length = FetchPanelImage(x0, y0, x1, y1, reply.Out());
    strip.answered = PanelAnsweredLast();
    if (length > 0 && reply) strip.reply.assign(reply.get(), reply.get() + length);
  });
  askedRow_ = rowIndex_;
  askedRows_ = 1;
}

void PanelRenderedPicture::Paint(GfxContext* context) const {
  GfxContext* picture = Showing().pixels.get();
  if (picture == nullptr) return;
  GfxCopyContextRegion(context, picture, 0, 0, picture->width - 1, picture->height - 1, 0, 0);
}

int PanelRenderedPenDown(CElement& element, int x, int y) {
  SetCapturedElement(&element);
  SendPanelPen(element, kTouchPenDown, x, y);
  return 1;
}

int PanelRenderedPenMove(CElement& element, int x, int y) {
  if (GetCapturedElement() == &element) SendPanelPen(element, kTouchPenMove, x, y);
  return 1;
}

int PanelRenderedPenUp(CElement& element, int x, int y) {
  if (GetCapturedElement() == &element) {
    SendPanelPen(element, kTouchPenUp, x, y);
    ReleaseCapturedElement();
  }
  return 1;
}

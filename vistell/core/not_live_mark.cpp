#include "vistell/core/not_live_mark.h"

#include <algorithm>
#include <cstring>

#include <string>

#include "platform/codepage.h"
#include "vistell/core/desktop.h"
#include "vistell/core/message_box.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"

NotLiveMark g_NotLiveMark;

namespace {

// The line in the code page of the panel font that draws all of it: Big5
// in font 2 (the reconnect box's), or GB2312 in font 24 (the same slot and
// size); else the English line in font 2.
std::string PanelLine(const std::u16string& line, int* font) {
  const struct {
    unsigned codePage;
    int font;
  } sets[] = {{950, 2}, {936, 24}};
  for (const auto& set : sets) {
    const std::string text = WideToAnsi(line, set.codePage);
    if (!text.empty() && AnsiToWide(text, set.codePage) == line) {
      *font = set.font;
      return text;
    }
  }
  *font = 2;
  return NotLiveMark::kEnglishText;
}

}  // namespace

bool MarkOverFrame(const OverlayChoice& answer, bool frameCarriesBox) {
  return answer.overlay == LinkOverlay::kMark || (answer.overlay == LinkOverlay::kReconnectBox && !frameCarriesBox);
}

bool NotLiveMark::Render() {
  Clear();
  CEmuPainter* painter = GfxGetPainter();
  if (painter == nullptr) return false;
  const RECT box = ReconnectBoxRect();
  const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  // Drawn in a context of the box's own, at its top left: the same pixels
  // the reconnect box gets in a frame, without touching the frame.
  GfxScopedContext context(w, h);
  if (!context) return false;
  int font = 2;
  const std::string line = PanelLine(LoadStringById(kTextId), &font);
  DrawReconnectBox(context.get(), RECT{0, 0, w - 1, h - 1}, line.c_str(), font);
  if (!painter->ContextPixels(context.get(), &pixels_)) {
    pixels_.clear();
    return false;
  }
  width_ = w;
  height_ = h;
  left_ = box.left;
  top_ = box.top;
  return true;
}

void NotLiveMark::Clear() {
  pixels_.clear();
  width_ = height_ = left_ = top_ = 0;
}

void NotLiveMark::LayOver(uint32_t* frame, int width, int height) const {
  if (Empty() || frame == nullptr) return;
  const int x1 = std::max(left_, 0), x2 = std::min(left_ + width_, width);
  const int y1 = std::max(top_, 0), y2 = std::min(top_ + height_, height);
  if (x2 <= x1) return;
  for (int y = y1; y < y2; ++y)
    std::memcpy(frame + static_cast<size_t>(y) * width + x1,
                pixels_.data() + static_cast<size_t>(y - top_) * width_ + (x1 - left_),
                static_cast<size_t>(x2 - x1) * sizeof(uint32_t));
}

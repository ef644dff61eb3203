#include "vistell/core/not_live_mark.h"

#include <algorithm>
#include <cstring>

#include <string>

#include "vistell/core/desktop.h"
#include "vistell/core/message_box.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"

NotLiveMark g_NotLiveMark;

namespace {

// The line as the reconnect box's font draws it: Latin letters only. The
// double-byte glyphs of the panel's system fonts are not there on every panel
// (a font file without them draws blanks), so a line of other letters gives way
// to the English one, as the box's own text is English in every language.
std::string PanelLine(const std::u16string& line) {
  if (line.empty()) return NotLiveMark::kEnglishText;
  std::string text;
  for (const char16_t c : line) {
    if (c < 0x20 || c > 0x7E) return NotLiveMark::kEnglishText;
    text += static_cast<char>(c);
  }
  return text;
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
  const std::string line = PanelLine(LoadStringById(StringId::kPictureNotLive));
  DrawReconnectBox(context.get(), RECT{0, 0, w - 1, h - 1}, line.c_str());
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

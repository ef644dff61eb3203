// The mark that tells a person the mirrored picture is not live: the
// reconnect box's place and look with a line true of every cause
// ("Picture not live!!"), where "Network disconnect!!" would be false of a
// slow panel that still answers.
//
// A frame may itself wait on a silent panel under the view lock, so the mark
// is rendered once when a project opens and laid over the last finished
// frame wherever a person sees the panel, with neither the drawing library
// nor the view lock.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/link_state.h"

class NotLiveMark {
 public:
  // The line (StringId::kPictureNotLive) when the language's holds letters
  // the box's font may not draw (any but Latin ones).
  static constexpr const char* kEnglishText = "Picture not live!!";

  // Renders it for the open project (the panel's size, colour mode and system
  // fonts, the line of the language now loaded) with the drawing library, so
  // no other thread may draw meanwhile (a session's opening, before its
  // threads run). False, with the mark empty, when there is no painter,
  // memory or renderer for the colour mode.
  bool Render();
  void Clear();
  bool Empty() const { return pixels_.empty(); }

  // Lays the mark over a frame of the panel: width x height pixels
  // (0xFFRRGGBB, rows top first) from the panel's top left. What of it lies
  // outside the frame is left out, as the reconnect box is cut to the panel.
  void LayOver(uint32_t* frame, int width, int height) const;

  // Its pixels (0xFFRRGGBB, rows top first) and its top-left on the panel (left
  // of or above it when the panel is smaller than the box).
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int left() const { return left_; }
  int top() const { return top_; }

 private:
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  int left_ = 0, top_ = 0;
};

// The mark of the open session's project: rendered by the GUI thread when a
// session opens, before its threads draw; read by every picture after.
extern NotLiveMark g_NotLiveMark;

// The answer is the mark, or it is the box and the frame does not carry it
// yet (drawn before the tries began, or while the Drawing thread was held
// up). The mark stands where the box does, so it also covers a box a frame
// still carries when the answer became the mark.
bool MarkOverFrame(const OverlayChoice& answer, bool frameCarriesBox);

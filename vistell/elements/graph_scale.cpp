/*
 * Turns a value range and tick counts into the lines and labels of a scale and draws them. The
 * settings come from project keys or from an owner's setter calls, and Layout computes positions
 * from them without a drawing context, measuring text in the state's font. Paint calls Layout
 * afresh each time, so no geometry is cached and a changed setting shows at the next Paint. Init
 * restores the defaults, so it has to run before keys are parsed or setters called, or it
 * overwrites them.
 */
#include "vistell/elements/graph_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr uint8_t kShowValues = 0x08;
constexpr uint8_t kHexFormat = 4;
constexpr int kNarrowBand = 6;

std::string WithoutLeadingBlanks(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Keeps a label box inside the scale's box, moving it as a whole.
void KeepInside(RECT& box, const RECT& r) {
  // The left and top edges are corrected last, so they win when the label is larger than the
  // scale: a box -10..100 in 1..79 becomes -31..79, then 1..111.
  if (box.right > r.right) {
    box.left -= box.right - r.right;
    box.right = r.right;
  }
  if (box.left < r.left) {
    box.right += r.left - box.left;
    box.left = r.left;
  }
  if (box.bottom > r.bottom) {
    box.top -= box.bottom - r.bottom;
    box.bottom = r.bottom;
  }
  if (box.top < r.top) {
    box.bottom += r.top - box.top;
    box.top = r.top;
  }
}

// A value truncated toward zero, held to the 32-bit range.
int WholeNumber(double value) {
  // clamp passes NaN through, and converting NaN to int is undefined, so it has to be caught
  // first. Infinities end at the nearest limit.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

void CGraphPart7Box::Init() {
  CElement::Init();
  minimum_ = 0.0;
  maximum_ = 100.0;
  mainScale_ = 5;
  subScale_ = 1;
  intNum_ = 5;
  dotNum_ = 0;
  // The value 2 lacks the kShowValues bit, so a scale without a ScaleStyle key shows ticks but no
  // values.
  scaleStyle_ = 2;
}

int CGraphPart7Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CGraphPart7Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"MinValue", [](Box& self, const KeyArgs& a) { self.minimum_ = std::atof(a.value); }},
      {"MaxValue", [](Box& self, const KeyArgs& a) { self.maximum_ = std::atof(a.value); }},
      {"MainScale", Keys::Store<&Box::mainScale_>},
      {"SubScale", Keys::Store<&Box::subScale_>},
      {"IntNum", Keys::Store<&Box::intNum_>},
      {"DotNum", Keys::Store<&Box::dotNum_>},
      {"ScaleStyle", Keys::Store<&Box::scaleStyle_>},
      {element_keys::kStyle, Keys::Store<&Box::frameStyle_>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CGraphPart7Box::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (element_keys::kFontSize == key) return ParseFontSizeKey(state_, value);
  return CElement::ParseStateProperty(cursor, key, value);
}

void CGraphPart7Box::Place(const RECT& box) {
  rect_ = box;
  // Both edges belong to the box, hence the + 1: 0..79 is 80 pixels. An inverted box keeps its
  // negative drawing size, while the unsigned width_ and height_ are held at 0 so they cannot wrap
  // to a huge number.
  drawingWidth_ = box.right - box.left + 1;
  drawingHeight_ = box.bottom - box.top + 1;
  width_ = static_cast<uint16_t>(std::max(0, drawingWidth_));
  height_ = static_cast<uint16_t>(std::max(0, drawingHeight_));
}

void CGraphPart7Box::SetLooks(uint32_t lineColour, int32_t font, uint32_t fontColour) {
  if (!state_) return;
  state_->foreColour = lineColour;
  // The font number lives in textOffset, where LabelFont reads it back for both measuring and
  // drawing.
  state_->textOffset = font;
  state_->fontColour = fontColour;
}

int CGraphPart7Box::LabelFont() const { return PaintState(*this).textOffset; }

std::string CGraphPart7Box::LabelText(double value, bool horizontal) const {
  char text[96];
  if (dotNum_ != 0) {
    // The extra character is the decimal point: 3 whole and 1 decimal digit give a field of 5, as
    // in " 50.0".
    std::string fixed = FixedText(value, intNum_ + dotNum_ + 1, dotNum_);
    return horizontal ? WithoutLeadingBlanks(fixed) : fixed;
  }
  const int truncated = WholeNumber(value);
  if (readFormat_ == kHexFormat) {
    // The padding counts digits without the H, so 255 with intNum_ 4 gives "  FFH". A negative
    // value prints as its 32-bit two's complement, -1 as FFFFFFFFH.
    std::snprintf(text, sizeof text, "%*XH", static_cast<int>(intNum_), static_cast<unsigned>(truncated));
    // The first horizontal orientation keeps the blanks of hexadecimal labels.
    return horizontal && (frameStyle_ & 0xFF) == 3 ? WithoutLeadingBlanks(text) : std::string(text);
  }
  if (horizontal) {
    std::snprintf(text, sizeof text, "%d", truncated);
  } else {
    std::snprintf(text, sizeof text, "%*d", static_cast<int>(intNum_), truncated);
  }
  return horizontal ? WithoutLeadingBlanks(text) : std::string(text);
}

ScaleLayout CGraphPart7Box::Layout() const {
  ScaleLayout out;
  const int orientation = frameStyle_ & 0xFF;
  if (orientation > 3) return out;
  const bool vertical = orientation == 0 || orientation == 2;
  const RECT r{1, 1, drawingWidth_ - 1, drawingHeight_ - 1};
  const int font = LabelFont();
  char widest[96];
  if (dotNum_ != 0) {
    std::snprintf(widest, sizeof widest, "%s", FixedText(maximum_, intNum_ + dotNum_ + 1, dotNum_).c_str());
  } else {
    std::snprintf(widest, sizeof widest, "%*d", static_cast<int>(intNum_), WholeNumber(maximum_));
  }
  // Blanks are dropped before measuring, so padding from a large intNum_ does not narrow the band.
  const int tw = GfxGetTextWidth(WithoutLeadingBlanks(widest).c_str(), 0, font);
  const int th = GfxGetTextHeight("1", font);

  // The band the ticks cross, across the scale's length.
  int a = 0, b = 0, base = 0;
  switch (orientation) {
    case 0:
      a = r.left, b = r.right - tw;
      // Labels wider than the box put b left of a. Swapping keeps the band width, and so the sub
      // tick depth, from going negative: with r 1..20 and tw 22 the band is -2..1, then widened to
      // -2..7.
      if (b < a) {
        std::swap(a, b);
        if (b - a < kNarrowBand) b += kNarrowBand;
      }
      base = a;
      break;
    case 2: a = r.left + tw, b = r.right, base = b; break;
    case 1: a = r.top, b = r.bottom - th, base = a; break;
    default: a = r.top + th, b = r.bottom, base = b; break;
  }
  const int start = vertical ? r.top : r.left;
  const int end = vertical ? r.bottom : r.right;
  out.baseLine = vertical ? RECT{base, r.top, base, r.bottom} : RECT{r.left, base, r.right, base};

  const int n = mainScale_;
  if (n == 0) return out;
  // One main tick has no distance to a next one: it stands at the start.
  const double d = n > 1 ? static_cast<double>(end - start) / (n - 1) : 0.0;
  const double step = n > 1 ? (maximum_ - minimum_) / (n - 1) : 0.0;
  const int depth = (b - a) * 4 / 5;
  // Tells on which side of the band the base line lies, so that sub ticks grow from it toward the
  // labels.
  const bool fromLow = base == a;
  std::vector<int> at;
  for (int k = 0; k < n; ++k) {
    // The last tick takes the end itself, since truncating start + k * d could leave it a pixel
    // short. For 1..100 and five ticks d is 24.75, giving 1, 25, 50, 75 and 100.
    int p = k == n - 1 && n > 1 ? end : static_cast<int>(start + k * d);
    // Matters for a box under two pixels long, where the start at 1 already lies past the last
    // pixel.
    p = std::min(p, vertical ? drawingHeight_ - 1 : drawingWidth_ - 1);
    at.push_back(p);
    out.mainTicks.push_back(vertical ? RECT{a, p, b, p} : RECT{p, a, p, b});
    if (k == n - 1) break;
    for (int j = 1; j <= subScale_; ++j) {
      // Each sub tick is worked out from the start, so truncation does not add up: with four sub
      // ticks and d 24.75 the first is 1 + 4.95, drawn at 5.
      const int q = static_cast<int>(start + k * d + j * d / (subScale_ + 1));
      const int s1 = fromLow ? base : base - depth, s2 = fromLow ? base + depth : base;
      out.subTicks.push_back(vertical ? RECT{s1, q, s2, q} : RECT{q, s1, q, s2});
    }
  }
  if ((scaleStyle_ & kShowValues) == 0) return out;
  const double first = vertical ? maximum_ : minimum_;
  const double last = vertical ? minimum_ : maximum_;
  for (int k = 0; k < n; ++k) {
    const bool isFirst = k == 0, isLast = k == n - 1 && n > 1;
    // The last value is taken as given rather than summed, because a rounding error just below a
    // whole number would be truncated to the wrong label.
    const double v = isLast ? last : vertical ? first - k * step : first + k * step;
    ScaleLabel label;
    label.text = LabelText(v, !vertical);
    const int lw = GfxGetTextWidth(label.text.c_str(), 0, font);
    const int p = at[static_cast<size_t>(k)];
    RECT box{};
    if (vertical) {
      box.left = orientation == 0 ? r.right - lw : r.left;
      box.right = orientation == 0 ? r.right : r.left + lw;
      // End labels lean inward, with a third of their height beyond the tick, while the others are
      // centred on theirs.
      if (isFirst) box.top = p - th / 3, box.bottom = p + th - th / 3;
      else if (isLast) box.top = p - (th - th / 3), box.bottom = p + th / 3;
      else box.top = p - th / 2, box.bottom = p + th / 2;
    } else {
      box.top = orientation == 1 ? r.bottom - th : r.top;
      box.bottom = orientation == 1 ? r.bottom : r.top + th;
      if (isFirst) box.left = p - lw / 3, box.right = p + lw - lw / 3;
      else if (isLast) box.left = p - (lw - lw / 3), box.right = p + lw / 3;
      else box.left = p - lw / 2 - 1, box.right = p + lw / 2;
    }
    KeepInside(box, r);
    // Runs after KeepInside, which would otherwise undo it, and moves the end labels slightly
    // outward again. With th 12 and a tick at 1, the first box goes from 1..13 to 0..11.
    if (vertical && isFirst) {
      box.top -= th / 6 - 1;
      box.bottom -= th / 6;
    } else if (vertical && isLast) {
      box.top += th / 6;
      box.bottom += th / 6;
    }
    label.box = box;
    out.labels.push_back(std::move(label));
  }
  return out;
}

void CGraphPart7Box::Paint(GfxContext* ctx) {
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  const ScaleLayout layout = Layout();
  // Layout is empty here, but its base line would still be drawn, as a segment from 0,0 to 0,0.
  if ((frameStyle_ & 0xFF) > 3) return;
  const ElementState& state = PaintState(*this);
  GfxSetPenColour(ctx, static_cast<GfxColour>(state.foreColour));
  GfxSetLineWidth(ctx, 1);
  auto line = [ctx](const RECT& l) { GfxDrawLineSegment(ctx, l.left, l.top, l.right, l.bottom); };
  line(layout.baseLine);
  for (const RECT& t : layout.mainTicks) line(t);
  for (const RECT& t : layout.subTicks) line(t);
  for (const ScaleLabel& label : layout.labels)
    GfxDrawTextBox(ctx, label.box.left, label.box.top, label.box.right, label.box.bottom, LabelFont(),
                   static_cast<GfxColour>(state.fontColour), state.fontAlign, 0, 0, label.text.c_str(), 0, 0);
}

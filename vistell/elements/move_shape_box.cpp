/*
 * Moves, resizes, recolours and inverts a line, a rectangle and an ellipse by words read from the
 * panel. On a refresh ReadWords fetches and converts a block of six words, and the shape takes
 * values from its front in the order of its Vary bits, so the place of a value depends on which
 * lower bits are set. Changed values go through SetBox and SetColour into the element's box and
 * state, which the next Draw reads. Draw works on a scratch surface that DrawSurface copies to the
 * screen, turned when angle_ is not 0. A failed read leaves the last shape standing.
 */
#include "vistell/elements/move_shape_box.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/value_text.h"

namespace {

// The largest set of values fills the block: four coordinates, a colour and a twinkle word for a
// line; two words of place, two of size, a colour and a twinkle word for the others.
constexpr uint16_t kShapeWords = 6;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }
// A word outside 0 to 0xFFFF gives colour 0, so a signed -1 does not turn into 0xFFFFFFFF.
uint32_t ColourOfWord(int32_t word) { return word < 0 || word > 0xFFFF ? 0 : static_cast<uint32_t>(word); }
int32_t NotNegative(int32_t v) { return v < 0 ? 0 : v; }

// A fill colour equal to the key would vanish: it is moved off the key.
GfxColour OffKey(GfxColour colour) { return colour == g_GfxTransparentKey ? colour << 1 : colour; }

// The corners are inclusive, so a size taken from them needs 1 added: 0 to 799 is 800 wide.
RECT DesktopRect() {
  RECT r{};
  GetViewRect(r, nullptr);
  return r;
}

}  // namespace

// ---- shared ----

int CMoveShapeBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CMoveShapeBox> keys{
      {element_keys::kReadVar,
       [](CMoveShapeBox& self, const KeyArgs& a) {
         // The full block is asked for whichever Vary bits are set; Refresh picks its values from
         // the front of it.
         self.readItem_.count = kShapeWords;
         ParseItemAddress(self.ScreenNumber(), self.id_, self.readItem_, a.value, 1);
       }},
      {element_keys::kStyle,
       [](CMoveShapeBox& self, const KeyArgs& a) { self.frameStyle_ = static_cast<uint16_t>(a.Number()); }},
      {"Vary", [](CMoveShapeBox& self, const KeyArgs& a) { self.vary_ = static_cast<uint8_t>(a.Number()); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// On false the words are not written, and each Refresh returns before it touches the shape.
bool CMoveShapeBox::ReadWords(int32_t words[6]) {
  if (vary_ == 0) return false;
  uint8_t buffer[kShapeWords * 2] = {};
  ItemDescriptor item = readItem_;
  // Six 16-bit words, whatever the size code says: a larger code would ask
  // for more bytes than the block holds, and the block bounds the copy.
  if (!ReadItemValues(ScreenNumber(), id_, item, buffer, sizeof(buffer))) return false;
  // Only the decimal kind is converted with its sign, so that 0xFFF6 becomes -10 and a shape can
  // start left of the screen.
  const bool signedKind = readFormat_ == kGfxKindDecimal;
  platform::ByteReader in(buffer, sizeof buffer);
  for (int i = 0; i < kShapeWords; ++i) {
    const uint32_t raw = in.U16LE();
    uint32_t out = 0;
    // A word that cannot be converted counts as 0; the words after it are still taken.
    words[i] = GfxConvertBcdValue(raw, &out, 2, readFormat_, signedKind ? kGfxValueSigned : 0)
                   ? static_cast<int32_t>(out)
                   : 0;
  }
  return true;
}

// The box has inclusive corners: left 10 and width 30 give right 39. The sizes are kept twice and
// must change together, as drawing uses drawingWidth_ and drawingHeight_. A width of 0 leaves
// right one below left.
void CMoveShapeBox::SetBox(int32_t left, int32_t top, int32_t width, int32_t height) {
  rect_ = RECT{left, top, left + width - 1, top + height - 1};
  drawingWidth_ = width;
  drawingHeight_ = height;
  width_ = static_cast<uint16_t>(width);
  height_ = static_cast<uint16_t>(height);
}

void CMoveShapeBox::SetColour(uint32_t colour) {
  if (state_) state_->foreColour = colour;
}

void CMoveShapeBox::SetTwinkle(uint32_t twinkle) {
  if (state_) state_->twinkle = twinkle;
}

uint32_t CMoveShapeBox::ForeColour() const { return PaintState(*this).foreColour; }
uint32_t CMoveShapeBox::FontColour() const { return PaintState(*this).fontColour; }

GfxScratchContext CMoveShapeBox::MakeSurface(const GfxContext* screen, int w, int h, int x, int y) const {
  // Turned, the whole surface is turned about its centre; unturned, only
  // the part of it that lands where the screen can still change is made.
  if (angle_ != 0) return GfxScratchContext(w, h);
  return GfxScratchContext(w, h, screen, x, y);
}

// The surface goes through a picture in memory. Unturned, it lands with its origin at x, y and the
// centre cx, cy is not used; turned, the whole surface is needed, which is why MakeSurface makes
// it in full for any angle but 0.
void CMoveShapeBox::DrawSurface(GfxContext* screen, GfxContext* surface, int x, int y, int cx, int cy) const {
  if (angle_ == 0) {
    // The surface may hold only a part of its area. That part is copied and put back at its own
    // offset: held.left 10 lands at x + 10.
    const RECT held = GfxHeldRect(surface);
    const std::int64_t bytes = GfxGetPictureBytes(held.left, held.top, held.right, held.bottom);
    if (bytes <= 0) return;
    std::vector<uint8_t> picture(static_cast<size_t>(bytes));
    GfxGetPicture(surface, held.left, held.top, held.right, held.bottom, picture.data());
    GfxDrawPicture(screen, x + held.left, y + held.top, picture.data());
    return;
  }
  const std::int64_t bytes = GfxGetPictureBytes(0, 0, surface->width - 1, surface->height - 1);
  if (bytes <= 0) return;
  std::vector<uint8_t> picture(static_cast<size_t>(bytes));
  GfxGetPicture(surface, 0, 0, surface->width - 1, surface->height - 1, picture.data());
  GfxDrawPictureRotated(screen, x, y, cx, cy, picture.data(), angle_);
}

// Must cover whatever Draw can touch. The line reaches furthest: with a pen of 3 its surface
// starts 6 left of the box and ends 18 right of it, and grow is 20. A 100 x 40 box with a pen of 1
// grows to 116 x 56, so rx is 59 and ry 29; turned, half the diagonal gives 66 for both.
RECT CMoveShapeBox::DrawnExtent() const {
  const int64_t grow = 3 * int64_t{PenWidth()} * 2 + 2;
  const int64_t w = std::max<int64_t>(int64_t{rect_.right} - rect_.left + 1, drawingWidth_) + 2 * grow;
  const int64_t h = std::max<int64_t>(int64_t{rect_.bottom} - rect_.top + 1, drawingHeight_) + 2 * grow;
  const int64_t cx = (int64_t{rect_.left} + rect_.right) / 2, cy = (int64_t{rect_.top} + rect_.bottom) / 2;
  // Turned, any corner can reach half the diagonal from the centre.
  const int64_t rx = angle_ == 0 ? w / 2 + 1 : static_cast<int64_t>(std::sqrt(static_cast<double>(w * w + h * h)) / 2) + 2;
  const int64_t ry = angle_ == 0 ? h / 2 + 1 : rx;
  // The sums are made in 64 bits and clamped at the end, so a box near the limits of 32 bits does
  // not wrap round.
  auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return RECT{clamp(cx - rx), clamp(cy - ry), clamp(cx + rx + 1), clamp(cy + ry + 1)};
}

// ---- line ----

void CMovePart3Box::Init() {
  CElement::Init();
  lineStyle_ = 0;
  // Without stored points the next Refresh starts from the box of the project and always applies
  // its result.
  points_.reset();
}

int CMovePart3Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CMovePart3Box> keys{
      {"LineStyle",
       [](CMovePart3Box& self, const KeyArgs& a) {
         self.lineStyle_ = static_cast<uint8_t>(a.Number());
         const int m = self.Margin();
         // The box grows by the margin so that heads and dots fit round the line: LineStyle 1 with
         // a pen of 3 adds 6 on each side. It uses the box and the pen as they stand now; a Style
         // read later would change Margin() but not this box.
         self.SetBox(self.rect_.left - m, self.rect_.top - m, self.drawingWidth_ + 2 * m, self.drawingHeight_ + 2 * m);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CMoveShapeBox::ParseProperty(cursor, key, value);
}

// Takes the end points (bit 1), the colour (bit 2) and the twinkle word (bit 4), then sorts the
// points and keeps the slope in the direction bits of frameStyle_. The stored points exclude the
// margin, the box includes it.
void CMovePart3Box::Refresh() {
  int32_t words[kShapeWords] = {};
  if (!ReadWords(words)) return;
  const int m = Margin();
  // Without points from the panel the box from the project stands: the
  // stored points are the ones that make it.
  Points p = points_.value_or(
      Points{rect_.left + m, rect_.top + m, rect_.right - m, rect_.bottom - m});
  uint32_t colour = ForeColour();
  uint32_t twinkle = 0;
  int next = 0;
  if (vary_ & 1) {
    p = Points{words[0], words[1], words[2], words[3]};
    next = 4;
  }
  // The colour is word 4 behind the end points, and word 0 without them.
  if (vary_ & 2) colour = ColourOfWord(words[next++]);
  if (vary_ & 4) {
    // The line's twinkle word always has its sign extended.
    uint32_t extended = 0;
    const uint32_t raw = static_cast<uint16_t>(words[next]);
    twinkle = GfxConvertBcdValue(raw, &extended, 2, readFormat_, kGfxValueSigned) ? extended : 0;
  }
  uint16_t style = frameStyle_;
  if (vary_ & 1) {
    uint16_t direction = 0;
    if (p.x1 == p.x2) {
      direction = kGfxLineVertical;
      if (p.y2 < p.y1) std::swap(p.y1, p.y2);
    } else if (p.y1 == p.y2) {
      direction = kGfxLineHorizontal;
      if (p.x2 < p.x1) std::swap(p.x1, p.x2);
    } else {
      // Sorting the points loses which diagonal was meant, so it is worked out first. From 10,50
      // to 40,20 x grows while y falls: the line rises, direction stays 0 and the points become
      // 10,20 and 40,50. From 40,50 to 10,20 both fall, which is a falling line with the same
      // sorted points.
      const bool leftIsTop = (p.x1 < p.x2) == (p.y1 < p.y2);
      direction = leftIsTop ? kGfxLineFalling : 0;
      p = Points{std::min(p.x1, p.x2), std::min(p.y1, p.y2), std::max(p.x1, p.x2), std::max(p.y1, p.y2)};
    }
    // The low byte holds the pen width and stays; the bits above it are replaced by the new
    // direction.
    style = static_cast<uint16_t>((frameStyle_ & 0xFF) | direction);
  }
  // The style is compared too, since a line flipped to the other diagonal has the same sorted
  // points and differs only there.
  if (!(points_ && *points_ == p && colour == ForeColour() && style == frameStyle_)) {
    frameStyle_ = style;
    // With a pen of 1 and an arrow head m is 2, so points 10,20 and 40,50 give a 35 x 35 box at
    // 8,18.
    SetBox(p.x1 - m, p.y1 - m, p.x2 - p.x1 + 1 + 2 * m, p.y2 - p.y1 + 1 + 2 * m);
    SetColour(colour);
    points_ = p;
  }
  // Set outside the comparison, so a line that only starts or stops twinkling still takes the new
  // value.
  SetTwinkle(twinkle);
}

// The surface starts e left of and above the box, matching the offset e that Paint gives the box
// inside it.
void CMovePart3Box::Draw(GfxContext* screen) {
  if (drawingWidth_ < 1 || drawingHeight_ < 1) return;
  const int e = 2 * PenWidth();
  const RECT R{rect_.left - e, rect_.top - e, rect_.right + e, rect_.bottom + e};
  const RECT desk = DesktopRect();
  const int deskW = desk.right - desk.left + 1, deskH = desk.bottom - desk.top + 1;
  // End points far apart would ask for a huge surface, so its size stops at the desktop plus the
  // margins.
  const int64_t sw = std::min<int64_t>(int64_t{R.right} - R.left + 2 * e + 1, int64_t{deskW} + 2 * e);
  const int64_t sh = std::min<int64_t>(int64_t{R.bottom} - R.top + 2 * e + 1, int64_t{deskH} + 2 * e);
  GfxScratchContext surface = MakeSurface(screen, static_cast<int>(sw), static_cast<int>(sh), R.left, R.top);
  if (!surface.get()) return;
  Paint(surface.get());
  DrawSurface(screen, surface.get(), R.left, R.top, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
}

// Takes the margin off the box to get back to the end points, draws heads or dots, then the shaft
// between them. Here a and b are the places where the shaft meets a head; without heads a is the
// bottom right end point.
void CMovePart3Box::Paint(GfxContext* ctx) {
  const int w = PenWidth(), e = 2 * w;
  const GfxColour fg = Colour(ForeColour());
  RECT B{e, e, drawingWidth_ + e - 1, drawingHeight_ + e - 1};
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetPenColour(ctx, fg);
  GfxSetLineWidth(ctx, 1);
  const int L = lineStyle_;
  POINT a{}, b{};
  if (L == 0) {
    // Half the pen is what Margin() gives for a plain line; the styles with heads or dots take off
    // e instead.
    GfxDeflateRect(&B, w / 2, w / 2);
    a = POINT{B.right, B.bottom};
  } else if (L == 6) {
    GfxDeflateRect(&B, e, e);
    a = POINT{B.right, B.bottom};
  } else if (L == 5) {
    GfxDeflateRect(&B, e, e);
    // Only a line of no length goes without heads: the box of a vertical or
    // horizontal line is no wider, or no higher, than the line itself.
    const bool noLength = (frameStyle_ & kGfxLineVertical)     ? B.bottom <= B.top
                          : (frameStyle_ & kGfxLineHorizontal) ? B.right <= B.left
                                                        : B.right <= B.left && B.bottom <= B.top;
    if (noLength) return;
    int ax = 0, ay = 0, bx = 0, by = 0;
    GfxDrawArrowLine(ctx, B.left, B.top, B.right, B.bottom, w, frameStyle_, 3, fg, &ax, &ay);
    GfxDrawArrowLine(ctx, B.left, B.top, B.right, B.bottom, w, frameStyle_, 1, fg, &bx, &by);
    a = POINT{ax, ay};
    b = POINT{bx, by};
  } else {
    GfxDeflateRect(&B, e, e);
    int ax = 0, ay = 0;
    GfxDrawArrowLine(ctx, B.left, B.top, B.right, B.bottom, w, frameStyle_, L, fg, &ax, &ay);
    a = POINT{ax, ay};
  }
  GfxSetLineWidth(ctx, w);
  // Styles 2 and 4 have a head at one end and a dot as well; style 6 has two dots and no head.
  if (L == 2 || L == 4) GfxDrawLineEndDot(ctx, B.left, B.top, B.right, B.bottom, w, frameStyle_, L, fg);
  if (L == 6) {
    GfxDrawLineEndDot(ctx, B.left, B.top, B.right, B.bottom, w, frameStyle_, 1, fg);
    GfxDrawLineEndDot(ctx, B.left, B.top, B.right, B.bottom, w, frameStyle_, 2, fg);
  }
  GfxSetPenColour(ctx, fg);
  const int mx = (B.left + B.right) / 2, my = (B.top + B.bottom) / 2;
  // With start the shaft runs from the first end point to a, with end from a to the last one;
  // style 5 has neither and uses both heads.
  const bool start = L == 0 || L == 1 || L == 2 || L == 6, end = L == 3 || L == 4;
  auto segment = [&](int x1, int y1, int x2, int y2) { GfxDrawLineSegment(ctx, x1, y1, x2, y2); };
  if (L <= 6) {
    if (frameStyle_ & kGfxLineVertical) {
      if (start) segment(mx, B.top, mx, a.y);
      else if (end) segment(mx, a.y, mx, B.bottom);
      else segment(mx, a.y, mx, b.y);
    } else if (frameStyle_ & kGfxLineHorizontal) {
      if (start) segment(B.left, my, a.x, my);
      else if (end) segment(a.x, my, B.right, my);
      else segment(a.x, my, b.x, my);
    } else if (frameStyle_ & kGfxLineFalling) {
      if (start) segment(B.left, B.top, a.x, a.y);
      else if (end) segment(a.x, a.y, B.right, B.bottom);
      else segment(a.x, a.y, b.x, b.y);
    } else if (L == 0 || L == 6) {
      // Here a is the bottom right corner, so this runs from top right to bottom left.
      segment(a.x, B.top, B.left, a.y);
    } else if (L == 1 || L == 2) {
      segment(B.left, B.bottom, a.x, a.y);
    } else {
      segment(a.x, a.y, B.right, B.top);
    }
  }
  if (PaintState(*this).twinkle) GfxInvertColours(ctx, 0, 0, ctx->width - 1, ctx->height - 1);
  // The pen width belongs to the context, so it is put back to 1 for whatever is drawn there next.
  GfxSetLineWidth(ctx, 1);
}

// ---- rectangle ----

void CMovePart4Box::Init() {
  CElement::Init();
  roundRadius_ = 0;
  // Until a Vary key is read ReadWords returns false, and the rectangle keeps the box of the
  // project.
  vary_ = 0;
}

int CMovePart4Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CMovePart4Box>;
  static const Keys keys{{"RoundRadius", Keys::Store<&CMovePart4Box::roundRadius_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CMoveShapeBox::ParseProperty(cursor, key, value);
}

// The words are packed without gaps: with Vary 13 (bits 1, 4 and 8) words 0 and 1 are left and
// top, word 2 the colour and word 3 the twinkle value. Values without a bit keep what the element
// has now.
void CMovePart4Box::Refresh() {
  int32_t words[kShapeWords] = {};
  if (!ReadWords(words)) return;
  int32_t left = rect_.left, top = rect_.top, width = drawingWidth_, height = drawingHeight_;
  uint32_t colour = ForeColour(), twinkle = 0;
  int next = 0;
  if (vary_ & 1) {
    left = words[next++];
    top = words[next++];
  }
  if (vary_ & 2) {
    // A negative size becomes 0, and Draw then shows nothing.
    width = NotNegative(words[next++]);
    height = NotNegative(words[next++]);
  }
  if (vary_ & 4) colour = ColourOfWord(words[next++]);
  if (vary_ & 8) twinkle = static_cast<uint32_t>(words[next]);
  if (left != rect_.left || top != rect_.top || width != drawingWidth_ || height != drawingHeight_ ||
      colour != ForeColour()) {
    SetBox(left, top, width, height);
    SetColour(colour);
  }
  SetTwinkle(twinkle);
}

void CMovePart4Box::Draw(GfxContext* screen) {
  if (drawingWidth_ < 1 || drawingHeight_ < 1) return;
  const RECT desk = DesktopRect();
  // The panel can give any size, so the surface is made no larger than the desktop.
  const int w = std::min(drawingWidth_, static_cast<int32_t>(desk.right - desk.left + 1));
  const int h = std::min(drawingHeight_, static_cast<int32_t>(desk.bottom - desk.top + 1));
  GfxScratchContext surface = MakeSurface(screen, w + 1, h + 1, rect_.left, rect_.top);
  if (!surface.get()) return;
  Paint(surface.get());
  DrawSurface(screen, surface.get(), rect_.left, rect_.top, (2 * rect_.left + w) / 2, (2 * rect_.top + h) / 2);
}

void CMovePart4Box::Paint(GfxContext* ctx) {
  const int W = drawingWidth_, H = drawingHeight_;
  if (W == 0 || H == 0) return;
  GfxFillRect(ctx, 0, 0, W - 1, H - 1, g_GfxTransparentKey);
  const GfxColour fill = OffKey(Colour(ForeColour()));
  GfxSetLineWidth(ctx, PenWidth());
  // An outline takes the foreground colour only when the panel drives it (bit 4), otherwise the
  // font colour. Its inside is filled with the key and so stays transparent.
  if (OutlineOnly()) {
    GfxSetPenColour(ctx, (vary_ & 4) ? fill : Colour(FontColour()));
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
    GfxSetFillColour(ctx, g_GfxTransparentKey);
  } else {
    GfxSetPenColour(ctx, Colour(FontColour()));
    // Round corners leave key-coloured pixels outside the frame, which must not show.
    if (roundRadius_ != 0) GfxSetTransparentColour(ctx, g_GfxTransparentKey);
    GfxSetFillColour(ctx, fill);
  }
  GfxDrawFrameRect(ctx, 0, 0, W - 1, H - 1, roundRadius_ / 2);
  if (PaintState(*this).twinkle) GfxInvertColours(ctx, 0, 0, ctx->width - 1, ctx->height - 1);
  GfxSetLineWidth(ctx, 1);
}

// ---- ellipse ----

void CMovePart5Box::Refresh() {
  int32_t words[kShapeWords] = {};
  if (!ReadWords(words)) return;
  const int32_t width = drawingWidth_, height = drawingHeight_;
  int32_t cx = rect_.left + width / 2, cy = rect_.top + height / 2, rx = width / 2, ry = height / 2;
  uint32_t colour = ForeColour(), twinkle = 0;
  int next = 0;
  if (vary_ & 1) {
    cx = words[next++];
    cy = words[next++];
  }
  if (vary_ & 2) {
    rx = NotNegative(words[next++]);
    ry = NotNegative(words[next++]);
  }
  if (vary_ & 4) colour = ColourOfWord(words[next++]);
  if (vary_ & 8) twinkle = static_cast<uint32_t>(words[next]);
  // Halves are compared, so an odd box is not rewritten without a change: left 10 and width 41
  // give centre 30 and radius 20. Once the centre moves to 50, the box becomes 40 wide from 30.
  if (rx != width / 2 || ry != height / 2 || cx != rect_.left + width / 2 || cy != rect_.top + height / 2 ||
      colour != ForeColour()) {
    SetBox(cx - rx, cy - ry, 2 * rx, 2 * ry);
    SetColour(colour);
  }
  SetTwinkle(twinkle);
}

// Draws the ellipse itself, as Paint is empty. The surface covers only the part of the box on the
// desktop.
void CMovePart5Box::Draw(GfxContext* screen) {
  const int width = drawingWidth_, height = drawingHeight_;
  if (width < 1 || height < 1) return;
  const RECT box{rect_.left, rect_.top, rect_.left + width - 1, rect_.top + height - 1};
  const RECT desk = DesktopRect();
  RECT C{};
  if (!GfxIntersectRect(&C, &box, &desk)) return;
  GfxScratchContext surface = MakeSurface(screen, C.right - C.left + 1, C.bottom - C.top + 1, C.left, C.top);
  GfxContext* ctx = surface.get();
  if (!ctx) return;
  // The box may start outside the surface: left -30 on a desktop from 0 gives ox -30, which keeps
  // the centre in place.
  const int ox = rect_.left - C.left, oy = rect_.top - C.top, w = PenWidth();
  GfxSetLineWidth(ctx, w);
  if (OutlineOnly()) {
    GfxSetPenColour(ctx, Colour((vary_ & 4) ? ForeColour() : FontColour()));
    GfxSetFillColour(ctx, g_GfxTransparentKey);
  } else {
    GfxSetPenColour(ctx, Colour(FontColour()));
    GfxSetFillColour(ctx, OffKey(Colour(ForeColour())));
  }
  // The radii shrink by the pen width to keep the outline inside the box, and stop at 0 when the
  // pen is wider than the radius.
  GfxDrawEllipse(ctx, ox + width / 2, oy + height / 2, std::max(0, width / 2 - w), std::max(0, height / 2 - w));
  if (PaintState(*this).twinkle) GfxInvertColours(ctx, 0, 0, ctx->width - 1, ctx->height - 1);
  GfxSetLineWidth(ctx, 1);
  DrawSurface(screen, ctx, C.left, C.top, (C.left + C.right) / 2, (C.top + C.bottom) / 2);
}

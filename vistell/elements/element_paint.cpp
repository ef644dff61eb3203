/*
 * Draws the backgrounds, frames and texts that display elements share, and turns polled item bytes
 * into numbers and number texts. A paint usually takes its ElementState from PaintState, hands it
 * to one of the frame painters and puts its contents into the RECT that comes back. On the value
 * side, ReadItemValues fills a caller's buffer, which FirstItemValue or TakeItemValue then
 * decodes. Every RECT here is inclusive, so right and bottom name the last pixel inside.
 */
#include "vistell/elements/element_paint.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"
#include "vistell/gfx/element_font.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture_format.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/number_format.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/value_text.h"

namespace {

constexpr int kFrameBand = 5;
constexpr int kFrameInset = 4;
constexpr int kTextPictureBank = 3;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }

// GfxDrawRect takes a width and a height, unlike GfxFillRect, which takes the last pixel, so w and
// h are passed without the usual minus 1.
void OutlinedBox(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h) {
  GfxSetPenColour(ctx, Colour(element.GetBorderColour()));
  GfxSetFillColour(ctx, Colour(state.backColour));
  GfxDrawRect(ctx, 0, 0, w, h);
}

int BorderStyleOf(const CElement& element) { return element.GetFrameStyle() == kFrameStyleOf1 ? 5 : 10; }

}  // namespace

RECT PaintDisplayFrame(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h,
                       DisplayFrame kind) {
  RECT box{0, 0, w - 1, h - 1};
  const uint16_t style = element.GetFrameStyle();
  const GfxColour border = Colour(element.GetBorderColour());
  const GfxColour back = Colour(state.backColour);
  // For kBand the returned box still includes the outline, so contents that fill it paint over the
  // border line.
  if (style == 0) {
    OutlinedBox(ctx, element, state, w, h);
    if (kind != DisplayFrame::kBand) GfxDeflateRect(&box, 1, 1);
    return box;
  }
  // Nothing is drawn for this style; only the transparent key is set, and contents get the full
  // box.
  if (style == kFrameStyleOf3) {
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
    return box;
  }
  if (kind == DisplayFrame::kBand) {
    const RECT outer = box;
    GfxDeflateRect(&box, kFrameBand, kFrameBand);
    GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, back);
    // The sides take the full height and the top and bottom only the width between them, so no
    // pixel is filled twice. For 100 x 50 the inner box is 5..94 by 5..44, the right band 95..99
    // and the bottom band rows 45..49.
    GfxFillRect(ctx, box.right + 1, outer.top, outer.right, outer.bottom, border);
    GfxFillRect(ctx, outer.left, outer.top, box.left - 1, outer.bottom, border);
    GfxFillRect(ctx, box.left, outer.top, box.right, box.top - 1, border);
    GfxFillRect(ctx, box.left, box.bottom + 1, box.right, outer.bottom, border);
    CElement::DrawBorder(ctx, box.left, box.top, box.right, box.bottom, BorderStyleOf(element));
    return box;
  }
  GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, border);
  GfxDeflateRect(&box, kFrameBand, kFrameBand);
  // The fill has to precede DrawBorder here, or it would wipe out the 3D edge. kInsetLate fills
  // after the border instead, but only 4 pixels further in, which leaves a ring of border colour
  // inside the edge.
  if (kind != DisplayFrame::kInsetLate) GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, back);
  CElement::DrawBorder(ctx, box.left, box.top, box.right, box.bottom, BorderStyleOf(element));
  if (kind == DisplayFrame::kInset) return box;
  GfxDeflateRect(&box, kFrameInset, kFrameInset);
  if (kind == DisplayFrame::kInsetLate) GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, back);
  return box;
}

// Unlike PaintDisplayFrame, this hands the element's own style number to DrawBorder and fills the
// background for style 16 too. A framed 100 x 40 gauge at 10, 20 covers 10..109 by 20..59 and
// returns 19..100 by 29..50.
RECT PaintGaugeFrame(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h, int x,
                     int y) {
  RECT box{x, y, x + w - 1, y + h - 1};
  const GfxColour border = Colour(element.GetBorderColour());
  if (element.GetFrameStyle() != 0) {
    GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, border);
    GfxDeflateRect(&box, kFrameBand, kFrameBand);
    CElement::DrawBorder(ctx, box.left, box.top, box.right, box.bottom, element.GetFrameStyle());
    GfxDeflateRect(&box, kFrameInset, kFrameInset);
    GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, Colour(state.backColour));
    return box;
  }
  GfxSetPenColour(ctx, border);
  GfxSetFillColour(ctx, Colour(state.backColour));
  GfxDrawRect(ctx, x, y, w, h);
  GfxDeflateRect(&box, 1, 1);
  return box;
}

void PaintInvalidLook(GfxContext* ctx, int w, int h, bool questionMark) {
  GfxFillRect(ctx, 0, 0, w - 1, h - 1, g_GfxBlackColour);
  CElement::DrawBorder(ctx, 0, 0, w - 1, h - 1, 5);
  if (questionMark) GfxDrawTextBox(ctx, 0, 0, w - 1, h - 1, 2, g_GfxWhiteColour, 0x22, 0, 0, "?", 0, 0);
}

// The result refers to the element's own state when there is one, so it must not outlive that
// state. The fallback is built on the first call and shared by all elements without a state.
const ElementState& PaintState(const CElement& element) {
  // A project may leave out every [State] section: the display then shows
  // black text in system font 1 on a white field instead of failing.
  static const ElementState fallback = [] {
    ElementState s;
    s.backColour = 0xFFFF;
    s.textOffset = 1;
    s.fontAlign = 0x22;
    return s;
  }();
  return element.GetState() ? *element.GetState() : fallback;
}

// A null buffer is given length 0, so whatever capacity the caller passed is never used to read
// from it.
uint32_t FirstItemValue(const uint8_t* buffer, size_t capacity, uint8_t memLen) {
  platform::ByteReader in(buffer, buffer ? capacity : 0);
  return TakeItemValue(in, ItemSizeOfMemLen(memLen));
}

// The reader moves on by the bytes taken, so repeated calls walk through an array of items. An
// unsupported size returns 0 without moving it.
uint32_t TakeItemValue(platform::ByteReader& in, size_t size) {
  switch (size) {
    case 1:
      return in.U8();
    case 2:
      return in.U16LE();
    case 4:
      return in.U32LE();
    default:
      return 0;
  }
}

// Works on a copy of the descriptor, so the caller's item keeps its own value pointer and
// capacity.
bool ReadItemValues(uint16_t screen, uint32_t element, const ItemDescriptor& item, uint8_t* buffer,
                    size_t capacity) {
  ItemDescriptor attached = item;
  attached.value = buffer;
  attached.valueCapacity = capacity;
  return ReadPanelItem(screen, element, &attached) != 0;
}

void RegisterElementItem(uint16_t screen, uint32_t element, const ItemDescriptor& item) {
  if (ElementItemRegistrar registrar = GetElementItemRegistrar()) registrar(screen, element, item);
}

// Casting NaN or an out-of-range double to an integer is undefined, so those cases leave first.
// The upper limit rounds to 2^63 as a double, hence >=. Examples: 3.9 gives 3, -1.5 gives
// 0xFFFFFFFF, and 4294967297.0 gives 1.
uint32_t TruncateToWord(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return 0xFFFFFFFFu;
  if (value <= -9223372036854775808.0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

std::string FixedText(double value, int width, int precision) {
  // Enough for the longest result: 309 digits, a sign, the point and the 60 decimals that
  // precision is capped at.
  char digits[400];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed,
                                    precision < 0 ? 0 : precision > 60 ? 60 : precision);
  std::string text = result.ec == std::errc() ? std::string(digits, result.ptr) : std::string("0");
  // Width only pads and never cuts: 3.14159 with width 8 and precision 2 becomes "3.14" behind
  // four blanks. A width of 400 or more is ignored.
  if (width > 0 && text.size() < static_cast<size_t>(width) && width < 400) text.insert(0, width - text.size(), ' ');
  return text;
}

bool TextPictureSize(int32_t key, int* width, int* height) {
  const CPrivateAVISBitmap* bank = g_PictureBank[kTextPictureBank];
  const CAVISBitmap* record = bank && key != -1 ? bank->Find(key) : nullptr;
  // The data is checked against its length before the size is read from it. On false, width and
  // height are left untouched.
  if (!record || !GfxPictureFits(record->GetData(), record->GetLength())) return false;
  *width = GfxGetPictureWidth(record->GetData());
  *height = GfxGetPictureHeight(record->GetData());
  return true;
}

void DrawStateTextPicture(GfxContext* ctx, const RECT& box, const ElementState& state) {
  GfxDrawTextPicture(ctx, box.left, box.top, box.right, box.bottom, state.textOffsets, state.textOffset,
                     Colour(state.fontColour), state.fontAlign, 0, 0);
}

void DrawDisplayText(GfxContext* ctx, const RECT& box, const ElementState& state, int32_t fontOffset,
                     const char* text) {
  if (fontOffset == -1) {
    GfxDrawTextBox(ctx, box.left, box.top, box.right, box.bottom, state.textOffset, Colour(state.fontColour),
                   state.fontAlign, 0, 0, text, 0, 0);
    return;
  }
  GfxTextStyle style;
  style.colour = static_cast<int32_t>(state.fontColour);
  style.alignment = state.fontAlign;
  GfxDrawBankFontTextBox(ctx, text, fontOffset, box.left, box.top, box.right, box.bottom, style, 0, 0, 0, 0);
}

// The font number goes into textOffset, the same field DrawStateTextPicture passes on as a text
// id, so one state cannot serve both uses.
int ParseFontSizeKey(ElementState* state, const char* value) {
  if (!state) return 0;
  state->textOffset = ProjectNumber(value);
  return 1;
}

// 0x12 (18) prints as "12" and returns 12, while 0x1A prints as "1A", is not all digits, and comes
// back unchanged as 26.
uint32_t BcdStateIndex(uint32_t value) {
  const std::string text = gfx_number::FormatUnsigned(value, 16);
  if (!GfxIsDigitText(text.c_str())) return value;
  return gfx_number::ParseUnsigned32(text.c_str(), 10);
}

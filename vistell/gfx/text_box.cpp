/*
 * Places text lines and pictures in boxes and draws them into a context. Callers' boxes have
 * inclusive corners, and the alignment byte is read as two nibbles, horizontal and vertical. Text
 * goes through GfxSplitTextLines and is then measured and drawn line by line. Pictures come from
 * the project source through BankPicture, which yields null for anything that cannot be drawn, and
 * the drawing functions accept that null and do nothing. Pictures with see-through pixels are
 * composed in a temporary context and carried over by GfxCopyContextRegion. A clip changed here is
 * put back by SavedClip, but pen colour and font are restored only by GfxDrawTextBox.
 */
#include "vistell/gfx/text_box.h"

#include <algorithm>
#include <cstring>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/project_source.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"

namespace {

// A buffer from the library's allocator, freed on every path.
class PictureBuffer {
 public:
  // A size of zero or less gives a null buffer just as a failed allocation does, so users have to
  // test get() before writing.
  explicit PictureBuffer(std::int64_t bytes)
      : data_(bytes > 0 ? static_cast<GfxPicture*>(GfxAlloc(static_cast<size_t>(bytes))) : nullptr) {}
  ~PictureBuffer() { GfxFree(data_); }
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;
  GfxPicture* get() const { return data_; }

 private:
  GfxPicture* data_;
};

// Takes the clip on construction and puts it back on every return path. Nested uses unwind
// innermost first, so GfxDrawPictureClipped can run inside GfxDrawTextPictureImage without losing
// the outer clip.
class SavedClip {
 public:
  explicit SavedClip(GfxContext* ctx) : ctx_(ctx) { GfxGetClip(ctx, &l_, &t_, &r_, &b_); }
  ~SavedClip() { GfxSetClip(ctx_, l_, t_, r_, b_); }
  SavedClip(const SavedClip&) = delete;
  SavedClip& operator=(const SavedClip&) = delete;

 private:
  GfxContext* ctx_;
  int l_ = 0, t_ = 0, r_ = 0, b_ = 0;
};

// One-bit rows, most significant bit first, each set bit a pixel in the pen
// colour; padding bits of a row's last byte are drawn too.
void DrawBits(GfxContext* ctx, int x, int y, const uint8_t* rows, int rowBytes, int h) {
  // Only the rows and bytes that reach the clip are looked at: a long text
  // scrolled through a narrow box is mostly outside it.
  auto floorDiv8 = [](int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); };
  // The differences are taken in 64 bits so that far-off positions cannot overflow before they are
  // clamped to the picture's rows.
  const int firstRow = static_cast<int>(std::clamp<int64_t>(int64_t{ctx->clipTop} - y, 0, h));
  const int endRow = static_cast<int>(std::clamp<int64_t>(int64_t{ctx->clipBottom} - y + 1, 0, h));
  // Division must round down, not towards zero, for a clip edge left of the picture: -1 gives byte
  // -1, and -9 gives -2. With x = 0 and a clip of 10..20 the bytes 1 and 2 are visited, that is
  // pixels 8..23, so the bytes at the edges are passed on whole.
  const int firstByte = static_cast<int>(std::clamp<int64_t>(floorDiv8(int64_t{ctx->clipLeft} - x), 0, rowBytes));
  const int endByte = static_cast<int>(std::clamp<int64_t>(floorDiv8(int64_t{ctx->clipRight} - x) + 1, 0, rowBytes));
  for (int row = firstRow; row < endRow; ++row) {
    const uint8_t* bytes = rows + static_cast<size_t>(row) * rowBytes;
    for (int i = firstByte; i < endByte; ++i) {
      if (bytes[i] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (bytes[i] & (0x80 >> bit)) GfxDrawPixel(ctx, x + i * 8 + bit, y + row);
      }
    }
  }
}

// The row size depends on the flag: a picture 33 pixels wide has 5-byte rows normally and 8-byte
// rows when stored as reversed words.
void DrawOneBitPicture(GfxContext* ctx, int x, int y, const GfxPicture* picture) {
  const int w = GfxGetPictureWidth(picture), h = GfxGetPictureHeight(picture);
  const uint8_t* rows = GfxPictureRows(picture);
  if ((picture[5] & kGfxPictureReversedWords) == 0) {
    DrawBits(ctx, x, y, rows, (w + 7) / 8, h);
    return;
  }
  // Rows of 32-bit words stored with their bytes reversed: the record holds
  // rows rounded up to 32 pixels, which whoever loaded it has checked.
  const int rowBytes = (w + 31) / 32 * 4;
  const size_t want = static_cast<size_t>(rowBytes) * h;
  // The swap works on a copy because the picture is const and may be the bank's own record.
  std::vector<uint8_t> copy(rows, rows + want);
  for (size_t i = 0; i + 3 < want; i += 4) {
    std::swap(copy[i], copy[i + 3]);
    std::swap(copy[i + 1], copy[i + 2]);
  }
  DrawBits(ctx, x, y, copy.data(), rowBytes, h);
}

// Drawn through a keyed temporary context so that key pixels are skipped
// whether or not the picture's own key flag is set.
void DrawKeyedPicture(GfxContext* ctx, int x, int y, const GfxPicture* picture, GfxColour key) {
  // The context is cleared to the key before the picture is drawn, so pixels the picture leaves
  // alone count as see-through too. If the temporary context cannot be made, nothing is drawn.
  const int w = GfxGetPictureWidth(picture), h = GfxGetPictureHeight(picture);
  GfxScopedContext scoped(w, h);
  GfxContext* temp = scoped.get();
  if (temp == nullptr) return;
  GfxClearContext(temp, key);
  GfxSetTransparentColour(temp, key);
  GfxDrawPicture(temp, 0, 0, picture);
  GfxCopyContextRegion(ctx, temp, 0, 0, w, h, x, y);
}

constexpr int kTextPictureBank = 3;

// The picture stored under the key in bank n; null when the bank, the key or
// a whole picture is missing (a record too short for its rows is not drawn).
const GfxPicture* BankPicture(int bank, int32_t key) {
  // A key of -1 means no picture and is not looked up. The result is the pointer BankRecord gave,
  // not a copy, so callers must not free or change it.
  const GfxProjectSource* source = GfxGetProjectSource();
  std::size_t length = 0;
  const std::uint8_t* record = source && key != -1 ? source->BankRecord(bank, key, &length) : nullptr;
  if (record == nullptr || !GfxPictureFits(record, length)) return nullptr;
  return record;
}

// A language without an entry yields -1, which BankPicture turns into null, so no picture of
// another language is shown in its place.
const GfxPicture* TextPicture(std::span<const int32_t> langIds, int32_t id) {
  return BankPicture(kTextPictureBank, GfxPickLanguageEntry(langIds, id, -1));
}

const GfxPicture* RefPicture(const GfxPictureRef& ref) { return BankPicture(GfxPictureRefBank(ref), ref.key); }

// The own-position value 136 is 0x88, which matches no centre, right, middle or bottom value in
// either nibble, so it leaves a position at the top-left.
int Horizontal(uint8_t alignment) { return alignment & 0x0F; }
int Vertical(uint8_t alignment) { return alignment & 0xF0; }

// The complement of a colour as an inverted text background: a 16-colour
// index keeps its low 8 bits.
GfxColour InvertedColour(GfxColour colour) {
  const CEmuPainter* painter = GfxGetPainter();
  GfxColour inverted = ~colour;
  if (painter != nullptr && painter->GetColourMode() == kGfxColours16) inverted &= 0xFF;
  return inverted;
}

// Lines aligned in the w x h box at x, y, shared by the two in-box forms.
void DrawLinesInBox(GfxContext* ctx, int w, int h, int font, GfxColour colour, uint8_t alignment,
                    const char* text, int x, int y, size_t buffer, bool split) {
  if (ctx == nullptr || text == nullptr) return;
  const std::vector<std::string> lines = GfxSplitTextLines(text, buffer, split);
  // One height, measured on the whole text, serves as the step for every line. GfxDrawTextBox
  // steps by one pixel less.
  const int lh = GfxGetTextHeight(text, font);
  GfxSetPenColour(ctx, colour);
  GfxSetFont(ctx, font);
  const int count = static_cast<int>(lines.size());
  int y0 = 0;
  // Two lines of 16 in a height of 40 start at (40 - 32) >> 1 = 4. Text taller than the box gives
  // a negative start and begins above it; no clip is set here to cut it off.
  if (Vertical(alignment) == kGfxAlignMiddle) y0 = (h - count * lh) >> 1;
  if (Vertical(alignment) == kGfxAlignBottom) y0 = h - count * lh;
  for (const std::string& line : lines) {
    const int tw = GfxGetTextWidth(line.c_str(), 0, font);
    int x0 = 0;
    if (Horizontal(alignment) == kGfxAlignCentre) x0 = (w - tw) >> 1;
    if (Horizontal(alignment) == kGfxAlignRight) x0 = w - tw;
    GfxDrawText(ctx, x0 + x, y0 + y, line.c_str());
    y0 += lh;
  }
}

}  // namespace

// The result has at least one line, empty for null or empty text, so callers can count and loop
// without a special case. One byte of the buffer size is kept for a terminator: 256 lets 255
// characters through.
std::vector<std::string> GfxSplitTextLines(const char* text, size_t bufferBytes, bool split) {
  std::vector<std::string> lines(1);
  if (text == nullptr || bufferBytes == 0) return lines;
  const size_t length = strnlen(text, bufferBytes - 1);
  for (size_t i = 0; i < length; ++i) {
    if (split && text[i] == '|') {
      // "A|B" gives two lines, "A||B" three with an empty one in the middle, and "A|" just one.
      // The test uses the cut length, so a '|' that the cut leaves in last place adds no line
      // either.
      if (i + 1 < length) {
        if (lines.size() == kGfxTextBoxMaxLines) break;
        lines.emplace_back();
      }
      continue;
    }
    lines.back().push_back(text[i]);
  }
  return lines;
}

// For a box 0..99 and a width of 20, centred gives (99 - 19) >> 1 = 40 and right gives 79,
// covering 79..98. For rows 0..49 and a height of 10, bottom gives 40, covering 40..49.
POINT GfxTextPicturePosition(int x1, int y1, int x2, int y2, int w, int h, uint8_t alignment) {
  POINT p{x1, y1};
  if (Horizontal(alignment) == kGfxAlignCentre) p.x = (x1 + x2 - (w - 1)) >> 1;
  if (Horizontal(alignment) == kGfxAlignRight) p.x = x2 - w;
  if (Vertical(alignment) == kGfxAlignMiddle) p.y = (y1 + y2 - (h - 1)) >> 1;
  if (Vertical(alignment) == kGfxAlignBottom) p.y = y2 - (h - 1);
  return p;
}

// Differs from GfxTextPicturePosition only for right alignment, where the picture ends on x2
// itself: box 0..99 and width 20 give 80, covering 80..99. A picture larger than the box gets a
// position before x1 or y1 when centred, right or bottom aligned.
POINT GfxAlignedPicturePosition(int x1, int y1, int x2, int y2, int w, int h, uint8_t alignment) {
  POINT p{x1, y1};
  if (alignment == kGfxAlignOwnPosition) return p;
  if (Horizontal(alignment) == kGfxAlignCentre) p.x = (x1 + 1 + x2 - w) >> 1;
  if (Horizontal(alignment) == kGfxAlignRight) p.x = x2 + 1 - w;
  if (Vertical(alignment) == kGfxAlignMiddle) p.y = (y1 + 1 + y2 - h) >> 1;
  if (Vertical(alignment) == kGfxAlignBottom) p.y = y2 + 1 - h;
  return p;
}

bool GfxIsLabelPictureFormat(int format) {
  return format == 1 || format == 2 || format == 4 || format == 8 || format == 16;
}

// dx and dy are a shift, not a target position: source pixel x, y lands on x + dx, y + dy.
void GfxCopyContextRegion(GfxContext* target, GfxContext* source, int x1, int y1, int x2, int y2,
                          int dx, int dy) {
  if (target == nullptr || source == nullptr) return;
  // Only the block the source holds and the target can still change is
  // taken: the same pixels, at that block's cost. (A reversed block, or one
  // from before the source's corner, is taken as asked.)
  if (0 <= x1 && x1 <= x2 && 0 <= y1 && y1 <= y2) {
    // The target's limits are moved back into source coordinates by subtracting the shift. If the
    // source holds 0..49, the target can change 10..30 and dx is 5, then columns 5..25 are taken
    // and land on 10..30.
    const RECT held = GfxHeldRect(source), drawable = GfxDrawableRect(target);
    x1 = std::max({x1, static_cast<int>(held.left), static_cast<int>(drawable.left) - dx});
    y1 = std::max({y1, static_cast<int>(held.top), static_cast<int>(drawable.top) - dy});
    x2 = std::min({x2, static_cast<int>(held.right), static_cast<int>(drawable.right) - dx});
    y2 = std::min({y2, static_cast<int>(held.bottom), static_cast<int>(drawable.bottom) - dy});
    if (x1 > x2 || y1 > y2) return;
  }
  PictureBuffer buffer(GfxGetPictureBytes(x1, y1, x2, y2));
  if (buffer.get() == nullptr) return;
  GfxGetPicture(source, x1, y1, x2, y2, buffer.get());
  GfxDrawPicture(target, x1 + dx, y1 + dy, buffer.get());
}

// The box only positions the picture; it does not clip it, so a larger picture can reach past the
// box as far as the context's own clip lets it.
void GfxDrawPictureAligned(GfxContext* ctx, int x1, int y1, int x2, int y2,
                           const GfxPicture* picture, uint8_t alignment, int dx, int dy) {
  if (ctx == nullptr || picture == nullptr || !GfxIsLabelPictureFormat(GfxGetPictureFormat(picture))) {
    return;
  }
  POINT p = GfxAlignedPicturePosition(x1, y1, x2, y2, GfxGetPictureWidth(picture),
                                      GfxGetPictureHeight(picture), alignment);
  GfxDrawPicture(ctx, p.x + dx, p.y + dy, picture);
}

void GfxDrawPictureClipped(GfxContext* ctx, int x, int y, const GfxPicture* picture,
                           const RECT* clip) {
  if (ctx == nullptr || picture == nullptr) return;
  SavedClip saved(ctx);
  // A null clip keeps the one already set, which GfxDrawTextPictureImage relies on.
  if (clip != nullptr) GfxSetClip(ctx, clip->left, clip->top, clip->right, clip->bottom);
  // One-bit pictures use the context's current pen colour, so the caller sets it first. The other
  // formats carry their key in the record: byte 11 for 4 and 8 bits, bytes 10 and 11, low byte
  // first, for 16. Format 2 passes GfxIsLabelPictureFormat but draws nothing here.
  switch (picture[4]) {
    case 1:
      DrawOneBitPicture(ctx, x, y, picture);
      break;
    case 4:
    case 8:
      DrawKeyedPicture(ctx, x, y, picture, picture[11]);
      break;
    case 16:
      DrawKeyedPicture(ctx, x, y, picture, picture[10] | (picture[11] << 8));
      break;
    default:
      break;
  }
}

void GfxInvertColours(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  if (ctx == nullptr) return;
  const RECT wanted{x1, y1, x2, y2};
  const RECT held = GfxHeldRect(ctx);
  RECT r{};
  // The area is cut to what the context holds before the buffer is sized, so a huge rectangle
  // costs no more than the context.
  if (!GfxIntersectRect(&r, &wanted, &held)) return;
  PictureBuffer buffer(GfxGetPictureBytes(r.left, r.top, r.right, r.bottom));
  GfxPicture* picture = buffer.get();
  if (picture == nullptr) return;
  GfxGetPicture(ctx, r.left, r.top, r.right, r.bottom, picture);
  // Pixels of the transparent key keep their value, so see-through areas stay see-through after
  // the inversion.
  const GfxColour key = g_GfxTransparentKey;
  const CEmuPainter* painter = GfxGetPainter();
  const int colours = painter != nullptr ? painter->GetColourMode() : 0;
  uint8_t* data = GfxPictureRows(picture);
  const size_t bytes = static_cast<size_t>(std::max<std::int64_t>(0, GfxGetPictureDataBytes(picture)));
  // Each byte holds two pixels and each nibble is tested on its own: with key 0xA, the byte 0x3A
  // becomes 0xCA.
  if (colours == kGfxColours16) {
    for (size_t i = 0; i < bytes; ++i) {
      int hi = data[i] >> 4, lo = data[i] & 0x0F;
      if (hi != key) hi = ~hi & 0x0F;
      if (lo != key) lo = ~lo & 0x0F;
      data[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
  } else if (colours == kGfxColours256) {
    for (size_t i = 0; i < bytes; ++i) {
      if (data[i] != key) data[i] = static_cast<uint8_t>(~data[i]);
    }
  } else {
    // Both bytes of a pixel are compared together, as one of them alone may match the key by
    // chance. 0x001F becomes 0xFFE0. This branch also runs when there is no painter.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      const int pixel = data[i] | (data[i + 1] << 8);
      if (pixel == key) continue;
      data[i] = static_cast<uint8_t>(~data[i]);
      data[i + 1] = static_cast<uint8_t>(~data[i + 1]);
    }
  }
  GfxDrawPicture(ctx, r.left, r.top, picture);
}

void GfxDrawTextBox(GfxContext* ctx, int x1, int y1, int x2, int y2, int font, GfxColour colour,
                    uint8_t alignment, int split, int invert, const char* text, int dx, int dy) {
  if (ctx == nullptr || text == nullptr) return;
  SavedClip clip(ctx);
  // The clip is the box without dx and dy, so the offset slides the text behind a fixed window, as
  // scrolling needs.
  GfxSetClip(ctx, x1, y1, x2, y2);
  // Pen colour and font must be read before they are set below, as they are put back by hand at
  // the end.
  const GfxColour pen = ctx->penColour;
  const int oldFont = ctx->font;
  const std::vector<std::string> lines = GfxSplitTextLines(text, kGfxTextBoxBuffer, split != 0);
  // Lines are set one pixel closer than the text height. Two lines of height 16 in rows 0..39 step
  // by 15, so middle alignment starts at (39 - 30) >> 1 = 4 and bottom at 9.
  const int lh = GfxGetTextHeight(text, font) - 1;
  GfxSetPenColour(ctx, colour);
  GfxSetFont(ctx, font);
  const int count = static_cast<int>(lines.size());
  int y = y1;
  if (Vertical(alignment) == kGfxAlignMiddle) y = (y1 + y2 - count * lh) >> 1;
  if (Vertical(alignment) == kGfxAlignBottom) y = y2 - count * lh;
  for (const std::string& line : lines) {
    const int tw = GfxGetTextWidth(line.c_str(), 0, font);
    int x = x1;
    if (Horizontal(alignment) == kGfxAlignCentre) x = (x1 + x2 - tw) >> 1;
    if (Horizontal(alignment) == kGfxAlignRight) x = x2 - tw;
    // The background is filled before the line is drawn, or it would cover the text. It spans the
    // measured text width, not the whole box.
    if (invert) GfxFillRect(ctx, x + dx, y + dy, x + tw + dx, y + lh + dy, InvertedColour(colour));
    GfxDrawText(ctx, x + dx, y + dy, line.c_str());
    y += lh;
  }
  GfxSetFont(ctx, oldFont);
  GfxSetPenColour(ctx, pen);
}

void GfxDrawTextInBox(GfxContext* ctx, int w, int h, int font, GfxColour colour, uint8_t alignment,
                      const char* text, int x, int y) {
  // The 68-byte work buffer cuts the text to 67 characters, all lines and their '|' marks
  // together.
  DrawLinesInBox(ctx, w, h, font, colour, alignment, text, x, y, kGfxTextInBoxBuffer, true);
}

void GfxDrawTextInBoxEx(GfxContext* ctx, int w, int h, int font, GfxColour colour, uint8_t alignment,
                        const char* text, int x, int y, int split) {
  // Only the value 1 splits here, while GfxDrawTextBox splits for any value but 0.
  DrawLinesInBox(ctx, w, h, font, colour, alignment, text, x, y, kGfxTextBoxBuffer, split == 1);
}

int GfxPictureRefBank(const GfxPictureRef& ref) { return ref.bankKind == kGfxSystemPictureBankKind ? 5 : 1; }

void GfxDrawTextPictureImage(GfxContext* ctx, int x1, int y1, int x2, int y2, const GfxPicture* picture,
                             GfxColour colour, uint8_t alignment, int dx, int dy) {
  if (ctx == nullptr || picture == nullptr || !GfxIsLabelPictureFormat(GfxGetPictureFormat(picture))) return;
  SavedClip clip(ctx);
  // As in GfxDrawTextBox, the clip ignores dx and dy, so a shifted picture is cut at the box
  // edges.
  GfxSetClip(ctx, x1, y1, x2, y2);
  const POINT p = GfxTextPicturePosition(x1, y1, x2, y2, GfxGetPictureWidth(picture),
                                         GfxGetPictureHeight(picture), alignment);
  GfxSetPenColour(ctx, colour);
  GfxDrawPictureClipped(ctx, p.x + dx, p.y + dy, picture, nullptr);
}

void GfxDrawPictureRefImage(GfxContext* ctx, int x1, int y1, int x2, int y2, const GfxPictureRef& ref,
                            const GfxPicture* picture, int dx, int dy) {
  if (ctx == nullptr || ref.key == -1 || picture == nullptr ||
      !GfxIsLabelPictureFormat(GfxGetPictureFormat(picture))) {
    return;
  }
  // Corners are inclusive, so 0..19 is 20 wide; a box with reversed corners draws nothing.
  const int W = x2 - x1 + 1, H = y2 - y1 + 1;
  if (W <= 0 || H <= 0) return;
  // This one colour serves as background and as transparent colour of the temporary context. The
  // two must stay equal, or the background would be copied over the target.
  const GfxColour seeThrough = ref.colourFlag ? ref.colour : g_GfxTransparentKey;
  // Only the part that lands where ctx can still change is made.
  RECT part{};
  if (!GfxPartLandingOn(ctx, x1, y1, W, H, &part)) return;
  GfxScopedContext scoped(W, H, part);
  GfxContext* temp = scoped.get();
  if (temp == nullptr) return;
  GfxClearContext(temp, seeThrough);
  GfxSetTransparentColour(temp, seeThrough);
  GfxSetFillColour(temp, -1);
  const uint8_t alignment = static_cast<uint8_t>(ref.alignment);
  const bool own = ref.alignment == kGfxAlignOwnPosition;
  // Without colourFlag the own position goes in as the box corner, which alignment 136 returns
  // unchanged. dx and dy shift the picture in this branch only.
  if (!ref.colourFlag) {
    GfxDrawPictureAligned(temp, own ? ref.x : 0, own ? ref.y : 0, W - 1, H - 1, picture, alignment, dx, dy);
  } else if (own) {
    GfxDrawPicture(temp, ref.x, ref.y, picture);
  } else {
    POINT p = GfxAlignedPicturePosition(0, 0, W - 1, H - 1, GfxGetPictureWidth(picture),
                                        GfxGetPictureHeight(picture), alignment);
    // A picture larger than the box is held at its top-left here: 30 pixels centred in 20 give (20
    // - 30) >> 1 = -5, raised to 0, so the left part shows and not the middle.
    GfxDrawPicture(temp, std::max<int>(0, p.x), std::max<int>(0, p.y), picture);
  }
  // Every pixel of the see-through colour, background and picture alike,
  // leaves the target as it was.
  GfxCopyContextRegion(ctx, temp, 0, 0, W - 1, H - 1, x1, y1);
}

// Without a project source or languages the plain value is used. Otherwise the current language
// picks from entries: with {7, 9}, language 1 gives 9 and language 2 gives missing, not value.
int32_t GfxPickLanguageEntry(std::span<const int32_t> entries, int32_t value, int32_t missing) {
  const GfxProjectSource* source = GfxGetProjectSource();
  if (source == nullptr || source->LanguageCount() == 0) return value;
  const size_t language = source->CurrentLanguage();
  return language < entries.size() ? entries[language] : missing;
}

// -1 tells a caller that there is no usable picture for the current language.
int GfxGetTextPictureWidth(std::span<const int32_t> langIds, int32_t id) {
  const GfxPicture* picture = TextPicture(langIds, id);
  return picture ? GfxGetPictureWidth(picture) : -1;
}

void GfxDrawTextPicture(GfxContext* ctx, int x1, int y1, int x2, int y2, std::span<const int32_t> langIds,
                        int32_t id, GfxColour colour, uint8_t alignment, int dx, int dy) {
  GfxDrawTextPictureImage(ctx, x1, y1, x2, y2, TextPicture(langIds, id), colour, alignment, dx, dy);
}

void GfxDrawTextPictureAt(GfxContext* ctx, int x, int y, int32_t key, const RECT* clip) {
  // The key is used as it is, with no choice by language, and a one-bit picture takes the pen
  // colour the context already has.
  GfxDrawPictureClipped(ctx, x, y, BankPicture(kTextPictureBank, key), clip);
}

int GfxGetPictureRefWidth(const GfxPictureRef& ref) {
  const GfxPicture* picture = RefPicture(ref);
  return picture ? GfxGetPictureWidth(picture) : -1;
}

int GfxGetPictureRefHeight(const GfxPictureRef& ref) {
  const GfxPicture* picture = RefPicture(ref);
  return picture ? GfxGetPictureHeight(picture) : -1;
}

// The picture is looked up again on each call, so a changed bank record shows at the next drawing.
void GfxDrawPictureRef(GfxContext* ctx, int x1, int y1, int x2, int y2, const GfxPictureRef& ref, int dx, int dy) {
  GfxDrawPictureRefImage(ctx, x1, y1, x2, y2, ref, RefPicture(ref), dx, dy);
}

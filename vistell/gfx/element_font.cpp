/*
 * Loads bitmap fonts from project text, measures and draws text with them, and lays out lines in a
 * box. GfxParseProjectFont copies a blob into a list shared by the whole process and registers it
 * as a slot font; GfxFreeProjectFonts undoes both. Drawing does not use that list: the caller
 * passes a blob, or a key that GfxDrawBankFontTextBox looks up in the project source. The font's
 * tag decides layout and character range, and widths and pixels both come from ElementGlyph.
 */
#include "vistell/gfx/element_font.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/project_source.h"
#include "vistell/gfx/system_font.h"

namespace {

constexpr std::size_t kMaxBoxText = 259;
// Once this many lines exist, further '|' characters stay in the last line as text.
constexpr int kMaxBoxLines = 33;

// Owns one blob. Moving the struct, also when the list grows, leaves the bytes at their address,
// so the pointer given to GfxRegisterFont stays valid until the list is cleared.
struct ProjectFont {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

std::vector<ProjectFont>& ProjectFonts() {
  static std::vector<ProjectFont> fonts;
  return fonts;
}

bool IsExtendedFont(const GfxFontBlob& font) { return font.HasTag("5E") || font.HasTag("5F"); }
bool IsWideFont(const GfxFontBlob& font) { return IsExtendedFont(font) || font.HasTag("5C"); }

// The character a byte is read as, by the font's tag.
int TableChar(int c, const GfxFontBlob& font) {
  // Callers may pass any int; the mask brings it into byte range before the comparisons.
  c &= 0xFF;
  if (IsExtendedFont(font) && font.ByteAt(7) != '0') {
    const bool blank = c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    return blank ? 0x20 : c;
  }
  // 0x7F passes in this range, although DrawChar has already made it a blank when text is drawn.
  return c < 0x20 || c > 0x7F ? 0x20 : c;
}

// The character a byte is drawn as: the drawing turns control bytes, 0x7F
// and the undefined Windows-1252 bytes into the blank first.
int DrawChar(int c) {
  c &= 0xFF;
  if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return 0x20;
  return c;
}

GfxGlyph ElementGlyph(int c, const GfxFontBlob& font) {
  GfxGlyph glyph;
  GfxReadBlobGlyph(font, IsWideFont(font) ? GfxBlobLayout::kWide : GfxBlobLayout::kByte, TableChar(c, font), &glyph);
  return glyph;
}

// Reads leading digits and ignores what follows them, so a value with trailing characters is
// accepted. Returns false without setting out for a null text, no digits or a number too large for
// long.
bool ParseDecimal(const char* text, long* out) {
  if (!text) return false;
  char* endp = nullptr;
  // strtol sets errno on overflow but does not clear it, so an older error would be taken for a
  // failure here.
  errno = 0;
  const long v = std::strtol(text, &endp, 10);
  if (endp == text || errno != 0) return false;
  *out = v;
  return true;
}

}  // namespace

int GfxParseProjectFont(const std::uint8_t** cursor, const std::uint8_t* end, const char* key, const char* value) {
  if (!key || std::strncmp(key, "Font", 4) != 0) return 0;
  long slot = -1, length = 0;
  if (!cursor || !*cursor || !end || end < *cursor) return -1;
  // An unreadable slot number does not reject the entry: the blob is still stored and skipped,
  // just not registered.
  if (!ParseDecimal(key + 4, &slot)) slot = -1;
  // The length must be known to be positive before the cast, since a negative one would turn into
  // a huge size.
  if (!ParseDecimal(value, &length) || length <= 0 || static_cast<std::size_t>(length) > static_cast<std::size_t>(end - *cursor))
    return -1;
  ProjectFont font;
  font.bytes.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]);
  if (!font.bytes) return 1;  // nothing registered, the cursor stays
  font.size = static_cast<std::size_t>(length);
  std::memcpy(font.bytes.get(), *cursor, font.size);
  if (slot >= 0 && slot < kGfxFontSlots) GfxRegisterFont(static_cast<int>(slot), font.bytes.get(), font.size);
  ProjectFonts().push_back(std::move(font));
  // Two bytes for the line end are skipped too, but never beyond end: a blob of 100 bytes with 101
  // left moves the cursor by 101.
  const std::size_t skip = std::min<std::size_t>(static_cast<std::size_t>(length) + 2, static_cast<std::size_t>(end - *cursor));
  *cursor += skip;
  return 1;
}

void GfxFreeProjectFonts() {
  // Every blob is withdrawn before clear releases the memory it points to.
  for (const ProjectFont& f : ProjectFonts()) GfxForgetFontBlob(f.bytes.get());
  ProjectFonts().clear();
}

int GfxGetElementFontHeight(const GfxFontBlob& font) {
  if (font.empty()) return 0;
  return GfxBlobHeight(font, IsWideFont(font) ? GfxBlobLayout::kWide : GfxBlobLayout::kByte);
}

int GfxGetElementFontCharWidth(int c, const GfxFontBlob& font) {
  if (font.empty()) return 0;
  return ElementGlyph(c, font).width;
}

const std::uint8_t* GfxGetElementFontGlyph(int c, const GfxFontBlob& font) {
  if (font.empty()) return nullptr;
  return ElementGlyph(c, font).bits;
}

int GfxGetElementFontTextWidth(const char* text, const GfxFontBlob& font) {
  if (!text || font.empty()) return 0;
  int width = 0;
  for (const char* p = text; *p; ++p) width += ElementGlyph(static_cast<std::uint8_t>(*p), font).width;
  return width;
}

void GfxDrawElementFontText(GfxContext* ctx, const char* text, const GfxFontBlob& font, int x, int y) {
  if (!ctx || !text || font.empty()) return;
  const int height = GfxGetElementFontHeight(font);
  // Text wholly right of, below or above the clip is skipped. There is no test for the left side,
  // because text starting there can still reach into view.
  if (x > ctx->clipRight || y > ctx->clipBottom || y + height <= ctx->clipTop) return;
  for (const char* p = text; *p; ++p) {
    const GfxGlyph glyph = ElementGlyph(DrawChar(static_cast<std::uint8_t>(*p)), font);
    const GfxRowKind kind = GfxGlyphRowKind(glyph);
    // A glyph that fails this test is not drawn, but its width still advances x.
    if (GfxGlyphFits(glyph, kind)) {
      GfxForEachGlyphBit(glyph.bits, glyph.width, glyph.height, kind,
                         [&](int k, int r) { GfxDrawPoint(ctx, x + k, y + r); });
    }
    x += glyph.width;
    if (x > ctx->clipRight) break;
  }
}

// Splits the text, sets pen colour and clip to the style and the box, places each line by its
// alignment, and restores both settings at the end. An early return added between setting and
// restoring would leave the context changed.
void GfxDrawElementFontTextBox(GfxContext* ctx, const char* text, const GfxFontBlob& font, int x1, int y1, int x2,
                               int y2, GfxTextStyle style, std::uint8_t split, std::uint8_t background, int dx,
                               int dy) {
  if (!ctx || !text || font.empty()) return;
  std::string copy(text, strnlen(text, kMaxBoxText));
  std::vector<std::string> lines;
  if (split) {
    std::size_t start = 0;
    lines.emplace_back();
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (copy[i] == '|' && static_cast<int>(lines.size()) < kMaxBoxLines) {
        lines.back() = copy.substr(start, i - start);
        start = i + 1;
        // A '|' at the very end opens no further line, while one in the middle can leave an empty
        // line: "A||B" gives "A", "" and "B".
        if (start < copy.size()) lines.emplace_back();
      }
    }
    if (start < copy.size()) lines.back() = copy.substr(start);
  } else {
    lines.push_back(copy);
  }
  // Lines advance by one row less than the font height.
  const int lh = GfxGetElementFontHeight(font) - 1;
  const GfxColour pen = GfxSetPenColour(ctx, style.colour);
  int left, top, right, bottom;
  GfxGetClip(ctx, &left, &top, &right, &bottom);
  GfxSetClip(ctx, x1, y1, x2, y2);
  const int count = static_cast<int>(lines.size());
  int y;
  // The high nibble places the block of lines. With y1 = 0, y2 = 100 and two lines of 15, the
  // middle starts at 35 and the bottom at 70. A block taller than the box starts above y1 and is
  // clipped.
  switch (style.alignment & 0xF0) {
    case 0x20: y = (y1 + y2 - count * lh) >> 1; break;
    case 0x40: y = y2 - count * lh; break;
    default: y = y1; break;
  }
  for (const std::string& line : lines) {
    const int w = GfxGetElementFontTextWidth(line.c_str(), font);
    int x;
    switch (style.alignment & 0x0F) {
      case 2: x = (x1 + x2 - w) >> 1; break;
      case 4: x = x2 - w; break;
      default: x = x1; break;
    }
    // Filled before the text so that the glyphs lie on top, just as wide as the line and in the
    // complement of the text colour. dx and dy shift fill and text but not the clip.
    if (background) GfxFillRect(ctx, x + dx, y + dy, x + w + dx, y + lh + dy, ~style.colour);
    GfxDrawElementFontText(ctx, line.c_str(), font, x + dx, y + dy);
    y += lh;
  }
  GfxSetClip(ctx, left, top, right, bottom);
  GfxSetPenColour(ctx, pen);
}

// The font bank of the project (records of type "ZF").
constexpr int kFontBank = 4;

void GfxDrawBankFontTextBox(GfxContext* ctx, const char* text, std::int32_t fontKey, int x1, int y1, int x2, int y2,
                            GfxTextStyle style, std::uint8_t split, std::uint8_t background, int dx, int dy) {
  // A missing source and a missing record both leave record null, so one test covers them.
  const GfxProjectSource* source = GfxGetProjectSource();
  std::size_t length = 0;
  const std::uint8_t* record = source ? source->BankRecord(kFontBank, fontKey, &length) : nullptr;
  if (!record) return;
  const GfxFontBlob font{record, length};
  GfxDrawElementFontTextBox(ctx, text, font, x1, y1, x2, y2, style, split, background, dx, dy);
}

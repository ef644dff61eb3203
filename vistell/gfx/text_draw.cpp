/*
 * Text is walked here byte by byte; a byte with its top bit set opens a two-byte character, and a
 * pair cut short by the terminating zero counts as one byte. GfxDrawText plots through a context
 * with its font, pen and clip, while the screen functions take font and colour as arguments and
 * end in GfxScreenDrawChar, whose returned x is where the next character starts. The fitting and
 * splitting functions only measure and return byte offsets into the caller's text.
 */
#include "vistell/gfx/text_draw.h"

#include <algorithm>

#include "vistell/gfx/globals.h"

namespace {

constexpr int kScreenLimit = kGfxScreenLimit;
// Double-byte characters are counted as wide as this Big5 character when a
// text is split into lines.
constexpr char kBig5Sample[] = "\xA4\x40";

bool IsLead(char c) { return (static_cast<std::uint8_t>(c) & 0x80) != 0; }

GfxGlyph ReadByteGlyph(std::uint8_t c, int font) {
  GfxGlyph glyph;
  GfxReadGlyph(&c, &glyph, font);
  return glyph;
}

// Bytes of the text up to `length`, a CR, an LF or the terminating zero.
int LineBytes(const char* text, int length) {
  int n = 0;
  while (n < length && text[n] != 0 && text[n] != '\r' && text[n] != '\n') ++n;
  return n;
}

int ScreenFont() {
  const int font = GfxGetSelectedFont();
  return GfxFontSlot(font) < 0 ? 2 : font;
}

GfxColour ScreenColour(GfxColour colour) { return colour < 0 ? g_GfxBlackColour : colour; }

// Draws the characters of text[0..n) from x; returns the x after them.
int ScreenDrawRun(int x, int y, const char* text, int n, int font, GfxColour colour, int flags) {
  // The pointer into the text is passed on, not a copied byte, so the glyph lookup can see both
  // bytes of a pair.
  for (int i = 0; i < n && text[i] != 0;) {
    x = GfxScreenDrawChar(x, y, text + i, font, colour, flags);
    if (IsLead(text[i])) {
      ++x;
      if (text[i + 1] == 0) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return x;
}

}  // namespace

void GfxDrawText(GfxContext* ctx, int x, int y, const char* text) {
  if (!ctx || !text) return;
  const int font = ctx->font;
  if (GfxFontSlot(font) < 0) return;
  const int h = GfxGetTextHeight(text, font);
  // The clip edges are inclusive: with y = 0 and h = 7 the rows are 0..6, so a clipTop of 7
  // already rules the text out. A start left of the clip is no reason to return, because later
  // characters may still reach it.
  if (x > ctx->clipRight || y > ctx->clipBottom || y + h <= ctx->clipTop) return;
  const GfxGlyph blank = ReadByteGlyph(0x20, font);
  for (int i = 0; text[i] != 0;) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    const GfxGlyph glyph = ReadByteGlyph(b >= 0x20 && b <= 0x7E ? b : 0x20, font);
    const GfxRowKind kind = GfxGlyphRowKind(glyph);
    if (y + glyph.height > ctx->clipTop && y <= ctx->clipBottom && x + glyph.width > ctx->clipLeft &&
        x <= ctx->clipRight && GfxGlyphFits(glyph, kind)) {
      GfxForEachGlyphBit(glyph.bits, glyph.width, glyph.height, kind,
                         [&](int k, int r) { GfxDrawPixel(ctx, x + k, y + r); });
    }
    if (x > ctx->clipRight) break;
    // The second byte is stepped over, otherwise the 0x40 of A4 40 would be drawn as "@". Stopping
    // on a zero there keeps the index from jumping past the terminator.
    if (b >= 0x80) {
      if (text[i + 1] == 0) break;
      x += blank.width + 1;
      i += 2;
    } else {
      x += glyph.width;
      ++i;
    }
  }
}

int GfxScreenDrawChar(int x, int y, const char* text, int font, GfxColour colour, int flags) {
  if (!text) return x;
  GfxGlyph glyph;
  GfxReadGlyph(reinterpret_cast<const std::uint8_t*>(text), &glyph, font);
  const GfxRowKind kind = (flags & kGfxScreenByteRows) ? GfxRowKind::kBytes : GfxGlyphRowKind(glyph);
  // The font file's two values may be anything: worked out wide, a glyph
  // that lands far off the screen draws nothing instead of overflowing.
  const std::int64_t top = static_cast<std::int64_t>(y) + glyph.valueA - glyph.valueB;
  if (GfxGlyphFits(glyph, kind)) {
    GfxForEachGlyphBit(glyph.bits, glyph.width, glyph.height, kind, [&](int k, int r) {
      const std::int64_t px = static_cast<std::int64_t>(x) + k, py = top + r;
      if (px >= 0 && px < kScreenLimit && py >= 0 && py < kScreenLimit) GfxScreenSetPixel(static_cast<int>(px), static_cast<int>(py), colour);
    });
  }
  // The advance is returned even when no pixel was drawn, so the characters after a skipped glyph
  // keep their places.
  return x + glyph.width;
}

void GfxScreenDrawBitmap(int x, int y, int w, int h, const std::uint8_t* bits, std::size_t size, GfxColour colour,
                         int flags) {
  // A box partly outside is dropped whole, because the loop below does not test single pixels. At
  // x = 1000 a width of 24 is drawn and one of 25 is not.
  if (!bits || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > kScreenLimit || y + h > kScreenLimit) return;
  const GfxRowKind kind = (flags & kGfxScreenByteRows) ? GfxRowKind::kBytes : GfxRowKind::kBitStream;
  // The bytes needed are checked against `size` before any bit is read; with byte rows, 10 pixels
  // take 2 bytes, so 3 rows need 6.
  const std::int64_t need = GfxGlyphRowBytes(w, h, kind);
  if (need <= 0 || static_cast<std::uint64_t>(need) > size) return;
  GfxForEachGlyphBit(bits, w, h, kind, [&](int k, int r) { GfxScreenSetPixel(x + k, y + r, colour); });
}

int GfxScreenDrawTextFitted(int x, int y, const char* text, int font, GfxColour colour, int flags, int length,
                            int width) {
  if (!text) return x;
  // 0x11 has none of the bits tested here, so the text starts at x and is never shortened.
  if (flags == 0) flags = 0x11;
  const int n = LineBytes(text, length);
  if (n == 0) return x;
  const int textWidth = GfxGetTextWidth(text, n, font);
  int start = x;
  if (flags & 0x40) {
    start = x - textWidth;
  } else if (flags & 0x20) {
    start = GfxCentreStart(x, x, textWidth);
  } else {
    // Only left-aligned text is limited by the right screen edge: x = 1000 leaves at most 24
    // pixels, whatever width was passed.
    width = std::min(width, kScreenLimit - x);
  }
  if (textWidth > width && (flags & 0x02)) {
    const int dotsWidth = 3 * GfxGetCharWidth(".", font);
    int fit = 0, used = 0;
    while (fit < n) {
      const int step = IsLead(text[fit]) && fit + 1 < n ? 2 : 1;
      const int w = GfxGetCharWidth(text + fit, font);
      // Room for the dots is kept before each character is accepted. With width 30, characters of
      // 7 and dots of 2 each, three characters fit (21 + 6 = 27) and a fourth would need 34. When
      // not even one fits, the dots are drawn alone.
      if (used + w + dotsWidth > width) break;
      used += w;
      fit += step;
    }
    int end = ScreenDrawRun(start, y, text, fit, font, colour, flags);
    for (int i = 0; i < 3; ++i) end = GfxScreenDrawChar(end, y, ".", font, colour, flags);
    return end;
  }
  return ScreenDrawRun(start, y, text, n, font, colour, flags);
}

int GfxIsBreakChar(int c) {
  switch (c) {
    case '\t': case ' ': case '!': case ',': case '-': case '.': case ':': case ';': case '?': return 1;
    default: return 0;
  }
}

int GfxIsLeadByte(int c) { return (c & 0x80) ? 1 : 0; }

int GfxFitText(const char* text, int font, int width) {
  if (!text) return 0;
  int used = 0, i = 0;
  while (text[i] != 0) {
    // The line feed is tested before the width, so one that follows an exactly full line is still
    // counted with it. A first character wider than the width gives 0, which a caller stepping by
    // the result must handle.
    if (text[i] == '\n') return i + 1;
    const int step = IsLead(text[i]) && text[i + 1] != 0 ? 2 : 1;
    const int w = GfxGetCharWidth(text + i, font);
    if (used + w > width) break;
    used += w;
    i += step;
  }
  return i;
}

int GfxFitTextAtBreak(const char* text, int font, int width) {
  const int n = GfxFitText(text, font, width);
  // Testing n first also covers a null text, for which GfxFitText gives 0, and keeps text[n - 1]
  // in range.
  if (n == 0 || text[n] == 0 || text[n - 1] == '\n') return n;
  if (GfxIsBreakChar(static_cast<std::uint8_t>(text[n])) || GfxIsBreakChar(static_cast<std::uint8_t>(text[n - 1])))
    return n;
  // The cut lands just after a break character. If "one two t" fits of "one two three", n is 9 and
  // the search returns 8, leaving "three" for the next line. Break characters are single bytes
  // below 0x40, lower than any Big5 second byte, so this cut cannot split a pair.
  for (int i = n - 1; i > 0; --i) {
    if (GfxIsBreakChar(static_cast<std::uint8_t>(text[i - 1]))) return i;
  }
  return n;  // one word wider than the width: cut inside it
}

int GfxSplitTextLines(const char* text, int font, int widthLimit, int maxLines, int* lineStarts) {
  if (!text || !lineStarts || maxLines <= 0) return 0;
  int count = 0;
  // The first line is entered before any text is read, so an empty text still counts as one line.
  lineStarts[count++] = 0;
  const int wideChar = GfxGetCharWidth(kBig5Sample, font);
  int used = 0;
  for (int i = 0; text[i] != 0;) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      int next = i + 1;
      // Only the opposite character is swallowed: "A\r\nB" starts lines at 0 and 3, while "A\n\nB"
      // keeps its blank line with starts 0, 2 and 3. A line end at the very end of the text opens
      // no further line.
      if (text[next] == (c == '\r' ? '\n' : '\r')) ++next;
      if (text[next] == 0 || count >= maxLines) break;
      lineStarts[count++] = next;
      used = 0;
      i = next;
      continue;
    }
    const bool lead = IsLead(c);
    const int w = lead ? wideChar : GfxGetCharWidth(text + i, font);
    // A character wider than the limit stays where it is when it is first on its line, so every
    // line holds at least one and the loop moves on. With a limit of 20 and characters of 7, the
    // third (14 + 7 = 21) opens a new line.
    if (used + w > widthLimit && i > lineStarts[count - 1]) {
      if (count >= maxLines) break;
      lineStarts[count++] = i;
      used = 0;
    }
    used += w;
    i += lead && text[i + 1] != 0 ? 2 : 1;
  }
  return count;
}

int GfxScreenCharWidth(const char* text) { return GfxGetCharWidth(text, ScreenFont()); }
int GfxScreenTextHeight() { return GfxGetTextHeight("A", ScreenFont()); }
int GfxScreenPutChar(int x, int y, const char* text, GfxColour colour) {
  return GfxScreenDrawChar(x, y, text, ScreenFont(), ScreenColour(colour), 0);
}
int GfxScreenPutText(int x, int y, const char* text, GfxColour colour, int flags) {
  // Length and width keep their defaults, so with 0x02 a left-aligned text is shortened at the
  // right edge of the screen.
  return GfxScreenDrawTextFitted(x, y, text, ScreenFont(), ScreenColour(colour), flags);
}

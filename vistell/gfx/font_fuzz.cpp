// Fuzz target of the font readers: the system font file (as a whole file
// or, with bit 1 of the first byte, as a slot blob in every slot, in both
// font-file formats), the element fonts and the [SysFont] project entries.
// Every reader must stay inside the bytes it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "vistell/gfx/element_font.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/text_image.h"

namespace {

// A byte of every kind a text can hold: the first and last printable ones,
// letters and digits, DEL, control bytes, and high bytes that start a
// double-byte character or stand alone. Every character is a glyph lookup,
// so a short text of each kind reaches what the whole range would, at a
// fraction of the cost.
const char kAllBytes[] = " !09AZaz~\x7F\x01\t\r\n\x80\x81\x8D\x90\x9D\xE9\xFF";
const char* const kPairs[] = {"\xA4\x40", "\xA1\xA1", "\xA3\xE1", "\xF9\xFE", "\xFF\x80", "\x80\xA1", "\xFE\xFE",
                              "\xB0"};

struct Session {
  Session() {
    CEmuPainter* p = GfxCreatePainter();
    p->Create(1024, 768, 32);
    p->SetColourMode(65536);
    GfxInit(65536);
    held = GfxMakeContext(64, 32);
    ctx = held.get();
  }
  ~Session() {
    held.reset();
    ResetGfxFontState();
  }
  GfxContextHandle held;
  GfxContext* ctx = nullptr;
};

void ExerciseSystemFile(Session& s, const std::uint8_t* data, std::size_t size, int flag) {
  ResetGfxFontState();
  // In memory: a file per input would cost a write and a read every time.
  if (GfxLoadSystemFontBytes(data, size) != 1) return;
  GfxInitSystemFonts(flag);
  // Slot 0 with Big5 13, slot 1 with GB2312 13, slot 8 with GB2312 15, and
  // numbers out of range.
  for (int font : {0, 23, 30, 44, -1}) {
    GfxGetTextWidth(kAllBytes, 0, font);
    GfxGetTextHeight(kAllBytes, font);
    for (const char* pair : kPairs) GfxGetCharWidth(pair, font);
    GfxSetFont(s.ctx, font);
    GfxDrawText(s.ctx, -3, 2, kAllBytes);
  }
  GfxScreenDrawChar(1000, 10, "W", 0, 0x1F, 0);
  GfxScreenDrawChar(0, 10, "W", 0, 0x1F, kGfxScreenByteRows);
  GfxScreenDrawChar(0, 10, kPairs[0], 4, 0x1F, 0);
  GfxScreenDrawTextFitted(10, 10, kAllBytes, 0, 0x1F, 0x02, 10000, 40);
  int starts[8];
  GfxSplitTextLines(kAllBytes, 2, 30, 8, starts);
  GfxFitTextAtBreak(kAllBytes, 2, 30);
  // A font registered over a slot, then the slots put back.
  if (size) GfxRegisterFont(5, data, size);
  GfxGetTextWidth(kAllBytes, 0, 5);
  GfxRestoreSystemFonts();
}

void ExerciseElementFont(Session& s, const std::uint8_t* data, std::size_t size) {
  const GfxFontBlob font{size ? data : nullptr, size};
  GfxGetElementFontHeight(font);
  // The ends of each range of codes a font may hold, and past them.
  for (int c : {0, 1, 0x1F, 0x20, 0x21, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0xA0, 0xFE, 0xFF}) {
    GfxGetElementFontCharWidth(c, font);
    GfxGetElementFontGlyph(c, font);
  }
  GfxGetElementFontTextWidth(kAllBytes, font);
  GfxSetLineWidth(s.ctx, 1);
  GfxDrawElementFontText(s.ctx, kAllBytes, font, -2, 1);
  GfxTextStyle style;
  style.alignment = 0x22;
  GfxDrawElementFontTextBox(s.ctx, "ab|c||\xE9\x7F", font, 2, 2, 60, 30, style, 1, 1, 1, 1);
}

void ExerciseProjectFont(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::string length = std::to_string(data[0] | ((data[1] & 0x0F) << 8));
  const std::uint8_t* cursor = data + 2;
  GfxParseProjectFont(&cursor, data + size, "Font5", length.c_str());
  GfxParseProjectFont(&cursor, data + size, "Font30", "4");
  GfxGetTextWidth(kAllBytes, 0, 5);
  GfxFreeProjectFonts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Session session;
  const int flag = size ? data[0] & 1 : 0;
  const std::uint8_t* body = size ? data + 1 : data;
  const std::size_t n = size ? size - 1 : 0;

  if (size && (data[0] & 2)) {
    // The body as the blob of every slot.
    std::vector<std::uint8_t> file(4 + 4 * kGfxFontSlots, 0);
    file[0] = 'D', file[1] = 'F', file[2] = 'H', file[3] = kGfxFontSlots;
    for (int i = 0; i < kGfxFontSlots; ++i) file[static_cast<std::size_t>(4 + 4 * i)] = static_cast<std::uint8_t>(file.size());
    file.insert(file.end(), body, body + n);
    ExerciseSystemFile(session, file.data(), file.size(), flag);
  } else {
    ExerciseSystemFile(session, body, n, flag);
  }

  ExerciseElementFont(session, body, n);
  ExerciseProjectFont(body, n);
  ResetGfxFontState();
  return 0;
}

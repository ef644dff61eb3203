// The system font file as the desktop loads it, by its path: the bounded
// reader, the slot table and the glyph readers over whatever the file holds.
// (The font target reads the same bytes from memory, many times faster, for the
// depth of the glyph readers; this one is for the road from the file.)
#include <cstdint>
#include <cstdlib>

#include "platform/testing/memory_file_fuzz_util.h"
#include "vistell/gfx/system_font.h"

namespace {

const char kText[] = " 09AZaz~\x7F\x80\xA4\x40\xA3\xE1\xFF\x80\xB0";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int flag = size ? data[0] & 1 : 0;
  platform::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  ResetGfxFontState();
  if (GfxLoadSystemFontFile(file.path().c_str()) != 1 || !GfxSystemFontsLoaded()) std::abort();
  GfxInitSystemFonts(flag);
  for (int font : {0, 4, 22, 26, 43}) {
    GfxGetTextWidth(kText, 0, font);
    GfxGetTextHeight(kText, font);
    GfxGlyph glyph{};
    for (const char* c = kText; *c; ++c) GfxReadGlyph(reinterpret_cast<const std::uint8_t*>(c), &glyph, font);
  }
  ResetGfxFontState();
  return 0;
}

/*
 * Holds the one loaded system font file and serves glyphs, widths and heights from it. Loading
 * keeps the bytes; GfxInitSystemFonts then reads the header and points the single-byte slots into
 * them, while double-byte glyphs lie in fixed areas and need just the loaded file. GfxReadGlyph
 * picks a reader from the font number and the first byte's high bit, and measuring goes through
 * the readers too. The state is shared by the whole process without a lock. Glyph bits and slots
 * point into the file, so unloading or resetting ends their use.
 */
#include "vistell/gfx/system_font.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "platform/byte_io.h"
#include "platform/whole_file.h"

namespace {

// Three tag bytes, a count byte and one 32-bit offset per slot.
constexpr int kHeaderBytes = 4 + 4 * kGfxFontSlots;
// Indexed by area together with kAreaSizes: 0 and 1 are Big5, 2 and 3 GB.
constexpr std::size_t kAreaOffsets[4] = {kGfxBig5Area13, kGfxBig5Area15, kGfxGbArea13, kGfxGbArea15};
constexpr int kAreaSizes[4] = {13, 15, 13, 15};
// The system font files are a few megabytes; anything near this is none.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// A blank double-byte glyph for codes whose bits would lie past the file.
constexpr std::uint8_t kBlankGlyph[32] = {};

struct FontState {
  // Slots and handed-out glyphs hold raw pointers into these bytes, so the vector must not grow or
  // be replaced while loaded.
  std::vector<std::uint8_t> file;
  std::size_t fileSize = 0;
  bool loaded = false;
  // These point into file or at blobs the caller registered and still owns; saved keeps the file's
  // own set for restoring.
  std::array<GfxFontBlob, kGfxFontSlots> slots{};
  std::array<GfxFontBlob, kGfxFontSlots> saved{};
  int formatFlag = 0;
  std::array<int, kGfxGlyphReaders> readerIds{};
  std::array<GfxGlyphReader, kGfxGlyphReaders> readers{};
  int selectedFont = 0;
  // One level deep: a second push before a pop overwrites it.
  int pushedFont = 0;
};

FontState& State() {
  static FontState state;
  return state;
}

int ReadSlotGlyph(int slot, int c, GfxGlyph* glyph) {
  if (!glyph) return 0;
  // Control characters and bytes with the high bit set are read as a space.
  if (c < 0x20 || c > 0x7F) c = 0x20;
  const FontState& s = State();
  const GfxFontBlob blob = s.slots[static_cast<std::size_t>(slot)];
  GfxBlobLayout layout = GfxBlobLayout::kOld;
  if (s.formatFlag != 0) {
    const bool wide = blob.HasTag("5C") || blob.HasTag("5D") || blob.HasTag("5E") || blob.HasTag("5F");
    layout = wide ? GfxBlobLayout::kWide : GfxBlobLayout::kByte;
    // For tags 5E and 5F, 0x7F is read as itself only when byte 7 of the blob is '0', and as a
    // space otherwise.
    if (wide && (blob.HasTag("5E") || blob.HasTag("5F")) && blob.ByteAt(7) != '0' && c == 0x7F) c = 0x20;
  }
  GfxReadBlobGlyph(blob, layout, c, glyph);
  return 1;
}

// The reader signature has no slot argument, so each slot gets its own instance.
template <int Slot>
int SlotReader(const std::uint8_t* text, GfxGlyph* glyph) {
  return ReadSlotGlyph(Slot, text ? text[0] : 0x20, glyph);
}

int ReadDoubleByteGlyph(int area, const std::uint8_t* text, GfxGlyph* glyph) {
  if (!glyph) return 0;
  const FontState& s = State();
  // Double-byte rows are always a bit stream; the flag is cleared so that a
  // record reused after a word-row glyph is not drawn past the glyph's bytes.
  *glyph = GfxGlyph{};
  // Still 1: the caller gets an empty glyph and no failure.
  if (!s.loaded || !text) return 1;
  const int size = kAreaSizes[area];
  // Rows follow each other without padding: 13 x 13 is 169 bits in 22 bytes, 15 x 15 is 225 bits
  // in 29.
  const int bytes = (size * size + 7) / 8;
  const std::uint8_t lead = text[0];
  // A zero lead may be the end of the string, so the byte after it is not read.
  const std::uint8_t trail = lead ? text[1] : 0;
  const std::size_t offset = area < 2 ? GfxBig5GlyphOffset(lead, trail, bytes) : GfxGbGlyphOffset(lead, trail, bytes);
  const std::size_t start = kAreaOffsets[area] + offset;
  glyph->width = size;
  glyph->height = size;
  glyph->valueA = size == 13 ? 15 : 19;
  glyph->valueB = size;
  glyph->doubleByteSpan = 2 * size;
  // start is compared first, since the subtraction would wrap for a start past the end.
  if (start <= s.fileSize && static_cast<std::size_t>(bytes) <= s.fileSize - start) {
    glyph->bits = s.file.data() + start;
    // Counts everything up to the end of the file, more than this one glyph.
    glyph->bitsBytes = s.fileSize - start;
  } else {
    glyph->bits = kBlankGlyph;
    glyph->bitsBytes = sizeof kBlankGlyph;
  }
  return 1;
}

template <int Area>
int DoubleByteReader(const std::uint8_t* text, GfxGlyph* glyph) {
  return ReadDoubleByteGlyph(Area, text, glyph);
}

// Slot readers come first and the four areas after them. GfxFontDoubleByteReader counts on the
// areas being numbers 22 to 25, which rests on kGfxFontSlots being 22.
template <int... Slots>
constexpr std::array<GfxGlyphReader, kGfxGlyphReaders> MakeReaders(std::integer_sequence<int, Slots...>) {
  return {SlotReader<Slots>..., DoubleByteReader<0>, DoubleByteReader<1>, DoubleByteReader<2>,
          DoubleByteReader<3>};
}

void InstallDefaultReaders(FontState& s) {
  s.readers = MakeReaders(std::make_integer_sequence<int, kGfxFontSlots>());
  for (int i = 0; i < kGfxGlyphReaders; ++i) s.readerIds[static_cast<std::size_t>(i)] = i;
}

// An empty first reader marks a table not yet filled, so storing a null reader at 0 brings back
// all the defaults on the next call.
FontState& ReadyState() {
  FontState& s = State();
  if (!s.readers[0]) InstallDefaultReaders(s);
  return s;
}

// The file's bytes become the loaded file; an empty file keeps one byte so
// that no glyph points at nothing.
void Keep(FontState& s, std::vector<std::uint8_t> data) {
  // Taken before the filler byte is added, so an empty file keeps size 0 and the bounds checks
  // turn its glyphs blank.
  s.fileSize = data.size();
  if (data.empty()) data.push_back(0);
  s.file = std::move(data);
  s.loaded = true;
}

bool IsLead(char c) { return (static_cast<std::uint8_t>(c) & 0x80) != 0; }

}  // namespace

// ---- file and slots -----------------------------------------------------------------

int GfxLoadSystemFontFile(const char* path) {
  FontState& s = ReadyState();
  // Comes before the other checks: a loaded file stays until GfxUnloadSystemFonts, whatever the
  // path.
  if (s.loaded) return 0;
  if (!path) return -1;
  std::vector<std::uint8_t> data;
  platform::WholeFileFault fault = platform::WholeFileFault::kNone;
  if (!platform::ReadWholeFile(path, kMaxFileBytes, data, nullptr, &fault)) {
    // What is not there, or is no regular file, cannot be opened; a file
    // far past any font file is one whose memory is not to be had.
    if (fault == platform::WholeFileFault::kCannotOpen) return -1;
    return fault == platform::WholeFileFault::kTooLarge ? -2 : -3;
  }
  Keep(s, std::move(data));
  return 1;
}

int GfxLoadSystemFontBytes(const std::uint8_t* bytes, std::size_t size) {
  FontState& s = ReadyState();
  if (s.loaded) return 0;
  std::vector<std::uint8_t> data;
  try {
    // Copied, so the caller may free its bytes afterwards.
    data.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  Keep(s, std::move(data));
  return 1;
}

void GfxInitSystemFonts(int formatFlag) {
  FontState& s = ReadyState();
  // Stored ahead of the checks, so the flag changes even when there is no usable file and the
  // slots stay as they were.
  s.formatFlag = formatFlag;
  if (!s.loaded || s.fileSize < static_cast<std::size_t>(kHeaderBytes)) return;
  const std::uint8_t* file = s.file.data();
  if (std::memcmp(file, "DFH", 3) != 0) return;
  // Read as signed: 0xFF becomes -1, passes the next test and leaves every slot empty.
  const int count = static_cast<std::int8_t>(file[3]);
  if (count > kGfxFontSlots) return;
  // Offsets are read for all slots, which is why the header size covers the full table whatever
  // the count. A slot past the count, or with an offset beyond the file, becomes empty. A blob's
  // size runs to the end of the file, since the header gives no lengths.
  for (int i = 0; i < kGfxFontSlots; ++i) {
    GfxFontBlob blob;
    const std::uint32_t offset = platform::LoadU32LE(file + 4 + 4 * i);
    if (i < count && offset < s.fileSize) blob = GfxFontBlob{file + offset, s.fileSize - offset};
    s.slots[static_cast<std::size_t>(i)] = blob;
  }
  s.saved = s.slots;
}

// Registered fonts leave their slots too, while the readers and the selected font stay. Another
// file can be loaded afterwards.
void GfxUnloadSystemFonts() {
  FontState& s = ReadyState();
  if (s.loaded) {
    s.file = {};
    s.fileSize = 0;
    s.loaded = false;
    s.saved = {};
    // The slots pointed into the freed file; none may be read any more.
    s.slots = {};
  }
  s.formatFlag = 0;
}

bool GfxSystemFontsLoaded() { return State().loaded; }

// Returns -1 for bad arguments, 0 without a loaded file and 1 when set. The blob is not copied: it
// has to stay in memory until its slot is restored, replaced or forgotten.
int GfxRegisterFont(int slot, const std::uint8_t* blob, std::size_t size) {
  FontState& s = ReadyState();
  if (!blob || slot < 0 || slot >= kGfxFontSlots) return -1;
  if (!s.loaded) return 0;
  s.slots[static_cast<std::size_t>(slot)] = GfxFontBlob{blob, size};
  return 1;
}

void GfxRestoreSystemFonts() {
  FontState& s = ReadyState();
  if (s.loaded) s.slots = s.saved;
}

GfxFontBlob GfxGetSlotFont(int slot) {
  if (slot < 0 || slot >= kGfxFontSlots) return {};
  return State().slots[static_cast<std::size_t>(slot)];
}

// ---- glyphs -------------------------------------------------------------------------

std::size_t GfxBig5GlyphOffset(std::uint8_t lead, std::uint8_t trail, int glyphBytes) {
  if (lead == 0xA3 && trail == 0xE1) return kGfxBig5FixedOffset;
  if (lead < 0xA1 || lead > 0xF9) return 0;
  std::size_t index;
  // Each lead byte has 157 trails, 63 from 0x40 to 0x7E and 94 from 0xA1 on. 0xA4 0x40 is glyph 3
  // * 157 = 471, at byte 10362 when a glyph takes 22.
  if (trail >= 0x40 && trail <= 0x7E) {
    index = static_cast<std::size_t>(lead - 0xA1) * 157 + (trail - 0x40);
  } else if (trail >= 0xA1 && trail <= 0xFE) {
    index = static_cast<std::size_t>(lead - 0xA1) * 157 + (trail - 0xA1) + 63;
  } else {
    // Offset 0 is the area's first glyph, which stands in for codes out of range.
    return 0;
  }
  return index * static_cast<std::size_t>(glyphBytes);
}

std::size_t GfxGbGlyphOffset(std::uint8_t lead, std::uint8_t trail, int glyphBytes) {
  // Tested first because the trail check below would turn 0x80 away.
  if (lead == 0xFF && trail == 0x80) return kGfxGbFixedOffset;
  if (trail <= 0xA0 || trail == 0xFF) return 0;
  // Adding 95 and keeping eight bits subtracts 0xA1: 0xB0 0xA1 is glyph 15 * 94 + 0 = 1410. A lead
  // below 0xA1 wraps to a high row, 0x81 to 224, and ReadDoubleByteGlyph shows a blank if that
  // lies past the file.
  const std::size_t index = static_cast<std::size_t>((lead + 95) & 0xFF) * 94 + ((trail + 95) & 0xFF);
  return index * static_cast<std::size_t>(glyphBytes);
}

int GfxFontSlot(int font) {
  if (font < 0 || font >= kGfxFontCount) return -1;
  // Fonts from kGfxFontSlots on share the slots of the first ones and differ in their double-byte
  // reader.
  return font < kGfxFontSlots ? font : font - kGfxFontSlots;
}

// 22 and 23 are Big5 at 13 and 15 pixels, 24 and 25 GB at the same sizes.
int GfxFontDoubleByteReader(int font) {
  if (font < 0 || font >= kGfxFontCount) return -1;
  if (font < 4) return 22;
  if (font < 22) return 23;
  if (font < 26) return 24;
  return 25;
}

int GfxReadGlyph(const std::uint8_t* text, GfxGlyph* glyph, int font) {
  if (!glyph) return 0;
  FontState& s = ReadyState();
  const int slot = GfxFontSlot(font);
  if (!text || slot < 0) {
    *glyph = GfxGlyph{};
    return 0;
  }
  // A default double-byte reader also reads text[1], so a lead byte must be followed by another
  // byte, if only the terminator.
  const int n = (text[0] & 0x80) ? GfxFontDoubleByteReader(font) : slot;
  const GfxGlyphReader reader = s.readers[static_cast<std::size_t>(n)];
  if (!reader) {
    *glyph = GfxGlyph{};
    return 0;
  }
  return reader(text, glyph) ? 1 : 0;
}

void GfxSetGlyphReader(int n, int identifier, GfxGlyphReader reader) {
  FontState& s = ReadyState();
  if (n < 0 || n >= kGfxGlyphReaders) return;
  s.readerIds[static_cast<std::size_t>(n)] = identifier;
  s.readers[static_cast<std::size_t>(n)] = reader;
}

void GfxGetGlyphReader(int n, int* identifier, GfxGlyphReader* reader) {
  FontState& s = ReadyState();
  if (n < 0 || n >= kGfxGlyphReaders) return;
  if (identifier) *identifier = s.readerIds[static_cast<std::size_t>(n)];
  if (reader) *reader = s.readers[static_cast<std::size_t>(n)];
}

// ---- measuring ----------------------------------------------------------------------

int GfxGetCharWidth(const char* text, int font) {
  if (!text) return 0;
  GfxGlyph glyph;
  if (!GfxReadGlyph(reinterpret_cast<const std::uint8_t*>(text), &glyph, font)) return 0;
  // A double-byte glyph counts one pixel more than its width, 14 for a 13-pixel one.
  return IsLead(text[0]) ? glyph.width + 1 : glyph.width;
}

int GfxGetTextWidth(const char* text, int length, int font) {
  if (!text || GfxFontSlot(font) < 0) return 0;
  int width = 0;
  // length counts bytes, and 0 or less means up to the terminator. A pair that starts inside the
  // length counts whole.
  for (int i = 0; text[i] != 0 && (length <= 0 || i < length);) {
    width += GfxGetCharWidth(text + i, font);
    if (IsLead(text[i])) {
      // A lone lead byte ends the text here, as a step of two would jump over the terminator.
      if (text[i + 1] == 0) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return width;
}

int GfxGetTextHeight(const char* text, int font) {
  const int slot = GfxFontSlot(font);
  if (slot < 0) return 0;
  GfxGlyph glyph;
  // The single-byte reader is used even for double-byte text, since a double-byte reader would
  // read past this one byte. SlotReader takes a high byte as a space.
  const std::uint8_t c = text ? static_cast<std::uint8_t>(text[0]) : 0x20;
  const GfxGlyphReader reader = ReadyState().readers[static_cast<std::size_t>(slot)];
  if (!reader) return 0;
  reader(&c, &glyph);
  return glyph.height;
}

// ---- selected font --------------------------------------------------------------------

void GfxSelectFont(int font) { ReadyState().selectedFont = font; }
int GfxGetSelectedFont() { return ReadyState().selectedFont; }
// The number is stored unchecked; GfxReadGlyph returns 0 for one out of range.
void GfxPushFont(int font) {
  FontState& s = ReadyState();
  s.pushedFont = s.selectedFont;
  s.selectedFont = font;
}
void GfxPopFont() {
  FontState& s = ReadyState();
  s.selectedFont = s.pushedFont;
}

void ResetGfxFontState() {
  FontState& s = State();
  // Frees the file, so slot fonts and glyph bits fetched earlier must no longer be used.
  s = FontState{};
  InstallDefaultReaders(s);
}

// For use before a registered blob's memory is freed. Slots that start at it go back to the file's
// font, or to empty when no file is loaded.
void GfxForgetFontBlob(const std::uint8_t* blob) {
  if (!blob) return;
  FontState& s = ReadyState();
  for (int i = 0; i < kGfxFontSlots; ++i) {
    auto& slot = s.slots[static_cast<std::size_t>(i)];
    if (slot.data == blob) slot = s.saved[static_cast<std::size_t>(i)];
  }
}

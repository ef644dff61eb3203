// mkfonts: renders the panel's system font files STD_Fonts_A.bin and
// STD_Fonts_B.bin and the built-in text-image font with FreeType: Latin from
// the DejaVu fonts (package fonts-dejavu-core), the Big5 and GB2312
// double-byte areas from WenQuanYi Micro Hei (package fonts-wqy-microhei),
// which covers both character sets. The output depends only on the font
// files, FreeType and the C library's Big5 and GB2312 converters, so given
// font packages always give the same bytes.
//
//   mkfonts <dejavu folder> <output folder> <text-image font source> [<CJK font file>]
//
// What the tool does where the file layouts set limits:
// - Slot sizes are the nominal pixel heights of system fonts 0..21:
//   8 10 12 14 18 22 28 36 48 64 72 16 20 24 32 40 96 128 160 192 224 300.
// - STD_Fonts_A.bin (read with format flag 0) keeps every slot in the old
//   layout: 16-bit glyph offsets, a width byte and a height byte. A slot whose
//   glyphs would not fit below 64 KB is scaled down until they do; the tool
//   prints the height it used for each such slot.
// - STD_Fonts_B.bin (format flag 1) keeps slots up to 48 pixels in the byte
//   layout with 32-bit word rows (tag "4B") and larger slots in the wide
//   layout with bit-stream rows (tag "5D"), which has no size limit.
// - Double-byte areas: every Big5 and GB2312 code is drawn from the CJK
//   font on a square em of the cell's size, centred across, its baseline an
//   eighth of the cell above the bottom; a code the CJK font lacks comes from
//   DejaVu, and one neither has stays empty (all zero). Without a CJK font
//   only DejaVu's codes are drawn. The file header sits over the first Big5
//   13-pixel glyphs (the area begins at the start of the file), so those
//   five codes stay empty.
// - The text-image font is DejaVu Sans Bold at 20 pixels in a 29-row cell
//   with its ink in rows 5..28, widths 6..23 (blank 7, digits 13, ':' 7,
//   A 17, M 21, W 23, i 7; the rest the rendered advance kept to 6..23).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSlots = 22;
constexpr int kNominal[kSlots] = {8, 10, 12, 14, 18, 22, 28, 36, 48, 64, 72, 16, 20, 24, 32, 40, 96, 128, 160, 192, 224, 300};
constexpr std::size_t kArea[4] = {0, 307408, 712628, 892544};
constexpr std::size_t kAreaBytes[4] = {307408, 405220, 179916, 94 * 94 * 29};
constexpr int kAreaSize[4] = {13, 15, 13, 15};
constexpr std::size_t kHeaderBytes = 4 + 4 * kSlots;
constexpr std::size_t kBig5Fixed = 307406;
constexpr int kFirstChar = 0x20, kLastChar = 0x7F, kChars = kLastChar - kFirstChar + 1;
constexpr int kLargestByteLayoutSlot = 48;

// A rendered cell: width x height pixels, 1 = ink.
struct Cell {
  int width = 0, height = 0;
  std::vector<std::uint8_t> ink;
  void Set(int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < height) ink[static_cast<std::size_t>(y * width + x)] = 1;
  }
  bool At(int x, int y) const { return ink[static_cast<std::size_t>(y * width + x)] != 0; }
};

class Face {
 public:
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool Open(const std::string& path) {
    if (FT_Init_FreeType(&lib_) != 0) return false;
    return FT_New_Face(lib_, path.c_str(), 0, &face_) == 0;
  }
  bool IsOpen() const { return face_ != nullptr; }
  bool Has(std::uint32_t cp) const { return FT_Get_Char_Index(face_, cp) != 0; }
  // The pixel size whose ascender-to-descender height fits `rows`.
  int PpemForRows(int rows) const {
    const double total = face_->ascender - face_->descender;
    return std::max(1, static_cast<int>(std::floor(rows * face_->units_per_EM / total)));
  }
  int Baseline(int ppem) const {
    return static_cast<int>(std::lround(static_cast<double>(face_->ascender) * ppem / face_->units_per_EM));
  }
  // Renders a code point in monochrome; false when the face cannot.
  bool Render(std::uint32_t cp, int ppem, FT_GlyphSlot* slot) {
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem)) != 0) return false;
    if (FT_Load_Char(face_, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    *slot = face_->glyph;
    return (*slot)->bitmap.pixel_mode == FT_PIXEL_MODE_MONO || (*slot)->bitmap.rows == 0;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

void Blit(const FT_GlyphSlot slot, Cell* cell, int x0, int baseline, int firstRow = 0, int lastRow = 1 << 30) {
  const FT_Bitmap& bm = slot->bitmap;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const int y = baseline - slot->bitmap_top + static_cast<int>(r);
    if (y < firstRow || y > lastRow) continue;
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c)
      if (row[c / 8] & (0x80 >> (c % 8))) cell->Set(x0 + static_cast<int>(c), y);
  }
}

// Glyph of a slot font character in a cell `height` rows high.
Cell RenderSlotChar(Face& face, int c, int height) {
  const int ppem = face.PpemForRows(height);
  const int baseline = std::min(height - 1, face.Baseline(ppem));
  FT_GlyphSlot slot = nullptr;
  Cell cell;
  cell.height = height;
  if (c == 0x7F || !face.Render(static_cast<std::uint32_t>(c), ppem, &slot)) {
    cell.width = std::max(1, height / 3);  // DEL: an empty cell the width of a narrow character
    cell.ink.assign(static_cast<std::size_t>(cell.width * height), 0);
    return cell;
  }
  const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
  const int x0 = std::max(0, slot->bitmap_left);
  cell.width = std::max({1, advance, x0 + static_cast<int>(slot->bitmap.width)});
  cell.ink.assign(static_cast<std::size_t>(cell.width * height), 0);
  Blit(slot, &cell, x0, baseline);
  return cell;
}

void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void AppendU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendBitStream(std::vector<std::uint8_t>& b, const Cell& cell) {
  std::vector<std::uint8_t> bits(static_cast<std::size_t>((cell.width * cell.height + 7) / 8), 0);
  for (int y = 0; y < cell.height; ++y)
    for (int x = 0; x < cell.width; ++x)
      if (cell.At(x, y)) {
        const int i = y * cell.width + x;
        bits[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
      }
  b.insert(b.end(), bits.begin(), bits.end());
}

void AppendWordRows(std::vector<std::uint8_t>& b, const Cell& cell) {
  const int words = (cell.width + 31) / 32;
  for (int y = 0; y < cell.height; ++y)
    for (int w = 0; w < words; ++w) {
      std::uint32_t v = 0;
      for (int k = 0; k < 32; ++k) {
        const int x = w * 32 + k;
        if (x < cell.width && cell.At(x, y)) v |= 1u << (31 - k);
      }
      AppendU32(b, v);
    }
}

enum class Layout { kOld, kByte, kWide };

// Bytes 0..7 of the old and byte layouts: tag, two height digits, a blank,
// height, values A and B.
void SmallHeader(std::vector<std::uint8_t>& b, const char* tag, int height, int a, int bValue) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", (height % 100 + 100) % 100);
  b = {static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1]), static_cast<std::uint8_t>(digits[0]),
       static_cast<std::uint8_t>(digits[1]), ' ', static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(a),
       static_cast<std::uint8_t>(bValue)};
}

// One slot blob; false when the layout cannot hold it (sizes or offsets).
bool BuildBlob(Face& face, int height, Layout layout, std::vector<std::uint8_t>* out) {
  std::vector<Cell> cells;
  for (int c = kFirstChar; c <= kLastChar; ++c) cells.push_back(RenderSlotChar(face, c, height));
  const int baseline = std::min(height - 1, face.Baseline(face.PpemForRows(height)));
  std::vector<std::uint8_t> b;
  std::size_t table;
  int entry;
  if (layout == Layout::kWide) {
    char text[16];
    std::snprintf(text, sizeof text, "5D%-5d0", height % 100000);
    b.assign(text, text + 8);
    AppendU32(b, static_cast<std::uint32_t>(height));
    AppendU32(b, static_cast<std::uint32_t>(baseline));
    AppendU32(b, static_cast<std::uint32_t>(baseline));
    table = 20;
    entry = 4;
  } else {
    if (height > 255) return false;
    SmallHeader(b, layout == Layout::kOld ? "3A" : "4B", height, baseline, baseline);
    table = 8;
    entry = layout == Layout::kOld ? 2 : 4;
  }
  b.resize(table + static_cast<std::size_t>(kChars * entry), 0);
  for (int i = 0; i < kChars; ++i) {
    const Cell& cell = cells[static_cast<std::size_t>(i)];
    const std::size_t offset = b.size();
    const std::size_t at = table + static_cast<std::size_t>(i * entry);
    if (entry == 2) {
      if (offset > 0xFFFF) return false;
      PutU16(b, at, static_cast<std::uint32_t>(offset));
    } else {
      PutU32(b, at, static_cast<std::uint32_t>(offset));
    }
    if (layout == Layout::kWide) {
      AppendU32(b, static_cast<std::uint32_t>(cell.width));
      AppendBitStream(b, cell);
    } else {
      if (cell.width > 255) return false;
      b.push_back(static_cast<std::uint8_t>(cell.width));
      if (layout == Layout::kByte) AppendWordRows(b, cell);
      else AppendBitStream(b, cell);
    }
  }
  *out = std::move(b);
  return true;
}

// The largest height up to the nominal one that the layout can hold.
std::vector<std::uint8_t> BuildSlot(Face& face, int slot, Layout layout, const char* fileName) {
  int height = kNominal[slot];
  std::vector<std::uint8_t> blob;
  if (!BuildBlob(face, height, layout, &blob)) {
    // The tallest height that still fits (glyph sizes grow with the height).
    int lo = 1, hi = height - 1;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      std::vector<std::uint8_t> trial;
      if (BuildBlob(face, mid, layout, &trial)) lo = mid;
      else hi = mid - 1;
    }
    height = lo;
    BuildBlob(face, height, layout, &blob);
  }
  if (height != kNominal[slot])
    std::printf("mkfonts: %s slot %d: nominal %d px scaled to %d px to fit the %s layout\n", fileName, slot,
                kNominal[slot], height, layout == Layout::kOld ? "old (16-bit offset)" : "byte");
  return blob;
}

bool HasInk(const FT_GlyphSlot slot) {
  const FT_Bitmap& bm = slot->bitmap;
  for (unsigned r = 0; r < bm.rows; ++r)
    for (unsigned c = 0; c < (bm.width + 7) / 8; ++c)
      if (bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + c] != 0) return true;
  return false;
}

// One double-byte glyph in an s x s cell; false when neither face has it.
// (The CJK font maps a few symbols to empty outlines; DejaVu draws those.)
bool RenderAreaGlyph(Face& cjk, Face& latin, std::uint32_t cp, int s, Cell* cell) {
  FT_GlyphSlot slot = nullptr;
  int baseline = 0;
  if (cjk.IsOpen() && cjk.Has(cp) && cjk.Render(cp, s, &slot) && HasInk(slot)) {
    baseline = s - std::max(1, static_cast<int>(std::lround(s / 8.0)));
  } else if (latin.Has(cp)) {
    const int ppem = latin.PpemForRows(s);
    if (!latin.Render(cp, ppem, &slot)) return false;
    baseline = std::min(s - 1, latin.Baseline(ppem));
  } else {
    return false;
  }
  cell->width = s;
  cell->height = s;
  cell->ink.assign(static_cast<std::size_t>(s * s), 0);
  const int x0 = std::max(0, (s - static_cast<int>(slot->bitmap.width)) / 2);
  Blit(slot, cell, x0, baseline);
  return true;
}

// The double-byte areas.
void FillAreas(Face& cjk, Face& latin, std::vector<std::uint8_t>& file) {
  const char* charsets[4] = {"BIG5", "BIG5", "EUC-CN", "EUC-CN"};
  for (int area = 0; area < 4; ++area) {
    iconv_t cd = iconv_open("UTF-32LE", charsets[area]);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      std::printf("mkfonts: no %s converter, area %d left empty\n", charsets[area], area + 1);
      continue;
    }
    const int s = kAreaSize[area];
    const int bytes = (s * s + 7) / 8;
    int rendered = 0, total = 0;
    const bool big5 = area < 2;
    for (int lead = 0xA1; lead <= (big5 ? 0xF9 : 0xFE); ++lead) {
      for (int trail = big5 ? 0x40 : 0xA1; trail <= 0xFE; ++trail) {
        std::size_t index;
        if (big5) {
          if (trail > 0x7E && trail < 0xA1) continue;
          index = static_cast<std::size_t>(lead - 0xA1) * 157 + (trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63);
        } else {
          index = static_cast<std::size_t>(lead - 0xA1) * 94 + static_cast<std::size_t>(trail - 0xA1);
        }
        std::size_t offset = index * static_cast<std::size_t>(bytes);
        if (big5 && lead == 0xA3 && trail == 0xE1) offset = kBig5Fixed;
        if (offset + static_cast<std::size_t>(bytes) > kAreaBytes[area] + (offset == kBig5Fixed ? 32 : 0)) continue;
        const std::size_t at = kArea[area] + offset;
        if (at < kHeaderBytes) continue;  // under the file header
        ++total;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::uint32_t cp = 0;
        char* inp = in;
        char* outp = reinterpret_cast<char*>(&cp);
        std::size_t inLeft = 2, outLeft = 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 0) continue;
        Cell cell;
        if (!RenderAreaGlyph(cjk, latin, cp, s, &cell)) continue;
        std::vector<std::uint8_t> bits;
        AppendBitStream(bits, cell);
        std::copy(bits.begin(), bits.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        ++rendered;
      }
    }
    iconv_close(cd);
    std::printf("mkfonts: %s %d px: %d of %d codes rendered\n", big5 ? "Big5" : "GB2312", s, rendered, total);
  }
}

std::vector<std::uint8_t> BuildFontFile(Face& face, Face& cjk, bool flagOne, const char* fileName) {
  std::vector<std::uint8_t> file(kArea[3] + kAreaBytes[3], 0);
  FillAreas(cjk, face, file);
  file[0] = 'D';
  file[1] = 'F';
  file[2] = 'H';
  file[3] = kSlots;
  for (int slot = 0; slot < kSlots; ++slot) {
    Layout layout = Layout::kOld;
    if (flagOne) layout = kNominal[slot] <= kLargestByteLayoutSlot ? Layout::kByte : Layout::kWide;
    const std::vector<std::uint8_t> blob = BuildSlot(face, slot, layout, fileName);
    PutU32(file, 4 + 4 * static_cast<std::size_t>(slot), static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), blob.begin(), blob.end());
  }
  return file;
}

// The built-in text-image font: "4B29 ", 29 rows, values 23 and 23, 96
// glyphs of a width byte and 29 rows of one 32-bit word.
std::vector<std::uint8_t> BuildTextImageFont(Face& bold) {
  constexpr int kRows = 29, kInkTop = 5, kInkBottom = 28, kGlyphBytes = 1 + 4 * kRows;
  const std::map<int, int> fixed = {{' ', 7}, {':', 7}, {'A', 17}, {'M', 21}, {'W', 23}, {'i', 7}};
  const int ppem = bold.PpemForRows(kInkBottom - kInkTop + 1);
  const int baseline = kInkTop + bold.Baseline(ppem);
  std::vector<std::uint8_t> b;
  SmallHeader(b, "4B", kRows, 23, 23);
  b.resize(8 + 4 * kChars, 0);
  for (int c = kFirstChar; c <= kLastChar; ++c) {
    PutU32(b, 8 + 4 * static_cast<std::size_t>(c - kFirstChar),
           static_cast<std::uint32_t>(8 + 4 * kChars + (c - kFirstChar) * kGlyphBytes));
    FT_GlyphSlot slot = nullptr;
    const bool drawn = c != 0x7F && bold.Render(static_cast<std::uint32_t>(c), ppem, &slot);
    const int advance = drawn ? static_cast<int>((slot->advance.x + 32) >> 6) : 6;
    int width = std::clamp(advance, 6, 23);
    if (c >= '0' && c <= '9') width = 13;
    if (auto it = fixed.find(c); it != fixed.end()) width = it->second;
    Cell cell;
    cell.width = width;
    cell.height = kRows;
    cell.ink.assign(static_cast<std::size_t>(width * kRows), 0);
    if (drawn) {
      const int bw = static_cast<int>(slot->bitmap.width);
      const int x0 = std::clamp(slot->bitmap_left + (width - advance) / 2, 0, std::max(0, width - bw));
      Blit(slot, &cell, x0, baseline, kInkTop, kInkBottom);
    }
    b.push_back(static_cast<std::uint8_t>(width));
    AppendWordRows(b, cell);
  }
  return b;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteSource(const std::string& path, const std::vector<std::uint8_t>& font) {
  std::string s =
      "// Generated by mkfonts from DejaVu Sans Bold: the built-in font of the text images.\n"
      "#include \"vistell/gfx/text_image.h\"\n\n"
      "const std::uint8_t kGfxTextImageFont[kGfxTextImageFontBytes] = {\n";
  char hex[8];
  for (std::size_t i = 0; i < font.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X,", font[i]);
    s += (i % 16 == 0) ? "    " : " ";
    s += hex;
    if (i % 16 == 15 || i + 1 == font.size()) s += "\n";
  }
  s += "};\n";
  return WriteFile(path, std::vector<std::uint8_t>(s.begin(), s.end()));
}

}  // namespace

namespace {
constexpr char kUsage[] =
    "usage: mkfonts <dejavu folder> <output folder> <text-image font source> [<CJK font file>]\n";
}  // namespace

int main(int argc, char** argv) {
  // As every tool (platform/tool_options.h, which this stand-alone program
  // does not build on): --help anywhere, then any unknown option named.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "mkfonts: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc != 4 && argc != 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string fonts = argv[1], out = argv[2];
  Face regular, bold;
  if (!regular.Open(fonts + "/DejaVuSans.ttf") || !bold.Open(fonts + "/DejaVuSans-Bold.ttf")) {
    std::fprintf(stderr, "mkfonts: cannot open DejaVuSans.ttf and DejaVuSans-Bold.ttf in %s\n", fonts.c_str());
    return 1;
  }
  Face cjk;
  if (argc == 5 && !cjk.Open(argv[4])) {
    std::fprintf(stderr, "mkfonts: cannot open the CJK font %s\n", argv[4]);
    return 1;
  }
  const std::vector<std::uint8_t> textFont = BuildTextImageFont(bold);
  if (textFont.size() != 11624) {
    std::fprintf(stderr, "mkfonts: text-image font came out %zu bytes\n", textFont.size());
    return 1;
  }
  if (!WriteFile(out + "/STD_Fonts_A.bin", BuildFontFile(regular, cjk, false, "STD_Fonts_A.bin")) ||
      !WriteFile(out + "/STD_Fonts_B.bin", BuildFontFile(regular, cjk, true, "STD_Fonts_B.bin")) ||
      !WriteSource(argv[3], textFont)) {
    std::fprintf(stderr, "mkfonts: cannot write the output files\n");
    return 1;
  }
  return 0;
}

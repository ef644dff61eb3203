// Writes our own system picture file SYSIMG.IMG and the two built-in
// system-message picture tables, drawn from DejaVu and simple shapes:
//   mksysimg <font.ttf> <output folder>
// SYSIMG.IMG: "ZA" records (type 2), each a zlib-packed 16-bit picture; the
// windows of CE panels draw the records they name by index.
// SysMsgCE.bin / SysMsg.bin: count, offsets, then one 1-bit picture an id;
// the CE table stores plain rows, the other rows of byte-reversed 32-bit words.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/tool_options.h"
#include "vistell/gfx/gfx_types.h"
#include "vistell/syswin/message_texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, unlike the sizes and pixels inside a picture, which are stored high byte first.
void PutU32LE(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// ---- 1-bit text pictures ----

struct Bitmap {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // one byte a pixel, 0 or 1
  void Set(int x, int y) {
    // Pixels outside are dropped, so glyph parts that overhang the picture are cut. Get has no
    // such check; its callers must stay within w and h.
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = 1;
  }
  bool Get(int x, int y) const { return px[static_cast<size_t>(y) * w + x] != 0; }
};

// Owns the FreeType library and one face, the face being released before the library it belongs
// to. Pass it by reference, since a copy would release the same handles again.
class TextRenderer {
 public:
  ~TextRenderer() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  // Must succeed before Render is called. The width of 0 tells FreeType to use the height for
  // both, here 12 pixels.
  bool Open(const char* path) {
    return FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, path, 0, &face_) == 0 &&
           FT_Set_Pixel_Sizes(face_, 0, 12) == 0;
  }
  // The text on one 16-pixel line, its width the sum of the advances. The
  // advances are measured with the hinting the glyphs are drawn with: mono
  // hinting widens some glyphs, and measuring without it cut the last letter.
  Bitmap Render(const std::string& text, int height = 16) {
    int width = 0;
    // Each byte is taken as one character code. Advances are in 1/64 pixel, hence the shift by 6.
    // A character that fails to load adds no width here and is skipped when drawing, so both
    // passes agree.
    for (unsigned char c : text) {
      if (FT_Load_Char(face_, c, FT_LOAD_TARGET_MONO) == 0) width += static_cast<int>(face_->glyph->advance.x >> 6);
    }
    Bitmap b;
    // Empty text still gives a picture one pixel wide.
    b.w = std::max(1, width);
    b.h = height;
    b.px.assign(static_cast<size_t>(b.w) * b.h, 0);
    int pen = 0;
    // Leaves 4 rows for descenders: in 16 rows the baseline is row 12, and a glyph whose
    // bitmap_top is 9 starts at row 3.
    const int baseline = height - 4;
    for (unsigned char c : text) {
      if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap& bm = g->bitmap;
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x)
          if (bm.buffer[y * static_cast<unsigned>(bm.pitch) + x / 8] & (0x80 >> (x % 8)))
            b.Set(pen + g->bitmap_left + static_cast<int>(x), baseline - g->bitmap_top + static_cast<int>(y));
      pen += static_cast<int>(g->advance.x >> 6);
    }
    return b;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// Width and height go in high byte first: 318 is stored as 0x01, 0x3E. Bytes 6 to 11 stay zero.
Bytes PictureHeader(int w, int h, int format, int flag) {
  Bytes out(12, 0);
  out[0] = static_cast<uint8_t>(w >> 8);
  out[1] = static_cast<uint8_t>(w);
  out[2] = static_cast<uint8_t>(h >> 8);
  out[3] = static_cast<uint8_t>(h);
  out[4] = static_cast<uint8_t>(format);
  out[5] = static_cast<uint8_t>(flag);
  return out;
}

// A 1-bit picture: plain byte rows, or rows of 32-bit words with their bytes
// reversed (flag bit 1).
Bytes OneBitPicture(const Bitmap& b, bool reversedWords) {
  Bytes out = PictureHeader(b.w, b.h, 1, reversedWords ? 0x02 : 0);
  // Rows end on a whole byte or a whole 32-bit word: 147 pixels take 19 bytes plain and 20 bytes
  // as words.
  const int rowBytes = reversedWords ? (b.w + 31) / 32 * 4 : (b.w + 7) / 8;
  for (int y = 0; y < b.h; ++y) {
    Bytes row(static_cast<size_t>(rowBytes), 0);
    for (int x = 0; x < b.w; ++x)
      if (b.Get(x, y)) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    // The leftmost 8 pixels of each word move from its first byte to its last, so read as a
    // little-endian number the word has its leftmost pixel in bit 31.
    if (reversedWords)
      for (size_t i = 0; i + 3 < row.size(); i += 4) {
        std::swap(row[i], row[i + 3]);
        std::swap(row[i + 1], row[i + 2]);
      }
    out.insert(out.end(), row.begin(), row.end());
  }
  while (out.size() % 4) out.push_back(0);
  return out;
}

// Renders the texts in id order, then writes the count, one offset an id and the pictures. At
// least one id below count needs a text, because the ids without one take the offset of the first
// picture.
Bytes MessageTable(TextRenderer& font, uint32_t count, bool reversedWords) {
  std::map<uint32_t, std::string> texts;
  // emplace keeps the first text of an id, so a repeated row changes nothing and the additions
  // below fill in only ids the table lacks.
  for (const MessageTextRow& row : kMessageTextRows) texts.emplace(row.id, row.text);
  // Ids the windows draw that have no English row of their own.
  texts.emplace(552, "Add");
  texts.emplace(553, "Del");
  texts.emplace(550, "No");
  std::vector<Bytes> pictures;
  std::vector<int> slot(count, 0);
  for (uint32_t id = 0; id < count; ++id) {
    auto it = texts.find(id);
    if (it == texts.end()) continue;  // shares picture 0
    Bitmap b = font.Render(it->second);
    if (id == 0) {
      // "Unknown Message" is 147 pixels wide on every panel.
      Bitmap fixed;
      // The text is copied into a blank picture of the fixed size: a narrower one gets empty
      // columns on the right, a wider one is cut.
      fixed.w = 147;
      fixed.h = 16;
      fixed.px.assign(147 * 16, 0);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < std::min(b.w, 147); ++x)
          if (b.Get(x, y)) fixed.Set(x, y);
      b = fixed;
    }
    // Read before the push, the size is the index the new picture will have.
    slot[id] = static_cast<int>(pictures.size());
    pictures.push_back(OneBitPicture(b, reversedWords));
  }
  std::vector<uint32_t> at;
  // Offsets count from the start of the table, past the count and the offset list: with 3 ids the
  // first picture begins at byte 16.
  uint32_t offset = 4 + 4 * count;
  for (const Bytes& p : pictures) {
    at.push_back(offset);
    offset += static_cast<uint32_t>(p.size());
  }
  Bytes out;
  PutU32LE(out, count);
  for (uint32_t id = 0; id < count; ++id) PutU32LE(out, at[static_cast<size_t>(slot[id])]);
  for (const Bytes& p : pictures) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- 16-bit system pictures ----

struct Picture16 {
  int w, h;
  std::vector<uint16_t> px;
  Picture16(int width, int height, uint16_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  void Set(int x, int y, uint16_t c) {
    // Clipping here lets all the shapes below reach over the edge without checks of their own.
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // Both corners are included: x from 8 to 55 paints 48 columns.
  void Rect(int x1, int y1, int x2, int y2, uint16_t c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Set(x, y, c);
  }
  // The centre may lie between pixels. In a 50-pixel picture 24.5 is the exact middle, and a
  // radius of 22 then covers columns 3 to 46.
  void Disc(double cx, double cy, double r, uint16_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
  }
  // The band grows inward from r: radius 28 and width 4 paint distances 24 to 28, so a ring drawn
  // over a disc of the same radius becomes its rim.
  void Ring(double cx, double cy, double r, double width, uint16_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d <= r && d >= r - width) Set(x, y, c);
      }
  }
  void Line(double x1, double y1, double x2, double y2, int width, uint16_t c) {
    // One step more than the longer axis keeps the stamped squares less than a pixel apart,
    // without gaps, and keeps the divisor above zero when both ends coincide.
    const int steps = static_cast<int>(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double x = x1 + (x2 - x1) * i / steps, y = y1 + (y2 - y1) * i / steps;
      // Width 3 paints from one pixel before the point to one after; an even width has its extra
      // pixel on the left and top.
      Rect(static_cast<int>(x) - width / 2, static_cast<int>(y) - width / 2, static_cast<int>(x) + (width - 1) / 2,
           static_cast<int>(y) + (width - 1) / 2, c);
    }
  }
  // Centres the text and paints only its ink, so the fill shows through. A 16-row text in a 20-row
  // picture starts at row 2; text too wide loses both ends.
  void Text(TextRenderer& font, const std::string& text, uint16_t c) {
    const Bitmap b = font.Render(text);
    const int x0 = (w - b.w) / 2, y0 = (h - b.h) / 2;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x)
        if (b.Get(x, y)) Set(x0 + x, y0 + y, c);
  }
  Bytes Record() const {
    // Keyed on the background colour 0xE73C of the windows that draw them.
    Bytes out = PictureHeader(w, h, 16, 0);
    // Pixels go high byte first: 0xE73C becomes 0xE7, 0x3C.
    for (uint16_t v : px) {
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    }
    while (out.size() % 4) out.push_back(0);
    return out;
  }
};

constexpr uint16_t kBack = 0xE73C;

// Shapes are painted in order, later ones covering earlier ones. Every index yields a picture, the
// default case filling the gaps, so the records keep their numbers.
Picture16 SystemPicture(TextRenderer& font, int index) {
  const uint16_t blue = RgbTo565(50, 110, 200), grey = RgbTo565(120, 126, 130), dark = RgbTo565(60, 60, 60);
  switch (index) {
    case 46: {  // date: a calendar leaf
      Picture16 p(64, 64, kBack);
      p.Rect(8, 12, 55, 57, 0xFFFF);
      p.Rect(8, 12, 55, 24, RgbTo565(200, 40, 40));
      p.Rect(18, 6, 21, 16, dark);
      p.Rect(42, 6, 45, 16, dark);
      // Columns start at 13, 24, 35 and 46 and rows at 29, 38 and 47; the last box ends at (52,
      // 52), inside the leaf.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) p.Rect(13 + c * 11, 29 + r * 9, 19 + c * 11, 34 + r * 9, grey);
      return p;
    }
    case 47: {  // time: a clock face
      Picture16 p(64, 64, kBack);
      p.Disc(32, 32, 28, 0xFFFF);
      p.Ring(32, 32, 28, 4, blue);
      p.Line(32, 32, 32, 12, 3, dark);
      p.Line(32, 32, 46, 38, 3, dark);
      return p;
    }
    case 52:
    case 53: {  // value rows behind the date and the time
      // The two differ only in width; the four bars below form a border two pixels thick.
      Picture16 p(index == 52 ? 213 : 173, 40, RgbTo565(230, 230, 230));
      p.Rect(0, 0, p.w - 1, 1, grey);
      p.Rect(0, p.h - 2, p.w - 1, p.h - 1, grey);
      p.Rect(0, 0, 1, p.h - 1, grey);
      p.Rect(p.w - 2, 0, p.w - 1, p.h - 1, grey);
      return p;
    }
    case 55: {  // brightness: a sun
      Picture16 p(48, 48, kBack);
      for (int k = 0; k < 8; ++k) {
        // Eight rays, 45 degrees apart. The tips reach 46 and the stamp adds one pixel, which just
        // fits the 48-pixel picture.
        const double a = k * 3.14159265 / 4;
        p.Line(24 + 12 * std::cos(a), 24 + 12 * std::sin(a), 24 + 22 * std::cos(a), 24 + 22 * std::sin(a), 3,
               RgbTo565(240, 180, 0));
      }
      p.Disc(24, 24, 10, RgbTo565(250, 200, 0));
      return p;
    }
    case 60: {  // slider cap
      Picture16 p(12, 30, kBack);
      // Only the middle 12 of the 30 rows are coloured; the rest stays background.
      p.Rect(0, 9, 11, 20, blue);
      return p;
    }
    case 61: {  // slider track
      Picture16 p(318, 12, kBack);
      p.Rect(0, 3, 317, 8, grey);
      return p;
    }
    case 62: {  // slider knob
      Picture16 p(50, 50, kBack);
      p.Disc(24.5, 24.5, 22, RgbTo565(230, 230, 230));
      p.Ring(24.5, 24.5, 22, 3, blue);
      return p;
    }
    case 64: {  // volume: a loudspeaker
      Picture16 p(64, 64, kBack);
      p.Rect(10, 24, 22, 40, dark);
      for (int x = 22; x < 38; ++x) p.Rect(x, 24 - (x - 22), x, 40 + (x - 22), dark);
      p.Ring(38, 32, 16, 3, dark);
      // Wipes the left part of the ring so that only the sound wave on the right remains. This
      // also erases the cone and part of the box, so both are drawn again afterwards.
      p.Rect(20, 8, 37, 56, kBack);
      p.Rect(10, 24, 22, 40, dark);
      for (int x = 22; x < 38; ++x) p.Rect(x, 24 - (x - 22), x, 40 + (x - 22), dark);
      return p;
    }
    case 66: {  // buzzer: a bell
      Picture16 p(64, 64, kBack);
      p.Disc(32, 28, 18, RgbTo565(240, 180, 0));
      p.Rect(14, 28, 50, 46, RgbTo565(240, 180, 0));
      p.Rect(10, 46, 54, 50, dark);
      p.Disc(32, 54, 5, dark);
      return p;
    }
    case 198:
    case 199: {  // indicator labels
      Picture16 p(40, 20, kBack);
      p.Text(font, index == 198 ? "L" : "R", dark);
      return p;
    }
    case 200:
    case 201: {  // indicator on and off
      Picture16 p(40, 20, kBack);
      // The same disc for both states, centred between pixels, so switching changes the colour
      // alone.
      p.Disc(19.5, 9.5, 8, index == 200 ? RgbTo565(40, 200, 40) : RgbTo565(160, 160, 160));
      return p;
    }
    default: {  // records no window draws: the index, for anyone who looks
      Picture16 p(32, 16, kBack);
      p.Text(font, std::to_string(index), dark);
      return p;
    }
  }
}

// Must stay above the highest index the windows draw; the last case in SystemPicture is 201.
constexpr int kSystemPictureCount = 202;

// Appends the tag, the unpacked size, the packed size and the zlib data. No index is stored, so a
// record's number is its position in the file. On failure nothing is appended.
bool AppendImgRecord(Bytes& out, const char tag[2], const Bytes& content) {
  // compressBound gives the worst-case size for the buffer; compress2 then replaces packed with
  // the length really used, and only that much is copied.
  uLongf packed = compressBound(static_cast<uLong>(content.size()));
  Bytes z(packed);
  if (compress2(z.data(), &packed, content.data(), static_cast<uLong>(content.size()), 9) != Z_OK) return false;
  out.push_back(static_cast<uint8_t>(tag[0]));
  out.push_back(static_cast<uint8_t>(tag[1]));
  PutU32LE(out, static_cast<uint32_t>(content.size()));
  PutU32LE(out, static_cast<uint32_t>(packed));
  out.insert(out.end(), z.begin(), z.begin() + static_cast<long>(packed));
  return true;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write, and a
  // failed flush at the close counts as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

namespace {
constexpr char kUsage[] = "usage: mksysimg <font.ttf> <output folder>\n";
}  // namespace

int main(int argc, char** argv) {
  if (const int status = platform::AnswerHelpOrUnknownOption("mksysimg", kUsage, argc, argv); status >= 0)
    return status;
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TextRenderer font;
  if (!font.Open(argv[1])) {
    std::fprintf(stderr, "mksysimg: cannot open the font %s\n", argv[1]);
    return 1;
  }
  const std::string folder = argv[2];
  Bytes img;
  // The loop order fixes the record numbers, so records must not be skipped or reordered.
  for (int i = 0; i < kSystemPictureCount; ++i) {
    if (!AppendImgRecord(img, "ZA", SystemPicture(font, i).Record())) {
      std::fprintf(stderr, "mksysimg: packing record %d failed\n", i);
      return 1;
    }
  }
  // Stops at the first file that fails; those already written stay in the folder.
  const bool ok = WriteFile(folder + "/SYSIMG.IMG", img) &&
                  WriteFile(folder + "/SysMsgCE.bin", MessageTable(font, kBuiltInMessageCountCE, false)) &&
                  WriteFile(folder + "/SysMsg.bin", MessageTable(font, kBuiltInMessageCount, true));
  if (!ok) {
    std::fprintf(stderr, "mksysimg: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}

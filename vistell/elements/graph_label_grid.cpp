/*
 * Implements two elements: a text label that can be moved and resized by polled values, and a
 * table grid with optional heads and striped rows and columns. Each fills its fields from project
 * keys in ParseProperty and passes keys it does not know to CElement. The label's "Vary" key
 * registers its item, after which Refresh reads the values and ApplyPlaceWords turns them into the
 * new place. The grid has no polled part: its Paint works out line positions from the parsed sizes
 * on each call. Both paint in coordinates relative to their own top left corner.
 */
#include "vistell/elements/graph_label_grid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/value_text.h"

namespace {

constexpr uint8_t kWordSize = 2;
// The words are x, y, width and height in that order, 8 bytes together.
constexpr uint16_t kVaryWords = 4;
constexpr uint8_t kSignedKind = 2;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }

// A block of n little-endian 16-bit sizes behind a "Columns" or "Rows" line;
// read only when the project holds all of it.
std::vector<uint16_t> ReadSizes(ProjectCursor& cursor, long long n) {
  std::vector<uint16_t> sizes;
  // The count is limited before it is doubled, so the byte length given to Has cannot wrap around.
  // A block that does not fit yields an empty list rather than a partial one.
  if (n > 0 && static_cast<unsigned long long>(n) <= SIZE_MAX / 2 && cursor.Has(static_cast<size_t>(n) * 2)) {
    platform::ByteReader in(cursor.Current(), static_cast<size_t>(n) * 2);
    for (long long i = 0; i < n; ++i) sizes.push_back(in.U16LE());
  }
  // Runs whether or not the sizes were read, because the binary block has to be passed before the
  // next key line can be parsed. A negative count is handed on undoubled.
  cursor.SkipBlock(n < 0 ? n : 2 * n);
  return sizes;
}

}  // namespace

// ---- text label ----

void CGraphPart6Box::Init() { CElement::Init(); }

// The key table is static and shared by all labels, so its handlers reach the label being parsed
// only through self.
int CGraphPart6Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CGraphPart6Box> keys{
      {element_keys::kStyle,
       [](CGraphPart6Box& self, const KeyArgs& a) { self.frameStyle_ = static_cast<uint16_t>(a.Number()); }},
      {"ReadMemLen", [](CGraphPart6Box& self, const KeyArgs&) { self.readItem_.memLen = kWordSize; }},
      {element_keys::kReadVar,
       [](CGraphPart6Box& self, const KeyArgs& a) {
         ParseItemAddress(self.ScreenNumber(), self.id_, self.readItem_, a.value, 0);
       }},
      {"Vary",
       [](CGraphPart6Box& self, const KeyArgs& a) {
         self.variation_ = a.Flag();
         // Registration happens right here with the address known so far, so "ReadVar" has to come
         // before "Vary" in the project. Length and count are set first because the registrar
         // receives the item as it stands; with an empty address nothing is registered.
         if (self.variation_ && self.readItem_.address[0] != 0) {
           self.readItem_.memLen = kWordSize;
           self.readItem_.count = kVaryWords;
           RegisterElementItem(self.ScreenNumber(), self.id_, self.readItem_);
         }
       }},
      {"ReadMemType", IgnoreKey<CGraphPart6Box>},
      {"OffsetReadVar", IgnoreKey<CGraphPart6Box>},
      {"OffsetMemLen", IgnoreKey<CGraphPart6Box>},
      {"OffsetMemFmt", IgnoreKey<CGraphPart6Box>},
      {"VisibleVar", IgnoreKey<CGraphPart6Box>},
      {"VisibleCondition", IgnoreKey<CGraphPart6Box>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// A label without variation keeps the place from the project, and a failed read keeps the last one
// applied.
void CGraphPart6Box::Refresh() {
  if (!variation_) return;
  uint8_t buffer[kVaryWords * 2] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof buffer)) return;
  platform::ByteReader in(buffer, sizeof buffer);
  uint16_t words[kVaryWords];
  for (uint16_t& word : words) word = in.U16LE();
  ApplyPlaceWords(words);
}

// Each word is converted according to readFormat_, and one that cannot be converted counts as 0.
// The signed kind sets a flag for the conversion, and the results are held as int32_t, so x and y
// may be negative.
void CGraphPart6Box::ApplyPlaceWords(const uint16_t words[4]) {
  int32_t word[kVaryWords];
  for (uint16_t i = 0; i < kVaryWords; ++i) {
    uint32_t out = 0;
    const uint8_t flags = readFormat_ == kSignedKind ? 1 : 0;
    if (!GfxConvertBcdValue(words[i], &out, kWordSize, readFormat_, flags)) out = 0;
    word[i] = static_cast<int32_t>(out);
  }
  const int32_t x = word[0], y = word[1];
  // A negative size hides the label until a usable one arrives.
  const int32_t w = std::max(word[2], 0), h = std::max(word[3], 0);
  // The rectangle is inclusive: 10, 20, 100, 50 gives 10..109 by 20..69, and a width of 0 puts
  // right one before left. Sizes are already clamped at 0 here, since -1 cast to uint16_t for
  // width_ would become 65535.
  rect_ = RECT{x, y, x + w - 1, y + h - 1};
  drawingWidth_ = w;
  drawingHeight_ = h;
  width_ = static_cast<uint16_t>(w);
  height_ = static_cast<uint16_t>(h);
}

void CGraphPart6Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  // The label's background is the state's foreColour, not its backColour; bit 0x8000 of the style
  // leaves it out, so only the text is drawn.
  if ((frameStyle_ & 0x8000) == 0) GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, Colour(state.foreColour));
  DrawStateTextPicture(ctx, r, state);
}

// ---- table grid ----

void CGraphPart8Box::Init() {
  CElement::Init();
  columns_.clear();
  rows_.clear();
}

int CGraphPart8Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CGraphPart8Box> keys{
      {"Columns", [](CGraphPart8Box& self, const KeyArgs& a) { self.columns_ = ReadSizes(a.cursor, a.Number()); }},
      {"Rows", [](CGraphPart8Box& self, const KeyArgs& a) { self.rows_ = ReadSizes(a.cursor, a.Number()); }},
      {"BoundLineColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.boundLineColour_ = colour;
       }},
      {"HLineColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.hLineColour_ = colour;
       }},
      {"VLineColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.vLineColour_ = colour;
       }},
      {"ColHeadEnabled",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         // The switches keep only the low byte of the number, so 256 would count as off.
         const auto flag = static_cast<uint8_t>(a.Number());
         self.colHead_ = flag;
       }},
      {"ColHeadColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.colHeadColour_ = colour;
       }},
      {"RowHeadEnabled",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto flag = static_cast<uint8_t>(a.Number());
         self.rowHead_ = flag;
       }},
      {"RowHeadColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.rowHeadColour_ = colour;
       }},
      {"HasInterlaceCol",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto flag = static_cast<uint8_t>(a.Number());
         self.interlaceCol_ = flag;
       }},
      {"ColInterlaceColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.colInterlaceColour_ = colour;
       }},
      {"HasInterlaceRow",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto flag = static_cast<uint8_t>(a.Number());
         self.interlaceRow_ = flag;
       }},
      {"RowInterlaceColor",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto colour = static_cast<uint32_t>(a.Number());
         self.rowInterlaceColour_ = colour;
       }},
      {"HasInterlaceColExt",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto flag = static_cast<uint8_t>(a.Number());
         self.interlaceColExt_ = flag;
       }},
      {"HasInterlaceRowExt",
       [](CGraphPart8Box& self, const KeyArgs& a) {
         const auto flag = static_cast<uint8_t>(a.Number());
         self.interlaceRowExt_ = flag;
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// Turns sizes in tenths of a pixel into the last pixel of each column or row. The running sum is
// rounded rather than each size, so errors do not pile up: 105, 105, 105 gives 10, 20, 31. A first
// size below 15 would round to -1 or 0 and is held at 0. Results never decrease.
std::vector<int> CGraphPart8Box::Boundaries(const std::vector<uint16_t>& sizes) {
  std::vector<int> out;
  long long sum = 0;
  for (uint16_t s : sizes) {
    sum += s;
    out.push_back(static_cast<int>(std::max<long long>((sum + 5) / 10 - 1, 0)));
  }
  return out;
}

// Paints from back to front: heads and body, the split corner, column stripes, row stripes, grid
// lines, then the outer frame. Later steps cover the edges of earlier ones, so the order decides
// what shows where they meet.
void CGraphPart8Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  const int l = r.left, t = r.top;
  const std::vector<int> cols = Boundaries(columns_), rows = Boundaries(rows_);
  const int c0 = cols.empty() ? 0 : cols.front();
  const int r0 = rows.empty() ? 0 : rows.front();
  const GfxColour back = Colour(state.backColour);

  GfxFillRect(ctx, l, t, l + c0, r.bottom, colHead_ ? Colour(colHeadColour_) : back);
  // colHead_ colours the first column and rowHead_ the first row. With a row head the strip starts
  // at the left edge and takes the corner; without one it starts at c0, so a column head keeps its
  // colour there.
  if (rowHead_)
    GfxFillRect(ctx, l, t, r.right, t + r0, Colour(rowHeadColour_));
  else
    GfxFillRect(ctx, l + c0, t, r.right, t + r0, back);
  GfxFillRect(ctx, l + c0, t + r0, r.right, r.bottom, back);
  if (colHead_ && rowHead_) {
    // The corner cell belongs to both heads: split along its diagonal.
    GfxSetPenColour(ctx, g_GfxBlackColour);
    // With c0 = 30 and r0 = 20 the upper triangle is (0,0), (30,0), (30,20) in the row head
    // colour, and the lower one shares the diagonal from (0,0) to (30,20).
    const int32_t upperX[] = {l, l + c0, l + c0}, upperY[] = {t, t, t + r0};
    const int32_t lowerX[] = {l, l, l + c0}, lowerY[] = {t, t + r0, t + r0};
    GfxSetFillColour(ctx, Colour(rowHeadColour_));
    GfxDrawPolygon(ctx, upperX, upperY, 3);
    GfxSetFillColour(ctx, Colour(colHeadColour_));
    GfxDrawPolygon(ctx, lowerX, lowerY, 3);
  }
  if (interlaceCol_) {
    const int top = interlaceColExt_ ? t : t + r0;
    // Every second column is striped. With boundaries 30, 60, 90, 120 and no head, 0..30 and
    // 60..90 are filled; with a head the loop starts at 2, so column 0 keeps its head colour and
    // only 60..90 is filled.
    for (size_t i = colHead_ ? 2 : 0; i < cols.size(); i += 2) {
      const int from = i == 0 ? l : l + cols[i - 1];
      // Boundaries never decrease, so once one column starts past the right edge all later ones do
      // too.
      if (from > r.right) break;
      // The last column runs to the right edge even when its sizes add up to less, so no unstriped
      // gap remains beside it.
      const int to = i + 1 == cols.size() ? r.right : std::min<int>(l + cols[i], r.right);
      GfxFillRect(ctx, from, top, to, r.bottom, Colour(colInterlaceColour_));
    }
  }
  // Follows the same pattern downwards. Being drawn second, row stripes win where they cross
  // column stripes.
  if (interlaceRow_) {
    const int left = interlaceRowExt_ ? l : l + c0;
    for (size_t i = rowHead_ ? 2 : 0; i < rows.size(); i += 2) {
      const int from = i == 0 ? t : t + rows[i - 1];
      if (from > r.bottom) break;
      const int to = i + 1 == rows.size() ? r.bottom : std::min<int>(t + rows[i], r.bottom);
      GfxFillRect(ctx, left, from, r.right, to, Colour(rowInterlaceColour_));
    }
  }
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, Colour(vLineColour_));
  // Boundaries on or past the right edge are skipped, as the outer frame has its own line there.
  for (int c : cols)
    if (l + c < r.right) GfxDrawVLine(ctx, l + c, t, r.bottom);
  GfxSetPenColour(ctx, Colour(hLineColour_));
  for (int row : rows)
    if (t + row < r.bottom) GfxDrawHLine(ctx, l, r.right, t + row);
  // The frame comes last so that its colour covers the ends of the grid lines that run into it.
  GfxSetPenColour(ctx, Colour(boundLineColour_));
  GfxDrawHLine(ctx, l, r.right, t);
  GfxDrawHLine(ctx, l, r.right, r.bottom);
  GfxDrawVLine(ctx, l, t, r.bottom);
  GfxDrawVLine(ctx, r.right, t, r.bottom);
}

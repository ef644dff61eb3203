/*
 * Draws a line of text into a grid of ink values with FreeType, in two passes over the characters.
 * The first adds up the advances to find the width, and the second renders each glyph and merges
 * it at the pen position. The library and the face are opened and closed within each call. The
 * output is written once the width is known to be usable, so a false result leaves it as it was.
 */
#include "vistell/gfx/truetype_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The face of the system's DejaVu fonts.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

constexpr int kMaxWidth = 0xFFFF;

}  // namespace

bool GfxRenderTrueTypeText(const char* text, int cellHeight, GfxTrueTypeText* out) {
  if (!text || !*text || !out || cellHeight <= 0 || cellHeight > 0xFFFF) return false;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face = nullptr;
  bool ok = false;
  if (FT_New_Face(lib, kFontPath, 0, &face) == 0) {
    // A positive Windows font height is the cell height: ascent + descent.
    const double total = face->ascender - face->descender;
    // The descender is negative, so the subtraction adds both parts. With 2048 units per em and a
    // total of 2400, a 20-pixel cell gives 17.07, cut to 17 so the font doesn't outgrow the cell.
    const int ppem = std::max(1, static_cast<int>(std::floor(cellHeight * face->units_per_EM / total)));
    const int baseline =
        static_cast<int>(std::lround(static_cast<double>(face->ascender) * ppem / face->units_per_EM));
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) == 0) {
      const std::size_t n = std::strlen(text);
      int width = 0;
      for (std::size_t i = 0; i < n; ++i) {
        // Advances come in 64ths of a pixel, and adding 32 rounds them: 672 (10.5 pixels) becomes
        // 11. The cast keeps bytes above 0x7F from turning negative. A character that fails to
        // load adds no width and is skipped again when drawing.
        if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_DEFAULT) == 0)
          width += static_cast<int>((face->glyph->advance.x + 32) >> 6);
      }
      if (width > 0 && width <= kMaxWidth) {
        out->width = width;
        out->height = cellHeight;
        out->coverage.assign(static_cast<std::size_t>(width) * cellHeight, 0.0f);
        int pen = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_RENDER) != 0) continue;
          const FT_GlyphSlot g = face->glyph;
          for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            // The glyph's top is measured upwards from the baseline while rows count down. Parts
            // outside the cell are clipped.
            const int y = baseline - g->bitmap_top + static_cast<int>(r);
            if (y < 0 || y >= cellHeight) continue;
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
              const int x = pen + g->bitmap_left + static_cast<int>(c);
              if (x < 0 || x >= width) continue;
              const float v = g->bitmap.buffer[static_cast<std::ptrdiff_t>(r) * g->bitmap.pitch + c];
              float& cell = out->coverage[static_cast<std::size_t>(y) * width + x];
              // Where neighbouring glyphs overlap the stronger ink wins, so a cell can't exceed
              // 255.
              cell = std::max(cell, v);
            }
          }
          pen += static_cast<int>((g->advance.x + 32) >> 6);
        }
        ok = true;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ok;
}

// Labels of elements and windows: text lines aligned in a box, pictures
// aligned in a box or drawn by their format, copies between contexts, and
// the colour inversion of an area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

struct GfxContext;

// GfxTextAlignment: low nibble 2 centred, 4 right; high nibble 0x20
// centred, 0x40 bottom; 136 the picture reference's own position.
inline constexpr uint8_t kGfxAlignCentre = 0x02;
inline constexpr uint8_t kGfxAlignRight = 0x04;
inline constexpr uint8_t kGfxAlignMiddle = 0x20;
inline constexpr uint8_t kGfxAlignBottom = 0x40;
inline constexpr uint8_t kGfxAlignOwnPosition = 136;

// Work-buffer sizes of the text boxes and their line limit.
inline constexpr size_t kGfxTextBoxBuffer = 256;
inline constexpr size_t kGfxTextInBoxBuffer = 68;
inline constexpr size_t kGfxTextBoxMaxLines = 30;

// The lines of a text as the text boxes draw them: the text cut to its work
// buffer, split at '|' when asked (a '|' followed by a character starts a
// new line; one at the end adds none), at most 30 lines.
std::vector<std::string> GfxSplitTextLines(const char* text, size_t bufferBytes, bool split);

// Top-left of a text picture of w x h aligned in the box: a right-aligned
// picture ends one pixel left of x2, a bottom-aligned one on y2.
POINT GfxTextPicturePosition(int x1, int y1, int x2, int y2, int w, int h, uint8_t alignment);
// Top-left of a picture of w x h aligned in the box by GfxDrawPictureAligned.
POINT GfxAlignedPicturePosition(int x1, int y1, int x2, int y2, int w, int h, uint8_t alignment);

// True for the picture formats the label helpers accept (1, 2, 4, 8, 16).
bool GfxIsLabelPictureFormat(int format);

void GfxCopyContextRegion(GfxContext* target, GfxContext* source, int x1, int y1, int x2, int y2,
                          int dx, int dy);
void GfxDrawPictureAligned(GfxContext* ctx, int x1, int y1, int x2, int y2,
                           const GfxPicture* picture, uint8_t alignment, int dx, int dy);
void GfxDrawPictureClipped(GfxContext* ctx, int x, int y, const GfxPicture* picture,
                           const RECT* clip);
void GfxInvertColours(GfxContext* ctx, int x1, int y1, int x2, int y2);

// Lines of text aligned in the box x1,y1..x2,y2 and drawn at an offset, on
// the complement of the colour when `invert` is set; clip, pen colour and
// font come back as they were. split: 1 splits at '|'.
void GfxDrawTextBox(GfxContext* ctx, int x1, int y1, int x2, int y2, int font, GfxColour colour,
                    uint8_t alignment, int split, int invert, const char* text, int dx, int dy);
// Lines (always split) aligned in a w x h box with its top-left at x, y; pen
// colour and font stay set, the clip is not changed.
void GfxDrawTextInBox(GfxContext* ctx, int w, int h, int font, GfxColour colour, uint8_t alignment,
                      const char* text, int x, int y);
// The same with the longer work buffer, split only when split is 1.
void GfxDrawTextInBoxEx(GfxContext* ctx, int w, int h, int font, GfxColour colour, uint8_t alignment,
                        const char* text, int x, int y, int split);

// A picture reference of an element: which picture of which bank, and how it
// is placed in the element's box (seven 32-bit fields in the record's order).
struct GfxPictureRef {
  int32_t key = -1;        // -1: no picture
  int32_t alignment = 0;   // GfxTextAlignment; 136 the reference's own x, y
  int32_t colour = 0;      // see-through colour when colourFlag is set
  int32_t x = 0, y = 0;    // own position inside the box
  int32_t colourFlag = 0;  // 0: the transparent key is the see-through colour
  int32_t bankKind = 0;    // 153: the system pictures (bank 5); other: bank 1
};
inline constexpr int32_t kGfxSystemPictureBankKind = 153;
// The bank number a reference names: 5 for kind 153, else 1.
int GfxPictureRefBank(const GfxPictureRef& ref);

// The drawing rules of the text pictures and picture references for a
// picture already looked up in its bank (null: nothing is drawn).
// A text picture aligned in the box, clipped to it, 1-bit pictures in the
// colour (which stays the pen colour).
void GfxDrawTextPictureImage(GfxContext* ctx, int x1, int y1, int x2, int y2, const GfxPicture* picture,
                             GfxColour colour, uint8_t alignment, int dx, int dy);
// The reference's picture composed in a box-sized context whose background
// and the see-through colour both leave the target unchanged, drawn at x1, y1.
void GfxDrawPictureRefImage(GfxContext* ctx, int x1, int y1, int x2, int y2, const GfxPictureRef& ref,
                            const GfxPicture* picture, int dx, int dy);

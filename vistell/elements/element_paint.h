// What the display elements share: their background-and-frame looks, the
// "invalid" look, the raw value of an item buffer, the number texts of the
// float kind (locale-free), and the size of a state's text picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_io.h"
#include "platform/win_types.h"
#include "vistell/core/element.h"
#include "vistell/gfx/gfx_types.h"

struct GfxContext;

// How the frame styles other than 0 and 16 are drawn:
//   kBand:      the box shrunk by 5 filled with the background, the 5-pixel
//               band around it in the border colour, the 3D border on the
//               shrunk box; the text box is the shrunk box.
//   kInset:     the whole box in the border colour, shrunk by 5, filled with
//               the background, the 3D border; the text box is that box.
//   kInsetDeep: kInset, then 4 pixels further in.
//   kInsetLate: the whole box in the border colour, shrunk by 5, the 3D
//               border, shrunk by 4, then filled with the background.
// Style 0 draws an outlined box (the text box shrunk by 1 except for kBand);
// style 16 makes the background transparent.
enum class DisplayFrame { kBand, kInset, kInsetDeep, kInsetLate };

// Draws the background and frame of a display of w x h into the context and
// returns the box the contents go in.
RECT PaintDisplayFrame(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h,
                       DisplayFrame kind);

// The frame of the gauges (bars and meters): style 0 an outlined box in the
// border colour filled with the background, shrunk by 1; any other style the
// box in the border colour, shrunk by 5, the 3D border of that style (none
// for 16), shrunk by 4 more and filled with the background. Returns what is
// left inside, placed at x, y.
RECT PaintGaugeFrame(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h, int x = 0,
                     int y = 0);

// The look of a display with nothing valid to show: black, a raised border
// and, when asked, a white "?" in the middle.
void PaintInvalidLook(GfxContext* ctx, int w, int h, bool questionMark);

// The state an element paints with: its current one, or a default look when
// the project gave it no [State] section.
const ElementState& PaintState(const CElement& element);

// The first item of a value buffer by its size code (1, 2 or 4 bytes,
// little-endian); 0 for a code without value bytes.
uint32_t FirstItemValue(const uint8_t* buffer, size_t capacity, uint8_t memLen);

// The next item of size bytes (1, 2 or 4, little-endian) from a value
// buffer; 0 for another size or when the buffer ends before it.
uint32_t TakeItemValue(platform::ByteReader& in, size_t size);

// The latest polled values of an item (registered under screen and
// element) copied into the caller's buffer, never more than it holds; false
// when the driver knows no such item.
bool ReadItemValues(uint16_t screen, uint32_t element, const ItemDescriptor& item, uint8_t* buffer, size_t capacity);

// Registers an element's item for polling the way the element base does:
// through the registrar its owner set (the driver while a desktop loads, a
// recorder in the simulated panel); nothing when none is set.
void RegisterElementItem(uint16_t screen, uint32_t element, const ItemDescriptor& item);

// A double truncated toward zero into 64 bits, the low 32 kept; beyond the
// 64-bit range (and NaN) it saturates.
uint32_t TruncateToWord(double value);

// printf's "%W.Pf" of the value with '.' as the decimal point whatever the
// locale: fixed notation, P decimals, padded with blanks to W characters.
std::string FixedText(double value, int width, int precision);

// Width and height of the text picture under the key in the text bank;
// false when the bank or the picture is missing.
bool TextPictureSize(int32_t key, int* width, int* height);

// A state's text ids for GfxDrawTextPicture: per language, and the one id.
void DrawStateTextPicture(GfxContext* ctx, const RECT& box, const ElementState& state);

// A text in the box: in the state's system font (its "FontSize") when
// fontOffset is -1, else in the project font of that id.
void DrawDisplayText(GfxContext* ctx, const RECT& box, const ElementState& state, int32_t fontOffset,
                     const char* text);

// The "FontSize" key of a display's [State]: the state's font number. 0 when
// there is no state to set.
int ParseFontSizeKey(ElementState* state, const char* value);

// "%lX" of a value read back as decimal when every character is a digit (the
// message and slogan displays' BCD states); else the value.
uint32_t BcdStateIndex(uint32_t value);

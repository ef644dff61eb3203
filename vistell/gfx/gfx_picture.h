// Picture operations of the drawing library: drawing a GfxPicture into a
// context or onto the screen, cutting, taking a picture from a context,
// copies between contexts through a picture, XOR, rotation and BMP import.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture_format.h"

// Bytes of a picture of the rectangle in the current colour mode, header
// included; 0 when x2 < x1 or y2 < y1 (or without a painter).
std::int64_t GfxGetPictureBytes(int x1, int y1, int x2, int y2);

// The whole picture with its top-left at x,y, converted first when its
// format is not the context's. 0 for a null context or picture, else 1.
int GfxDrawPicture(GfxContext* ctx, int x, int y, const GfxPicture* picture);
void GfxBlitPicture(GfxContext* ctx, int sx1, int sy1, int sx2, int sy2, int x, int y, const GfxPicture* picture,
                    int pictureWidth, int pictureHeight);
void GfxCutPicture(int x1, int y1, int x2, int y2, const GfxPicture* source, GfxPicture* target);
void GfxScreenDrawPicture(int x1, int y1, int x2, int y2, const GfxPicture* picture);
void GfxGetPicture(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxPicture* target);
void GfxCopyContextToScreen(GfxContext* ctx, int x1, int y1, int x2, int y2, int x, int y);
void GfxCopyContextArea(GfxContext* target, int x, int y, int width, int height, GfxContext* source, int sx, int sy,
                        int rop);
int GfxBlitContext(GfxContext* target, int x, int y, GfxContext* source, int sx1, int sy1, int sx2, int sy2, int rop);
void GfxXorRegion(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour);
void GfxXorPicture(GfxPicture* picture, GfxColour colour);

// Converts a Windows BMP file held whole in memory (16 bits a pixel,
// bottom-up rows, uncompressed or with bit-field masks) into a 16-bit picture
// in the target. Bytes 5 to 11 of the target are left as they are. Returns 1,
// or 0 (the target untouched) when the image is not such a BMP, is cut
// short, or does not fit in targetBytes.
int GfxBmpToPicture(const std::uint8_t* image, std::size_t imageBytes, GfxPicture* target, std::size_t targetBytes);

void GfxDrawPictureRotated(GfxContext* ctx, int x, int y, int centreX, int centreY, const GfxPicture* picture,
                           int degrees);
// A new picture (free it with GfxFree) holding the picture turned by the
// angle, uncovered corners in the corner colour; null for a null picture or
// one whose format cannot be turned.
GfxPicture* GfxRotatePicture(const GfxPicture* picture, int degrees, GfxColour cornerColour);
// The size of a w x h picture turned by the angle (as GfxRotatePicture makes
// it); false when it would have no pixel or be too large for a picture.
bool GfxTurnedPictureSize(int w, int h, int degrees, int* turnedWidth, int* turnedHeight);
// The smallest box of a w x h picture that the window of its turned picture
// (inclusive, in the turned picture's pixels from its top-left) takes
// pixels from, cut to the picture; false when every pixel of the window
// lies in an uncovered corner.
bool GfxRotatedSourceBox(int w, int h, int degrees, const RECT& window, RECT* source);
// The window of the turned picture of a w x h picture, as a picture of its
// own (free it with GfxFree), when only a part of that picture is at hand:
// `part` holds its pixels from partX, partY on. The window's pixels are
// those of GfxRotatePicture at the same places when the part holds
// GfxRotatedSourceBox's box; null for a null part, a format that cannot be
// turned or a window outside the turned picture.
GfxPicture* GfxRotatePictureWindow(const GfxPicture* part, int partX, int partY, int w, int h, int degrees,
                                   const RECT& window, GfxColour cornerColour);
void GfxRotatePoint(const POINT* in, POINT* out, int cx, int cy, int degrees);
void GfxRotateRect(const RECT* in, RECT* out, float cx, float cy, int degrees);

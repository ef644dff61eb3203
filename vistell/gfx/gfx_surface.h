// Software frame buffers: one description of a pixel buffer in the panel's
// pixel format with a table of operations that write it, the blits between
// two buffers and the conversions of picture rows between formats.
//
// Formats, one per colour count: 65536 colours = RGB565 little-endian, stride
// in pixels; 16 colours = two pixels a byte (even x in the high nibble), rows
// of (w + 1) / 2 bytes; 256 colours = one RRRGGGBB byte a pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/gfx/gfx_types.h"

struct GfxSurface;

using GfxSurfaceSetPixel = void (*)(GfxSurface*, int x, int y, GfxColour colour);
using GfxSurfaceHRun = void (*)(GfxSurface*, int x1, int x2, int y, GfxColour colour);
using GfxSurfaceVRun = void (*)(GfxSurface*, int x, int y1, int y2, GfxColour colour);
using GfxSurfaceBufferBytes = std::int64_t (*)(GfxSurface*, int w, int h);
using GfxSurfaceNoOp = void (*)(GfxSurface*);
using GfxSurfaceFill = void (*)(GfxSurface*, int x1, int y1, int x2, int y2, GfxColour colour);
using GfxSurfaceGradient = void (*)(GfxSurface*, int x1, int y1, int x2, int y2, GfxColour colour1,
                                    GfxColour colour2, int vertical);

struct GfxSurface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitsPerPixel = 0;
  std::int32_t colourCount = 0;
  std::int64_t bufferBytes = 0;
  std::int32_t reserved0 = 0;
  std::int32_t stride = 0;  // 16-bit units for 65536 colours, bytes otherwise
  std::uint8_t* pixels = nullptr;
  std::int32_t reserved1[4] = {0, 0, 0, 0};
  GfxSurfaceSetPixel setPixel = nullptr;
  GfxSurfaceHRun hRun = nullptr;
  GfxSurfaceVRun vRun = nullptr;
  GfxSurfaceBufferBytes bufferBytesOf = nullptr;
  GfxSurfaceNoOp unused1 = nullptr;
  GfxSurfaceNoOp unused2 = nullptr;
  GfxSurfaceFill fill = nullptr;
  GfxSurfaceGradient gradient = nullptr;
  // The part of the width x height plane the buffer holds: its pixel 0, 0 is
  // the plane's originX, originY, and it is viewWidth x viewHeight. Every
  // operation takes plane coordinates and judges them against the whole
  // plane, then writes (or reads) only what lies in the held part, so a
  // buffer of part of a plane keeps exactly the pixels of that part.
  std::int32_t originX = 0;
  std::int32_t originY = 0;
  std::int32_t viewWidth = 0;
  std::int32_t viewHeight = 0;
};

// Gives the surface the mode of a colour count (65536, 16 or 256); any other
// count leaves the surface unchanged. Size and buffer are not touched.
void GfxInitSurface(int colourCount, GfxSurface* surface);

// Points the surface at a buffer of width x height pixels of its mode.
void GfxAttachSurface(GfxSurface* surface, int width, int height, std::uint8_t* pixels);
// Points the surface at a buffer holding the viewWidth x viewHeight part at
// left, top of a width x height plane. In 16 colours left must be even, so
// a pixel keeps its half of the byte.
void GfxAttachSurfacePart(GfxSurface* surface, int width, int height, std::uint8_t* pixels, int left, int top,
                          int viewWidth, int viewHeight);

// Bytes of a w x h buffer of a colour count; 0 for a count without a format.
std::int64_t GfxSurfaceBytesFor(int colourCount, int w, int h);

// Copies the w x h block at sx,sy of the source to dx,dy of the destination,
// combined by the raster op (0 copy, 1 AND, 2 OR, 3 NOT source, 4 XOR).
// Nothing unless the block lies inside both planes; of a block inside, the
// pixels both buffers hold.
void GfxSurfaceBlit(GfxSurface* dst, int dx, int dy, int w, int h, const GfxSurface* src, int sx,
                    int sy, int rop);
// As GfxSurfaceBlit, skipping source pixels equal to the key.
void GfxSurfaceKeyBlit(GfxSurface* dst, int dx, int dy, int w, int h, const GfxSurface* src, int sx,
                       int sy, int rop, GfxColour key);

// Converts w x h pixels of 1-, 2-, 4- or 8-bit rows (byte-aligned, first pixel
// in the high bits) into RGB565 rows of w pixels.
void GfxConvertPicture1(std::uint8_t* dst, const std::uint8_t* src, int w, int h);
void GfxConvertPicture2(std::uint8_t* dst, const std::uint8_t* src, int w, int h);
void GfxConvertPicture4(std::uint8_t* dst, const std::uint8_t* src, int w, int h);
void GfxConvertPicture8(std::uint8_t* dst, const std::uint8_t* src, int w, int h);

// Converts picture rows of 1, 2, 4 or 8 bits a pixel into the 16- or
// 256-colour format (and 16 bits into the 65536-colour one, a copy).
// Returns false, writing nothing, for a pair without a rule.
bool GfxConvertPictureToMode(int colourCount, std::uint8_t* dst, const std::uint8_t* src,
                             int srcBits, int w, int h);

// Row bytes of a picture row of srcBits bits a pixel.
std::int64_t GfxPictureRowBytes(int bitsPerPixel, int w);

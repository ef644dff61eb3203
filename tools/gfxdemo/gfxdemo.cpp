// gfxdemo <folder>: draws the same gallery in the 16-, 256- and 65536-colour
// modes on a 320 x 240 panel and writes what the window would show, once
// upright at zoom 1 and once turned by 90 degrees at zoom 2, as PNG files
// (PPM files when the build has no Qt).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "platform/replace_file.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/emu_renderer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_surface.h"
#include "vistell/gfx/globals.h"
#include "tools/gfxdemo/gallery_page.h"

#ifdef GFXDEMO_WITH_QT
#include <QBuffer>
#include <QImage>
#endif


namespace {

constexpr int kPanelW = 320, kPanelH = 240;

// Builds a picture in memory: a 12-byte header, then the rows as given. The caller must supply
// rows already packed for w, h and format, as nothing checks their length. A 16 x 8 picture of one
// bit needs 2 bytes in each of 8 rows, so 16 bytes.
std::vector<std::uint8_t> Picture(int w, int h, int format, const std::vector<std::uint8_t>& rows, int keyed = 0,
                                  int key = 0) {
  std::vector<std::uint8_t> p(12 + rows.size());
  GfxSetPictureSize(p.data(), w, h);
  p[4] = static_cast<std::uint8_t>(format);
  p[5] = static_cast<std::uint8_t>(keyed);
  // A 16-bit key fills bytes 10 and 11, low byte first. In the smaller formats the key is a single
  // byte at 11.
  if (format == 16)
    platform::StoreU16LE(p.data() + 10, static_cast<std::uint16_t>(key));
  else
    p[11] = static_cast<std::uint8_t>(key);
  std::copy(rows.begin(), rows.end(), p.begin() + 12);
  return p;
}

// A 16-bit BMP file of a colour wheel-ish pattern, as a bank would hold it.
std::vector<std::uint8_t> ColourBmp(int w, int h) {
  // BMP rows are padded to whole groups of 4 bytes. A width of 3 has 6 bytes of pixels and a
  // stride of 8; the width of 64 used here gives 128 with no padding.
  const int stride = ((16 * w + 31) / 32) * 4;
  // The vector starts zeroed, so header fields not stored below are 0, as is any row padding.
  std::vector<std::uint8_t> bmp(static_cast<std::size_t>(54 + stride * h));
  bmp[0] = 'B', bmp[1] = 'M';
  // Pixels begin after the 14-byte file header and the 40-byte info header.
  platform::StoreU32LE(bmp.data() + 10, 54);
  platform::StoreU32LE(bmp.data() + 14, 40);
  platform::StoreU32LE(bmp.data() + 18, static_cast<std::uint32_t>(w));
  platform::StoreU32LE(bmp.data() + 22, static_cast<std::uint32_t>(h));
  platform::StoreU16LE(bmp.data() + 26, 1);
  platform::StoreU16LE(bmp.data() + 28, 16);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      // A positive height means the bottom row is stored first, so with h = 48 file row 0 holds y
      // = 47.
      const int y = h - 1 - r;
      // w and h must be at least 2, or these divide by zero. Red runs from 0 to 31 and green from
      // 0 to 63, which fits the shifts below. At x = 32 of 64, red is 15 and blue 16.
      const int red = x * 31 / (w - 1), green = y * 63 / (h - 1), blue = 31 - red;
      platform::StoreU16LE(bmp.data() + 54 + r * stride + x * 2, static_cast<std::uint16_t>((red << 11) | (green << 5) | blue));
    }
  return bmp;
}

void DrawGallery(GfxContext* screen, int colours) {
  GfxClearContext(screen, g_GfxLightColour);
  // The 42 system colours as swatches along the top.
  for (int i = 0; i < kGfxSystemColourCount; ++i) {
    // Two rows of 21 swatches: the last, i = 41, starts at 304, 19 and still fits the panel width.
    const int x = 4 + (i % 21) * 15, y = 4 + (i / 21) * 15;
    GfxFillRect(screen, x, y, x + 12, y + 12, GfxSystemColours[i]);
  }
  // Runs and pixels, with a clip that cuts them.
  GfxSetClip(screen, 10, 40, 150, 100);
  GfxSetPenColour(screen, g_GfxBlackColour);
  // The first run goes from 0 to 200 and is cut at both sides of the clip. Later ones shrink by 5
  // at each end until they fit inside it.
  for (int i = 0; i < 12; ++i) GfxDrawHRun(screen, 0 + i * 5, 200 - i * 5, 42 + i * 5);
  GfxSetPenColour(screen, g_GfxBrightRedColour);
  for (int i = 0; i < 20; ++i) GfxDrawVRun(screen, 12 + i * 7, 30, 70 + (i * 13) % 40);
  GfxSetPenColour(screen, g_GfxBlueColour);
  // 141 and 61 are the width and height of the clip with both edges counted, so these pixels
  // scatter over the area without leaving it.
  for (int i = 0; i < 400; ++i) GfxDrawPixel(screen, 10 + (i * 37) % 141, 40 + (i * 91) % 61);
  // Needed before the dashed run, which lies at y 104, below the old clip.
  GfxSetClip(screen, 0, 0, kPanelW - 1, kPanelH - 1);
  GfxSetDashed(screen, 1);
  GfxSetPenColour(screen, g_GfxDarkBlueColour);
  GfxDrawHRun(screen, 10, 150, 104);  // dashed on the screen
  GfxSetDashed(screen, 0);

  // Pictures: 1-bit glyph, 2-bit ramp, 4-bit levels, 8-bit colour cube.
  const auto glyph = Picture(16, 8, 1, {0x3C, 0x3C, 0x42, 0x42, 0x81, 0x81, 0xFF, 0xFF, 0x81, 0x81, 0x81, 0x81, 0x81,
                                        0x81, 0x00, 0x00});
  GfxDrawPicture(screen, 160, 40, glyph.data());
  // Each byte packs four pixels: 0x1B holds the levels 0, 1, 2, 3 and 0xE4 the same levels
  // falling. Two bytes make a row, so two rows rise and two fall.
  const auto ramp = Picture(8, 4, 2, {0x1B, 0x1B, 0x1B, 0x1B, 0xE4, 0xE4, 0xE4, 0xE4});
  GfxDrawPicture(screen, 180, 40, ramp.data());
  std::vector<std::uint8_t> levels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) levels.push_back(static_cast<std::uint8_t>(((2 * x) << 4) | (2 * x + 1)));
  const auto four = Picture(16, 8, 4, levels);
  GfxDrawPicture(screen, 192, 40, four.data());
  std::vector<std::uint8_t> cube;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) cube.push_back(static_cast<std::uint8_t>(y * 16 + x));
  // Its 256 pixels hold each value from 0 to 255 once.
  const auto eight = Picture(16, 16, 8, cube);
  GfxDrawPicture(screen, 212, 40, eight.data());

  // A picture in the mode's own format with a key, drawn over a bar.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(GfxSurfaceBytesFor(colours, 24, 24)));
  const GfxContextHandle offHandle = GfxMakeContext(24, 24);
  GfxContext* off = offHandle.get();
  GfxClearContext(off, g_GfxTransparentKey);
  GfxFillRect(off, 2, 2, 21, 21, g_GfxYellowColour);
  // Puts the key colour back into the middle of the yellow square, so the picture has a
  // see-through hole as well as a see-through border.
  GfxFillRect(off, 8, 8, 15, 15, g_GfxTransparentKey);
  // Has to precede the capture, since the captured picture is what takes the key along to the
  // screen.
  GfxSetTransparentColour(off, g_GfxTransparentKey);
  // The size depends on the colour mode, so it is asked for. The corners must match those of the
  // capture, or the buffer would not fit.
  std::vector<std::uint8_t> own(static_cast<std::size_t>(GfxGetPictureBytes(0, 0, 23, 23)));
  GfxGetPicture(off, 0, 0, 23, 23, own.data());
  // Drawn before the picture, so that the bar shows through the hole.
  GfxFillRect(screen, 240, 36, 300, 44, g_GfxDarkBlueColour);
  GfxDrawPicture(screen, 250, 30, own.data());
  GfxDrawPictureRotated(screen, 280, 30, 0, 0, own.data(), 90);

  // Off-screen gradient copied onto the screen, and the screen's own gradient.
  const GfxContextHandle gradHandle = GfxMakeContext(120, 40);
  GfxContext* grad = gradHandle.get();
  // If no surface can be attached, the gradient is left out and the copy below still runs.
  if (GfxSurface* s = GfxAttachContext(grad))
    s->gradient(s, 0, 0, 119, 39, g_GfxBlackColour, g_GfxWhiteColour, 0);
  GfxCopyContextToScreen(grad, 0, 0, 119, 39, 10, 120);
  GfxScreenFillGradient(140, 120, 259, 159, g_GfxBlueColour, g_GfxYellowColour, 0);
  GfxScreenFillGradient(270, 120, 309, 159, g_GfxRedColour, g_GfxWhiteColour, 1);

  // A 16-bit bank picture from a BMP (drawn where the mode is 65536 colours).
  const auto bmp = ColourBmp(64, 48);
  // Room for the 12-byte header and two bytes for each of the 64 x 48 pixels, 6156 in all.
  std::vector<std::uint8_t> fromBmp(12 + 64 * 48 * 2);
  if (GfxBmpToPicture(bmp.data(), bmp.size(), fromBmp.data(), fromBmp.size()) == 1)
    GfxDrawPicture(screen, 10, 175, fromBmp.data());
  // Covers the rows of the BMP picture, 175 to 222, but starts at x 90, to the right of its last
  // column at 73.
  GfxXorRegion(screen, 90, 175, 150, 222, g_GfxWhiteColour);
  GfxFillRect(screen, 0, kPanelH - 4, kPanelW - 1, kPanelH - 1, g_GfxBlackColour);
}

// Whole or not at all: a full disk leaves an earlier picture as it was.
bool WriteImage(const GfxDeviceContext* window, const std::string& path) {
#ifdef GFXDEMO_WITH_QT
  // The image wraps the window's pixels without copying them, so the window must outlive it. Rows
  // of 32-bit pixels need no padding.
  QImage image(reinterpret_cast<const uchar*>(window->Pixels()), window->Width(), window->Height(),
               QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Encoding goes to memory first, so a failure here returns before the file on disk is touched.
  if (!buffer.open(QIODevice::WriteOnly) || !image.copy().save(&buffer, "PNG")) return false;
  return platform::ReplaceWholeFile(path + ".png", std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
#else
  std::string picture = "P6\n" + std::to_string(window->Width()) + " " + std::to_string(window->Height()) + "\n255\n";
  for (int i = 0; i < window->Width() * window->Height(); ++i) {
    const std::uint32_t p = window->Pixels()[i];
    // Each pixel is 0x00RRGGBB and the cast keeps the low 8 bits, so 0x00123456 is written as the
    // bytes 12, 34, 56.
    picture += static_cast<char>(p >> 16);
    picture += static_cast<char>(p >> 8);
    picture += static_cast<char>(p);
  }
  return platform::ReplaceWholeFile(path + ".ppm", picture);
#endif
}

}  // namespace

// Exit status is 0 for success or help, 1 when a picture or the graphics setup failed, and 2 for
// wrong arguments or a folder that cannot be made.
int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  // An option is never taken for a folder name.
  if (argc != 2 || help || argv[1][0] == '-') {
    if (!help && argc == 2) std::fprintf(stderr, "gfxdemo: unknown option %s\n", argv[1]);
    std::fprintf(help ? stdout : stderr,
                 "usage: gfxdemo FOLDER\n"
                 "Draws galleries of the panel drawing library in 16, 256 and 65536 colours,\n"
                 "upright and turned, as pictures in FOLDER (made when missing).\n");
    return help ? 0 : 2;
  }
  const std::string folder = argv[1];
  // One line with the cause, before anything is drawn: a folder that
  // cannot be had fails every picture alike.
  if (!platform::MakeFolders(folder)) {
    // Saved at once, because the stat call below may overwrite errno.
    const int cause = errno;
    struct stat st {};
    std::fprintf(stderr, "gfxdemo: cannot make the folder %s: %s\n", folder.c_str(),
                 ::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? "a file of that name is there"
                                                                          : std::strerror(cause));
    return 2;
  }
  int failures = 0;
  for (int colours : {16, 256, 65536}) {
    ResetGfxGlobals();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(kPanelW, kPanelH);
    painter->SetColourMode(colours);
    if (GfxInit(colours) != 1) return 1;
    painter->SetViewport(0, 0, kPanelW, kPanelH);
    painter->SetZoom(1.0f, 1.0f);
    const GfxContextHandle screenHandle = GfxMakeContext(kPanelW, kPanelH);
    GfxContext* screen = screenHandle.get();
    int owner = 0;
    // Only the address of owner is used here. The variable lives until the end of the round, past
    // both views.
    screen->screenOwner = &owner;
    // Drawn once for each mode. The views below change rotation and zoom alone and present the
    // same panel again.
    DrawGallery(screen, colours);

    const struct {
      int rotation;
      float zoom;
      const char* suffix;
    } views[] = {{0, 1.0f, "upright"}, {90, 2.0f, "turned90_zoom2"}};
    for (const auto& v : views) {
      painter->SetRotation(v.rotation);
      painter->SetZoom(v.zoom, v.zoom);
      // Must follow the rotation and zoom calls, since it is computed from them.
      const GfxPresentTransform t = painter->GetRenderer()->ComputePresentTransform();
      const bool quarter = v.rotation % 180 != 0;
      // A quarter turn swaps the sides: a transform of 640 x 480 gives a window of 480 x 640. The
      // resize comes before Present so that the picture meets a window of the right size.
      painter->ResizeWindow(quarter ? t.height : t.width, quarter ? t.width : t.height);
      painter->Present();
      const std::string path = platform::JoinPath(folder, "gallery_" + std::to_string(colours) + "_" + v.suffix);
      // A failed encoding need not set errno, so clearing it keeps an older error from being
      // printed as the cause.
      errno = 0;
      if (!WriteImage(painter->GetWindowDC(), path)) {
        std::fprintf(stderr, "gfxdemo: cannot write %s: %s\n", path.c_str(),
                     errno != 0 ? std::strerror(errno) : "the picture could not be encoded");
        ++failures;
      }
    }
  }
  // These pages set up their own painter and larger panel for each mode, so they run after the
  // loop has finished.
  failures += WriteTextShapesGallery(folder, WriteImage);
  failures += WriteHelperGallery(folder, WriteImage);
  ResetGfxGlobals();
  return failures ? 1 : 0;
}

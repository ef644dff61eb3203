/*
 * Draws through the gfx functions on small contexts and checks the pixels, clip values and return
 * codes they leave. Tests that need an initialised module build a GfxSession for one colour mode
 * first, since a context takes its depth from that mode and drawing goes through the surface set
 * up with it; the uninitialised case resets the globals itself. The last test runs one drawing
 * sequence on an off-screen and on a screen context, which holds both drawing routes to the same
 * pixels in the 16-, 8- and 4-bit modes.
 */
#include "vistell/gfx/gfx_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/testing/watchdog.h"

#include "vistell/gfx/gfx_surface.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

TEST(GfxContext, CreationTakesTheStartValuesAndTheModesBufferSize) {
  const struct {
    int colours, bits;
    std::int64_t bytes;
  } modes[] = {{65536, 16, 30}, {256, 8, 15}, {16, 4, 9}};
  for (const auto& m : modes) {
    GfxSession session(m.colours);
    GfxContextHandle ctxHandle = GfxMakeContext(5, 3);
    GfxContext* ctx = ctxHandle.get();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->bitsPerPixel, m.bits);
    // Rows are packed without padding beyond a whole byte: 5 x 3 pixels take 5 * 2 * 3 = 30 bytes
    // at 16 bits, 15 at 8 bits, and at 4 bits 3 bytes a row, the last one half used, so 9.
    EXPECT_EQ(session.painter()->GetBufferSize(5, 3), m.bytes);
    // Clip edges are inclusive, so a context 5 wide and 3 high ends at 4 and 2.
    EXPECT_EQ(ctx->clipRight, 4);
    EXPECT_EQ(ctx->clipBottom, 2);
    EXPECT_EQ(ctx->penColour, g_GfxBlackColour);
    EXPECT_EQ(ctx->backColour, g_GfxWhiteColour);
    EXPECT_EQ(ctx->fillColour, -1);
    EXPECT_EQ(ctx->transparentKey, -1);
    EXPECT_EQ(ctx->penWidth, 1);
    EXPECT_EQ(ctx->contextFlag, 1);
    EXPECT_EQ(ctx->screenOwner, nullptr);
    // The handle gives up the context here, so it is destroyed once, by this call, and its return
    // value can be checked.
    EXPECT_EQ(GfxDestroyContext(ctxHandle.release()), 1);
  }
}

TEST(GfxContext, SettersIgnoreNullAndClampAsTheLibraryDoes) {
  GfxSession session(65536);
  EXPECT_EQ(GfxSetPenColour(nullptr, 5), 0);
  EXPECT_EQ(GfxDestroyContext(nullptr), 0);
  EXPECT_EQ(GfxClearContext(nullptr, 1), 0);
  // This setter returns nothing; the test only needs it to come back from a null context.
  GfxSetClip(nullptr, 0, 0, 1, 1);

  // Declared after the session and so destroyed before it, while the module is still up.
  GfxContextHandle ctxHandle = GfxMakeContext(20, 10);
  GfxContext* ctx = ctxHandle.get();
  // Each edge is cut to the context on its own: -4 becomes 0, 2 stays, 50 becomes 19 and 10
  // becomes 9, the last row.
  GfxSetClip(ctx, -4, 2, 50, 10);
  int l, t, r, b;
  GfxGetClip(ctx, &l, &t, &r, &b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 2);
  EXPECT_EQ(r, 19);
  EXPECT_EQ(b, 9);
  GfxSetLineWidth(ctx, 0);
  EXPECT_EQ(ctx->penWidth, 1);
  GfxSetLineWidth(ctx, -3);
  EXPECT_EQ(ctx->penWidth, 1);
  // The setters return the value they replace, which is what lets a caller put the old one back
  // afterwards: first 0, then 0x1234.
  EXPECT_EQ(GfxSetPenColour(ctx, 0x1234), 0);
  EXPECT_EQ(GfxSetPenColour(ctx, 7), 0x1234);
  EXPECT_EQ(GfxSetRasterOp(ctx, 4), 0);
  EXPECT_EQ(GfxGetRasterOp(ctx), 4);
}

TEST(GfxContext, InitTwiceKeepsTheFirstSurfaceAndUnsupportedModesAreRefused) {
  GfxSession session(256);
  GfxSurface* first = g_GfxSurface;
  ASSERT_NE(first, nullptr);
  // A second start counts as a success but changes nothing: the mode asked for here is 65536, yet
  // the surface keeps its 256 colours.
  EXPECT_EQ(GfxInit(65536), 1);
  EXPECT_EQ(g_GfxSurface, first);
  EXPECT_EQ(g_GfxSurface->colourCount, 256);
  GfxShutdown();
  EXPECT_EQ(g_GfxSurface, nullptr);
  // The scratch pictures go with the surface. The picture functions test their scratch pointers
  // for null, so they depend on this being cleared.
  EXPECT_EQ(g_GfxScratch[0], nullptr);
  // No frame-buffer format for four colours: the module stays uninitialised.
  EXPECT_EQ(GfxInit(4), 0);
  EXPECT_EQ(g_GfxSurface, nullptr);
}

TEST(GfxContext, OffScreenDrawingBeforeInitDrawsNothing) {
  ResetGfxGlobals();
  // Setting only the painter's mode is enough to size and create a context, but leaves the surface
  // null, which is the state under test.
  GfxCreatePainter()->SetColourMode(65536);
  GfxContextHandle ctxHandle = GfxMakeContext(4, 4);
  GfxContext* ctx = ctxHandle.get();
  ASSERT_NE(ctx, nullptr);
  GfxFillRect(ctx, 0, 0, 3, 3, 0xFFFF);
  GfxDrawPixel(ctx, 1, 1);
  // 4 x 4 pixels of two bytes each make the 32 bytes checked here.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ctx->pixels[i], 0);
  ResetGfxGlobals();
}

TEST(GfxContext, RunsAndFillsFollowTheClip) {
  GfxSession session(65536);
  GfxContextHandle ctxHandle = GfxMakeContext(10, 10);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, 0);
  GfxSetClip(ctx, 2, 2, 5, 5);
  GfxFillRect(ctx, 0, 0, 9, 0, 0x1111);  // the fill ignores the clip
  EXPECT_EQ(ContextPixel(ctx, 0, 0), 0x1111);
  EXPECT_EQ(ContextPixel(ctx, 9, 0), 0x1111);
  EXPECT_EQ(ctx->clipLeft, 2);  // and restores it
  GfxFillRect(ctx, 5, 1, 4, 1, 0x2222);  // x2 < x1: nothing
  EXPECT_EQ(ContextPixel(ctx, 4, 1), 0);

  GfxSetPenColour(ctx, 0x3333);
  GfxDrawHRun(ctx, 8, 0, 3);  // put in order, cut to 2..5
  for (int x = 0; x < 10; ++x) EXPECT_EQ(ContextPixel(ctx, x, 3), (x >= 2 && x <= 5) ? 0x3333 : 0) << x;
  GfxDrawVRun(ctx, 6, 0, 9);  // column outside the clip
  EXPECT_EQ(ContextPixel(ctx, 6, 3), 0);
  GfxDrawPixel(ctx, 1, 4);  // outside the clip
  EXPECT_EQ(ContextPixel(ctx, 1, 4), 0);
  GfxPutPixel(ctx, 1, 4);  // no clip test
  EXPECT_EQ(ContextPixel(ctx, 1, 4), 0x3333);
  // Rows are packed, so without the bounds test x 10 in row 4 would land on the first pixel of row
  // 5.
  GfxPutPixel(ctx, 10, 4);  // but the context's bounds
  GfxFillRect(ctx, 9, -2000000000, 9, 2000000000, 0x4444);  // only the context's rows are visited
  EXPECT_EQ(ContextPixel(ctx, 9, 9), 0x4444);
}

TEST(GfxContext, ScreenPrimitivesClampToTheScreen) {
  GfxSession session(65536);
  GfxDeviceContext* back = session.painter()->GetBackBufferDC();
  // The colour 0xFFFF as the screen shows it: five bits of red and blue give 31 * 8 = 248, six
  // bits of green give 63 * 4 = 252.
  const COLORREF white = GfxRgb(248, 252, 248);
  GfxScreenFillRect(0, 0, 20, 20, 0);
  GfxScreenDrawVLineSolid(1024, 0, 10, 0xFFFF);
  // A line wholly above the screen must vanish. Clamping both ends before testing for that would
  // leave a dot in row 0.
  GfxScreenDrawVLineSolid(3, -5, -1, 0xFFFF);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(back->GetPixel(3, y), 0u) << y;
  // Here only the upper end is outside, so rows 0 to 10 are drawn, the end row included.
  GfxScreenDrawVLineSolid(3, -5, 10, 0xFFFF);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(back->GetPixel(3, y), y <= 10 ? white : 0u) << y;
  GfxScreenDrawHLine(9, 5, 12, 0xFFFF, 1);  // every other pixel from 5
  for (int x = 4; x <= 10; ++x) EXPECT_EQ(back->GetPixel(x, 12), (x >= 5 && x <= 9 && x % 2 == 1) ? white : 0u) << x;
  // A gap of 1 draws rows 0, 2 and 4.
  GfxScreenDrawVLine(15, 0, 4, 0xFFFF, 1);
  EXPECT_EQ(back->GetPixel(15, 2), white);
  EXPECT_EQ(back->GetPixel(15, 3), 0u);

  const POINT before = GfxSetScreenOrigin(100, 50);
  EXPECT_EQ(before, (POINT{0, 0}));
  GfxScreenSetPixel(1, 1, 0xFFFF);
  // The origin goes back before the pixel is read, because GetPixel adds the device context's own
  // origin as well.
  EXPECT_EQ(GfxSetScreenOrigin(0, 0), (POINT{100, 50}));
  EXPECT_EQ(back->GetPixel(101, 51), white);
}

TEST(GfxContext, CohenSutherlandClip) {
  // The outcode is a sum of bits: 1 below the box, 2 above, 4 right, 8 left. The point 11, -1 is
  // right and above, hence 4 + 2 = 6.
  EXPECT_EQ(GfxClipOutcode(5, 20, 0, 0, 10, 10), 1);
  EXPECT_EQ(GfxClipOutcode(5, -1, 0, 0, 10, 10), 2);
  EXPECT_EQ(GfxClipOutcode(11, -1, 0, 0, 10, 10), 6);
  EXPECT_EQ(GfxClipOutcode(-1, 11, 0, 0, 10, 10), 9);
  // The clip walks from outcode to outcode until both ends are in or both
  // lie beyond one edge: a fault there loops for ever, so it must fail here.
  const platform::ScopedWatchdog watchdog(std::chrono::seconds(5), "GfxClipLine");
  // Lines against the box 0..10 by 0..10; the crossings worked out by hand,
  // truncated towards the first end.
  const struct {
    const char* name;
    int in[4];
    int taken;
    // For a line not taken, the ends must come back as they went in, even if a cut was worked out
    // on the way. The line -5, 3 to 3, -5 meets the left edge at 0, -2, which is above the box, so
    // -5, 3 is expected again.
    int out[4];
  } cases[] = {
      {"across, level", {-10, 5, 20, 5}, 1, {0, 5, 10, 5}},
      {"across, upright", {4, -5, 4, 15}, 1, {4, 0, 4, 10}},
      {"inside", {1, 2, 3, 4}, 1, {1, 2, 3, 4}},
      {"corner to corner, from outside", {-5, -5, 15, 15}, 1, {0, 0, 10, 10}},
      {"diagonal: crossing truncated", {-4, 0, 4, 8}, 1, {0, 4, 4, 8}},
      {"both ends left, one above and one below", {-5, -5, -1, 20}, 0, {-5, -5, -1, 20}},
      {"upright beside the box", {-1, -5, -1, 15}, 0, {-1, -5, -1, 15}},
      // Cut once at the left edge, then both ends lie above it.
      {"past the corner", {-5, 3, 3, -5}, 0, {-5, 3, 3, -5}},
      {"past the far corner", {7, 15, 15, 7}, 0, {7, 15, 15, 7}},
      {"far ends", {-2000000000, -2000000000, 2000000000, 2000000000}, 1, {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies, since the function moves the ends through these pointers.
    int x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
    EXPECT_EQ(GfxClipLine(&x1, &y1, &x2, &y2, 0, 0, 10, 10), c.taken);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>(c.out, c.out + 4)));
  }
  // Four cells centred in the ten from 0 to 9 leave six over, three on each side.
  EXPECT_EQ(GfxCentreStart(0, 9, 4), 3);
}

// The same drawing sequence on an off-screen context and on the screen
// context must leave the same pixels: the screen's are captured back into the
// panel's format and compared byte by byte.
void DrawSequence(GfxContext* ctx, int colours, const std::vector<std::uint8_t>& opaque,
                  const std::vector<std::uint8_t>& keyed, const std::vector<std::uint8_t>& oneBit) {
  // Each value fits one pixel of its mode, so nothing is cut off when it is stored.
  const GfxColour a = colours == 16 ? 3 : colours == 256 ? 0xE3 : 0xF81F;
  const GfxColour b = colours == 16 ? 12 : colours == 256 ? 0x1C : 0x07E0;
  const GfxColour c = colours == 16 ? 15 : colours == 256 ? 0xFF : 0xFFFF;
  GfxClearContext(ctx, g_GfxWhiteColour);
  GfxFillRect(ctx, 3, 4, 40, 30, a);
  GfxFillRect(ctx, -10, 50, 10, 70, b);  // partly outside
  GfxSetPenColour(ctx, c);
  // The rows jump about between 5 and 17, for example 50, 5 then 51, 12 then 52, 6, so a mistake
  // in either coordinate shows.
  for (int i = 0; i < 20; ++i) GfxDrawPixel(ctx, 50 + i, 5 + (i * 7) % 13);
  GfxSetClip(ctx, 10, 10, 90, 60);
  GfxSetPenColour(ctx, b);
  // Ends given in reverse and past the clip: columns 10 to 90 remain.
  GfxDrawHRun(ctx, 95, 0, 20);
  GfxDrawVRun(ctx, 80, 70, 0);
  GfxDrawPixel(ctx, 5, 5);  // clipped away
  GfxPutPixel(ctx, 5, 5);   // drawn
  GfxDrawPicture(ctx, 7, 40, opaque.data());   // cut by the clip's left edge
  GfxDrawPicture(ctx, 60, 45, keyed.data());   // key skipped, cut at the bottom
  GfxDrawPicture(ctx, 30, 12, oneBit.data());  // converted first
  // Larger than the context on purpose; the setter cuts it to the full context again.
  GfxSetClip(ctx, 0, 0, 1023, 1023);
  // Only source columns 2 to 5 and rows 1 to 3 are copied, to 100..103 by 80..82. The 8 and 6 are
  // still the whole picture's size, needed to find its rows.
  GfxBlitPicture(ctx, 2, 1, 5, 3, 100, 80, opaque.data(), 8, 6);
  GfxFillRect(ctx, 110, 90, 119, 99, a);
}

TEST(GfxContext, ScreenAndOffScreenDrawingGiveTheSamePixels) {
  for (int colours : {65536, 256, 16}) {
    SCOPED_TRACE(colours);
    GfxSession session(colours);
    ASSERT_TRUE(session.initialised());
    const int bits = colours == 16 ? 4 : colours == 256 ? 8 : 16;
    const int w = 8, h = 6;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(GfxSurfaceBytesFor(colours, w, h)));
    // A varied byte pattern, 11, 48, 85 and so on, so that shifted or swapped pixels do not match
    // by chance.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The key is the picture's own first pixel, so the keyed copy has something to skip. At 4 bits
    // the left pixel is the high half of the byte; at 16 bits the low byte comes first.
    const int key = colours == 16 ? (rows[0] >> 4) : colours == 256 ? rows[0] : (rows[0] | (rows[1] << 8));
    const auto opaque = MakePicture(w, h, bits, rows);
    const auto keyed = MakePicture(w, h, bits, rows, 1, key);
    const auto oneBit = MakePicture(12, 3, 1, {0xF0, 0x30, 0x0F, 0xC0, 0xAA, 0x50});

    // Large enough for the furthest fill, which ends at 119, 99.
    const int W = 128, H = 104;
    const GfxContextHandle offHandle = GfxMakeContext(W, H);
    GfxContext* off = offHandle.get();
    const GfxContextHandle screenHandle = GfxMakeContext(W, H);
    GfxContext* screen = screenHandle.get();
    int owner = 0;
    // Naming an owner is what sends this context's drawing to the screen instead of its own
    // buffer.
    screen->screenOwner = &owner;
    DrawSequence(off, colours, opaque, keyed, oneBit);
    DrawSequence(screen, colours, opaque, keyed, oneBit);

    std::vector<std::uint8_t> captured(static_cast<std::size_t>(GfxGetPictureBytes(0, 0, W - 1, H - 1)));
    GfxGetPicture(screen, 0, 0, W - 1, H - 1, captured.data());
    const std::size_t bytes = static_cast<std::size_t>(GfxSurfaceBytesFor(colours, W, H));
    int differences = 0;
    // The 12 bytes of picture header come before the captured rows. Differences are counted, so a
    // mismatch gives one failure and not thousands.
    for (std::size_t i = 0; i < bytes; ++i) differences += captured[12 + i] != off->pixels[i];
    EXPECT_EQ(differences, 0);
    // The sequence must really have drawn something of each kind.
    EXPECT_NE(ContextPixel(off, 5, 5), ContextPixel(off, 6, 6));
  }
}

}  // namespace

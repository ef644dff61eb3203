// Drawing of screens, elements and the screen saver into off-screen contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "vistell/core/element.h"
#include "vistell/core/hmi_multi_view.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGfxGlobals();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(64, 48);
    painter->SetColourMode(65536);
    ASSERT_EQ(GfxInit(65536), 1);
    ctxHandle = GfxMakeContext(64, 48);
    ctx = ctxHandle.get();
    ASSERT_NE(ctx, nullptr);
    GfxClearContext(ctx, 0x1234);
  }
  void TearDown() override {
    ctxHandle.reset();
    ResetGfxGlobals();
    platform::SetTickSource(nullptr);
    ResetProjectGlobals();
  }
  uint16_t At(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, ctx->pixels + 2 * (static_cast<size_t>(y) * ctx->width + x), 2);
    return v;
  }
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
};

// Paints a bar across its top row and leaves the rest unpainted.
class BarElement : public CElement {
 public:
  void Paint(GfxContext* context) override {
    GfxSetPenColour(context, 0x07E0);
    GfxDrawHLine(context, 0, drawingWidth_ - 1, 0);
  }
  void Place(int x, int y, int w, int h, int angle = 0) {
    ProjectCursor cursor;
    const std::string values[] = {std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h),
                                  std::to_string(angle)};
    const char* keys[] = {"X", "Y", "Width", "Height", "nAngle"};
    for (int i = 0; i < 5; ++i) ParseProperty(cursor, keys[i], values[i].c_str());
  }
};

TEST_F(DrawingTest, AnElementPaintsOffScreenAndLeavesUnpaintedPixelsSeeThrough) {
  BarElement element;
  element.SetTypeCode(1);
  element.Place(5, 6, 20, 10);
  element.Draw(ctx);
  EXPECT_EQ(At(5, 6), 0x07E0);
  EXPECT_EQ(At(24, 6), 0x07E0);
  EXPECT_EQ(At(25, 6), 0x1234);
  EXPECT_EQ(At(10, 10), 0x1234);
  // Type code 0 draws nothing.
  BarElement silent;
  silent.Place(0, 30, 20, 10);
  silent.Draw(ctx);
  EXPECT_EQ(At(0, 30), 0x1234);
}

TEST_F(DrawingTest, ARotatedElementDrawsIntoItsTurnedBox) {
  BarElement element;
  element.SetTypeCode(1);
  element.Place(10, 10, 40, 8, 90);
  EXPECT_EQ(element.GetDrawingWidth(), 8);
  EXPECT_EQ(element.GetDrawingHeight(), 40);
}

// Paints its whole drawing area: three-pixel columns every 8 pixels and,
// over them, a line along every eighth row; keeps the size of the part of
// the off-screen context it was given that the context holds.
class GridElement : public BarElement {
 public:
  void Paint(GfxContext* context) override {
    const RECT held = GfxHeldRect(context);
    paintedWidth = held.right - held.left + 1;
    paintedHeight = held.bottom - held.top + 1;
    for (int x = 0; x < drawingWidth_; x += 8) GfxFillRect(context, x, 0, x + 2, drawingHeight_ - 1, kColumn);
    GfxSetPenColour(context, kRow);
    for (int y = 0; y < drawingHeight_; y += 8) GfxDrawHLine(context, 0, drawingWidth_ - 1, y);
  }
  static constexpr uint16_t kColumn = 0xF800, kRow = 0x001F;
  int paintedWidth = 0, paintedHeight = 0;
};

// Elements that reach past the panel: each panel pixel shows what the
// element painted at its own coordinates (pixel minus the element's corner)
// or the screen where it painted nothing, and the off-screen context holds
// only what shows (from an even column).
TEST_F(DrawingTest, AnElementBeyondThePanelDrawsItsVisiblePartFromAPictureOfThatPart) {
  const struct Case {
    int x, y, w, h;
    int paintedWidth, paintedHeight;  // 0: nothing to paint
  } cases[] = {
      {10, 20, 4096, 4096, 54, 28},  // the panel is 64 x 48
      {60, 40, 4096, 30, 4, 8},
      {-5, -7, 30, 30, 26, 23},  // columns 4..29 (from an even column), rows 7..29
      {3, 4, 20, 20, 20, 20},
      {64, 0, 100, 10, 0, 0},
      {0, 48, 10, 100, 0, 0},
      {-4000, 0, 4000, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    GfxClearContext(ctx, 0x1234);
    GridElement element;
    element.SetTypeCode(1);
    element.Place(c.x, c.y, c.w, c.h);
    element.Draw(ctx);
    EXPECT_EQ(element.paintedWidth, c.paintedWidth);
    EXPECT_EQ(element.paintedHeight, c.paintedHeight);
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int ex = x - c.x, ey = y - c.y;
        uint16_t expected = 0x1234;
        if (ex >= 0 && ex < c.w && ey >= 0 && ey < c.h) {
          if (ey % 8 == 0)
            expected = GridElement::kRow;
          else if (ex % 8 < 3)
            expected = GridElement::kColumn;
        }
        if (At(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << At(x, y);
      }
    }
  }
}

TEST_F(DrawingTest, BorderOfATinyBoxDrawsOnlyItsOuterLines) {
  CElement::DrawBorder(ctx, 10, 10, 11, 11, 10);
  EXPECT_EQ(At(10, 10), static_cast<uint16_t>(g_GfxShadowColour));
  EXPECT_EQ(At(11, 11), static_cast<uint16_t>(g_GfxShadowColour));
  EXPECT_EQ(At(12, 12), 0x1234);
  EXPECT_EQ(ctx->penWidth, 1);
}

TEST_F(DrawingTest, ScreenDrawSkipsHiddenElementsAndClearsDirtyFlags) {
  CScreen screen(RECT{0, 0, 63, 47});
  ProjectCursor cursor;
  screen.ParseProperty(cursor, "BgColor", "255");
  auto* shown = new BarElement();
  auto* hidden = new BarElement();
  shown->SetTypeCode(1);
  hidden->SetTypeCode(1);
  shown->Place(0, 0, 10, 5);
  hidden->Place(0, 20, 10, 5);
  screen.AddElement(shown);
  screen.AddElement(hidden);
  hidden->SetHidden(1);
  screen.Draw(ctx);
  EXPECT_EQ(At(0, 0), 0x07E0);
  EXPECT_EQ(At(0, 20), 255);
  EXPECT_FALSE(screen.IsDirty());
  EXPECT_FALSE(shown->IsDirty());
  EXPECT_TRUE(hidden->IsDirty());
}

TEST_F(DrawingTest, ScreenSaverShowsItsScreensInTurnAfterEachDelay) {
  uint32_t now = 0;
  platform::SetTickSource([&now] { return now; });
  std::vector<CScreen*> screens;
  ProjectCursor cursor;
  for (auto [id, colour] : {std::pair{3, "100"}, {7, "200"}}) {
    auto* s = new CScreen(RECT{0, 0, 63, 47});
    s->SetId(static_cast<uint16_t>(id));
    s->ParseProperty(cursor, "BgColor", colour);
    screens.push_back(s);
  }
  // Screens 3, 9 (no such screen) and 7, ten seconds each.
  const uint8_t list[] = {3, 0, 9, 0, 7, 0, '\r', '\n'};
  ProjectCursor numbers(list, sizeof(list));
  CScreenSaver saver;
  saver.ParseKey(numbers, "SaveScrCount", "3");
  saver.ParseKey(numbers, "SaveScrDelayTime", "10");
  saver.SetScreenList(&screens);
  saver.Draw(ctx);
  EXPECT_EQ(At(0, 0), 0x1234);  // not yet past the delay
  now = 10001;
  saver.Draw(ctx);
  EXPECT_EQ(At(0, 0), 100);
  now = 20001;
  saver.Draw(ctx);  // exactly the delay: nothing new
  now = 20002;
  saver.Draw(ctx);  // screen 9 is missing: one delay with nothing new
  EXPECT_EQ(At(0, 0), 100);
  now = 30003;
  saver.Draw(ctx);
  EXPECT_EQ(At(0, 0), 200);
  CScreenSaver empty;
  now = 90000;
  empty.Draw(ctx);
  for (CScreen* s : screens) delete s;
}

// The drag outline of a view whose rectangle is (2, 3) - (10, 8): a black
// frame 10 - 2 = 8 pixels wide and 8 - 3 = 5 high from (2, 3); the right and
// bottom edges of the rectangle stay outside it.
TEST_F(DrawingTest, DragOutlineIsRightMinusLeftWideAndBottomMinusTopHigh) {
  CHmiMultiView view(RECT{2, 3, 10, 8}, nullptr);
  GfxSetFillColour(ctx, 0x07E0);
  view.DrawDragOutline(ctx);
  const char* expected[] = {
      "............",  //
      "............",  //
      "............",  //
      "..########..",  //
      "..#......#..",  //
      "..#......#..",  //
      "..#......#..",  //
      "..########..",  //
      "............",  //
      "............",  //
  };
  for (int y = 0; y < 10; ++y) {
    std::string row;
    for (int x = 0; x < 12; ++x) row += At(x, y) == 0 ? '#' : At(x, y) == 0x1234 ? '.' : '?';
    EXPECT_EQ(row, expected[y]) << "row " << y;
  }
}

}  // namespace

// The keypads painted into contexts of their own: a few telling pixels per
// panel series, and the password table kept out of frame copies.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/private_regions.h"
#include "vistell/gfx/system_font.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

class KeypadPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    ResetSyswinGlobals();
    ASSERT_TRUE(session.initialised());
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin").c_str());
    GfxInitSystemFonts(1);
  }
  void TearDown() override {
    ctxHandle.reset();
    DestroyThemeManager();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  void Panel(uint32_t model) {
    DestroyThemeManager();
    g_ModelId = model;
    g_PanelWidth = 640;
    g_PanelHeight = 480;
    CreateThemeManager(model);
  }
  // Paints the window's client area into a fresh context of its size.
  void PaintClient(CHmiWindow& w) {
    RECT client{};
    w.GetClientRect(client);
    ctxHandle = GfxMakeContext(client.right + 1, client.bottom + 1);
    ctx = ctxHandle.get();
    ASSERT_NE(nullptr, ctx);
    w.PaintClient(ctx);
  }
  int Count(int x1, int y1, int x2, int y2, int colour) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += ContextPixel(ctx, x, y) == colour;
    return n;
  }
  GfxSession session{65536};
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
};

// Key "1" of a 360 x 310 numeric keypad lies at client (1, 88)..(85, 128).
TEST_F(KeypadPaintTest, KeyFacesFollowTheSeries) {
  const int light = g_GfxLightColour, white = g_GfxWhiteColour;
  // A: a flat light face in a raised 3D frame.
  Panel(0xAE320401u);
  CNumKeypadWin a({100, 50, 459, 359}, nullptr);
  PaintClient(a);
  EXPECT_EQ(static_cast<int>(g_GfxShadowColour), ContextPixel(ctx, 1, 88));
  EXPECT_EQ(light, ContextPixel(ctx, 10, 100));
  // B: a rounded key face: its corner keeps the window's background.
  Panel(0xB0640480u);
  CNumKeypadWin b({100, 50, 459, 359}, nullptr);
  b.SetBackColor(0x1234);
  PaintClient(b);
  EXPECT_EQ(0x1234, ContextPixel(ctx, 1, 88));
  EXPECT_NE(0x1234, ContextPixel(ctx, 40, 108));
  // CE: a glossy face outlined in 0xB5B6, the face colour in its lower part.
  Panel(0xCE214000u);
  CNumKeypadWinCE ce({100, 50, 459, 359}, nullptr);
  PaintClient(ce);
  EXPECT_EQ(0xB5B6, ContextPixel(ctx, 1, 88));
  EXPECT_EQ(light, ContextPixel(ctx, 10, 127));
  // The CE look's white band behind the typed text.
  EXPECT_EQ(white, ContextPixel(ctx, 300, 6));
}

// The up and down keys of the password table carry glyph codes 30 and 31.
TEST_F(KeypadPaintTest, GlyphCaptionsAreFilledBlueOnAAndWhiteOnB) {
  struct Case {
    uint32_t model;
    bool white;
  } cases[] = {{0xAE320401u, false}, {0xB0640480u, true}, {0xCE214000u, true}};
  for (const Case& c : cases) {
    Panel(c.model);
    ctxHandle = GfxMakeContext(100, 100);
    ctx = ctxHandle.get();
    CButtonCtrl key({10, 10, 69, 49}, nullptr);
    key.SetBackColor(g_GfxLightColour);
    key.SetCaption("\x1E", g_GfxDarkBlueColour);
    key.Paint(ctx);
    EXPECT_EQ(c.white ? static_cast<int>(g_GfxWhiteColour) : static_cast<int>(g_GfxDarkBlueColour),
              ContextPixel(ctx, 40, 32))
        << std::hex << c.model;
  }
}

TEST_F(KeypadPaintTest, BinaryKeysAreGreyAndCaptionsBlue) {
  Panel(0xAE320401u);
  CNumKeypadWin num({100, 50, 459, 359}, nullptr);
  PaintClient(num);
  const int blue = g_GfxDarkBlueColour, shadow = g_GfxShadowColour;
  EXPECT_GT(Count(1, 88, 85, 128, blue), 10) << "the caption of \"1\"";
  EXPECT_EQ(0, Count(1, 88, 85, 128, g_GfxBlueColour));
  // Hexadecimal keypad 400 x 310 at (0, 0): "1" spans client (77, 89)..(150,
  // 129), "7" (231, 133)..(304, 173); inside their 4-pixel frames only the
  // caption differs from the face.
  CHexKeypadWin hex({0, 0, 399, 309}, nullptr);
  hex.SetFormat(0, 1, 5, 0);
  PaintClient(hex);
  EXPECT_GT(Count(82, 94, 145, 124, blue), 10);
  EXPECT_EQ(0, Count(236, 138, 299, 168, blue));
  EXPECT_GT(Count(236, 138, 299, 168, shadow), 10) << "a grey caption";
}

TEST_F(KeypadPaintTest, PasswordEntryBoxSitsAboveTheKeys) {
  Panel(0xAE320401u);
  CPwdKeypadWin pad({0, 0, 239, 279}, nullptr);
  pad.SetBackColor(0x1234);
  PaintClient(pad);
  // kw 56, kh 38: the entry box spans x 88..228, y 4..42, light inside a
  // sunken frame; left of it the window's own colour.
  EXPECT_EQ(static_cast<int>(g_GfxLightColour), ContextPixel(ctx, 100, 20));
  EXPECT_EQ(0x1234, ContextPixel(ctx, 40, 20));
  EXPECT_EQ(static_cast<int>(g_GfxShadowColour), ContextPixel(ctx, 150, 4));
}

// The panel has level 2 selected with "5678" typed for it.
class EditingPanel : public ScriptedPanelDriver {
 public:
  EditingPanel() { Answer(panel_request::kInputText, {PanelAnswer::Kind::kAnswered, 0, 2, 0, {'5', '6', '7', '8'}}); }
};

TEST_F(KeypadPaintTest, PasswordTableLightsTheSelectedLine) {
  Panel(0xB0640480u);
  EditingPanel panel;
  uint32_t now = 0;
  platform::SetTickSource([&now] { return now += 600; });
  CPwdTableWin table({10, 20, 409, 299}, nullptr);
  RefreshAnswered(table);
  RefreshAnswered(table);
  platform::SetTickSource(nullptr);
  PaintClient(table);
  // Lines start at client x 201 (half 192 + 9), y 7 + level x lh.
  const int lh = GfxGetTextHeight("*", 3) - 2;
  const int w = GfxGetTextWidth("5678", 0, 3);
  const int black = g_GfxBlackColour, white = g_GfxWhiteColour;
  EXPECT_EQ(black, ContextPixel(ctx, 201, 7 + 2 * lh));
  EXPECT_GT(Count(201, 7 + 2 * lh, 201 + w, 7 + 3 * lh, white), 5) << "the edit text in white";
  EXPECT_EQ(0, Count(201, 7 + lh, 201 + w, 7 + 2 * lh - 1, white)) << "other lines have no bar";
  EXPECT_NE(black, ContextPixel(ctx, 201, 7 + 3 * lh + 1));
}

TEST_F(KeypadPaintTest, PasswordTableIsMaskedInFrameCopiesUntilAFrameWithoutIt) {
  Panel(0xB0640480u);
  RECT shown{};
  {
    CPwdTableWin table({10, 20, 409, 299}, nullptr);
    PaintClient(table);
    // The table: client (196, 4)..(388, 187), client origin (13, 60).
    ASSERT_EQ(1u, GfxPrivateRegions().size());
    shown = GfxPrivateRegions()[0];
    EXPECT_EQ((RECT{13 + 196, 60 + 4, 13 + 388, 60 + 187}), shown);
  }
  std::vector<uint32_t> frame(640 * 480, 0xFF000000u);
  GfxMaskPrivateRegions(frame, 640, 480);
  EXPECT_EQ(kGfxPrivateMaskPixel, frame[static_cast<size_t>(100 * 640 + 300)]) << "still masked after the close";
  EXPECT_EQ(0xFF000000u, frame[static_cast<size_t>(10 * 640 + 300)]);
  GfxRetirePrivateRegions();
  EXPECT_TRUE(GfxPrivateRegions().empty());
}

}  // namespace

// The boxes and controls painted into a context of their own: what the
// panel's mirror shows at a few telling points.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/folders.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_msg_box.h"
#include "vistell/syswin/hmi_sys_msg_box.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/window_controls.h"

namespace {

class BoxPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    ResetSyswinGlobals();
    g_PanelWidth = 640;
    g_PanelHeight = 480;
    g_ModelId = 0xCE214000u;
    // The session is a member, so it is built before SetUp runs; fonts and context are set up once
    // it is known to work.
    ASSERT_TRUE(session.initialised());
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin").c_str());
    GfxInitSystemFonts(1);
    SetBuiltInMessageFolder(platform::ProgramFolder());
    ClearMessageMap();
    ctxHandle = GfxMakeContext(640, 480);
    ctx = ctxHandle.get();
    ASSERT_NE(nullptr, ctx);
  }
  void TearDown() override {
    // The context is released here, while the session member still exists; members are destroyed
    // after TearDown.
    ctxHandle.reset();
    ClearMessageMap();
    ResetCoreGlobals();
  }
  // Both edges are included: (0, 0)..(299, 40) looks at 300 * 41 pixels.
  int CountColour(int x1, int y1, int x2, int y2, int colour) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += ContextPixel(ctx, x, y) == colour;
    return n;
  }
  GfxSession session{65536};
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
};

TEST_F(BoxPaintTest, ErrorBoxClientIsRedWithWhiteLines) {
  CHmiMsgBox box({0, 0, 299, 199}, nullptr);
  box.SetLines("Com 3 Station 2:", "", "", "");
  box.PaintClient(ctx);
  EXPECT_EQ(static_cast<int>(g_GfxRedColour), ContextPixel(ctx, 5, 150));
  EXPECT_GT(CountColour(0, 0, 299, 40, static_cast<int>(g_GfxWhiteColour)), 20);
}

TEST_F(BoxPaintTest, SystemBoxDrawsTheMessagePictureOfItsTextId) {
  BuildMessageMap(g_ModelId);
  CHmiSysMsgBox box({0, 0, 299, 199}, nullptr);
  uint8_t record[8] = {};
  // Four zero bytes followed by a little-endian number make the record a message id rather than a
  // text.
  record[4] = 131;  // "Are you sure ?"
  // Flag 0x10000 gives the box no buttons, so the blue pixels counted below cannot come from a
  // button caption.
  box.SetText(record, sizeof record, 0x10000);
  box.PaintClient(ctx);
  EXPECT_EQ(0xE71C, ContextPixel(ctx, 2, 190));
  EXPECT_GT(CountColour(0, 0, 299, 199, static_cast<int>(g_GfxBlueColour)), 20);
}

TEST_F(BoxPaintTest, CeEnterKeyShowsOkAsTextWithoutAMessageMap) {
  CButtonCtrlCE_ENT key({10, 10, 89, 49}, nullptr);
  // The qualified call runs the base class's SetTitle even if the key's class overrides it.
  key.CHmiWindow::SetTitle("OK");
  key.Paint(ctx);
  const int white = RgbTo565(252, 252, 252);
  const int withoutMap = CountColour(10, 10, 89, 49, white);
  EXPECT_GT(withoutMap, 5);
  key.SetStyle(key.GetStyle() | kViewStyleDisabled);
  // Without clearing, the white pixels of the first paint would still be counted for the disabled
  // key.
  GfxClearContext(ctx, 0);
  key.Paint(ctx);
  EXPECT_EQ(0, CountColour(10, 10, 89, 49, white)) << "a disabled key shows no caption";
}

TEST_F(BoxPaintTest, CheckBoxOnlyWhileShown) {
  CCheckBoxCtrl box({10, 10, 109, 29}, nullptr);
  // The hidden paint comes first, on a fresh context: painted the other way round, the box's own
  // pixels would still be there and the zero count would fail.
  box.SetVisible(0);
  box.Paint(ctx);
  EXPECT_EQ(0, CountColour(10, 10, 109, 29, 0xBDF7));
  box.SetVisible(1);
  box.Paint(ctx);
  EXPECT_GT(CountColour(10, 10, 109, 29, 0xBDF7), 100);
}

}  // namespace

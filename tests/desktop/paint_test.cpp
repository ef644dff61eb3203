#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "scenario.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/globals.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/message_window.h"
#include "vistell/syswin/theme_manager.h"

namespace {

class PaintTest : public DesktopTest {
 protected:
  void OpenAndShow(const std::string& description, std::vector<ScriptedScreen> records) {
    OpenDrawn(description, records.at(0).screen);
    driver.screens = std::move(records);
    desktop->Refresh();
  }
  // True when some pixel of the box has the colour.
  bool AnyPixel(int x1, int y1, int x2, int y2, COLORREF colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (Pixel(x, y) == colour) return true;
    return false;
  }
};

TEST_F(PaintTest, ASeriesWindowHasItsBarFrameButtonsAndClientScreen) {
  OpenAndShow(kScenarioProject, {Record(1), Record(3, 0, 40, 30, 200, 120)});
  Frame();
  EXPECT_EQ(Pixel(300, 5), Rgb(15));                      // main screen background
  EXPECT_EQ(Pixel(60, 45), Rgb(g_GfxDarkBlueColour));     // title bar
  EXPECT_EQ(Pixel(40, 100), Rgb(g_GfxShadowColour));      // raised frame, outer left
  EXPECT_EQ(Pixel(100, 180), Rgb(g_GfxBlackColour));      // outer bottom, one beyond the window
  EXPECT_EQ(Pixel(200, 150), Rgb(7));                     // client area: screen 3
  EXPECT_EQ(Pixel(211, 44), Rgb(g_GfxLightColour));       // close button face
  EXPECT_EQ(Pixel(220, 45), Rgb(g_GfxBlackColour));       // its cross
  EXPECT_EQ(Pixel(190, 54 - 6), Rgb(g_GfxBlackColour));   // collapse bar
}

TEST_F(PaintTest, BSeriesButtonsAreOutlinedInTheTitleTextColour) {
  OpenAndShow(OnModel("B2640801"), {Record(1), Record(3, 0, 40, 30, 200, 120)});
  Frame();
  // Title height 40, frame width 4: the close button is 31 x 31 from (206, 34).
  EXPECT_EQ(Pixel(206, 50), Rgb(g_GfxWhiteColour));
  EXPECT_EQ(Pixel(236, 50), Rgb(g_GfxWhiteColour));
  EXPECT_EQ(Pixel(220, 34), Rgb(g_GfxWhiteColour));
  EXPECT_NE(Pixel(120, 50), Pixel(120, 150));  // the shaded title band over the client area
}

TEST_F(PaintTest, CeSubWindowsHaveTheTwoToneFrameOnAllFourSides) {
  OpenAndShow(OnModel("CEA41001"), {Record(1), Record(3, 0, 40, 30, 200, 120)});
  Frame();
  const COLORREF outer = Rgb(RgbTo565(225, 225, 225));
  const COLORREF inner = Rgb(RgbTo565(115, 115, 115));
  EXPECT_EQ(Pixel(40, 100), outer);
  EXPECT_EQ(Pixel(41, 100), inner);
  EXPECT_EQ(Pixel(100, 30), outer);  // the top edge: sub-screen windows only
  EXPECT_EQ(Pixel(100, 31), inner);
  // The close button: s = 32, an s + 2 square 4 pixels inside the corner,
  // face 0x528A inside its rounded outline.
  EXPECT_EQ(Pixel(202 + 3, 34 + 16), Rgb(0x528A));
}

TEST_F(PaintTest, ReconnectBoxWinsOverTheLockAndSitsCentred) {
  OpenAndShow(kScenarioProject, {Record(1)});
  g_SessionLink.Open();
  g_SessionLink.LinkLost();
  for (int i = 0; i < 3; ++i) g_SessionLink.TryStarted();
  g_ScreenLocked = 1;
  Frame();
  const COLORREF red = Rgb(g_GfxRedColour);
  EXPECT_EQ(Pixel(14, 74), red);
  EXPECT_EQ(Pixel(306, 166), red);
  EXPECT_NE(Pixel(8, 68), red);
  EXPECT_NE(Pixel(312, 172), red);
  EXPECT_FALSE(AnyPixel(200, 200, 319, 239, red));  // no lock text
  g_SessionLink.Close();
  Frame();
  EXPECT_TRUE(AnyPixel(120, 200, 319, 239, red));
  EXPECT_NE(Pixel(14, 74), red);
}

TEST_F(PaintTest, BusyBoxAndScreenSaverFrames) {
  OpenAndShow(kScenarioProject, {Record(1)});
  g_PanelBusy = 1;
  Frame();
  EXPECT_EQ(Pixel(15, 120), Rgb(g_GfxDarkBlueColour));
  EXPECT_TRUE(AnyPixel(20, 80, 300, 160, Rgb(g_GfxYellowColour)));
  g_PanelBusy = 0;
  PanelStatus.screenSaver = 1;  // and the project has no [SaveScreen]
  Frame();
  EXPECT_EQ(Pixel(300, 5), Rgb(g_GfxBlackColour));
  EXPECT_EQ(Pixel(15, 25), Rgb(g_GfxBlackColour));
}

RECT g_errorBoxRect{};
int g_errorBoxes = 0;

class FakeErrorBox : public CHmiMessageWindow {
 public:
  FakeErrorBox(const RECT& rect, CHmiView* parent) : CHmiMessageWindow(rect, parent) {
    g_errorBoxRect = rect;
    ++g_errorBoxes;
  }
  void SetPanelMessage(const int32_t (&block)[kSystemMessageWords]) override { code = block[0]; }
  void SetMessage(const char*, const char*, uint32_t) override {}
  int32_t code = 0;
};

TEST_F(PaintTest, ThePanelsErrorBoxIsBuiltEveryFrameUnlessAWindowIsOpen) {
  RegisterSystemWindow("CHmiMsgBox", [](const RECT& r, CHmiView* p) -> CHmiWindow* { return new FakeErrorBox(r, p); });
  OpenAndShow(kScenarioProject, {Record(1)});
  g_errorBoxes = 0;
  Frame();
  EXPECT_EQ(g_errorBoxes, 0);
  PanelStatus.message[0] = 7;
  Frame();
  Frame();
  EXPECT_EQ(g_errorBoxes, 2);
  // 315 x 120 centred on the 320 x 240 panel.
  EXPECT_EQ(g_errorBoxRect.left, 2);
  EXPECT_EQ(g_errorBoxRect.top, 60);
  EXPECT_EQ(g_errorBoxRect.right, 317);
  EXPECT_TRUE(desktop->GetWindows().empty());
  g_SysWinOpen = 1;
  Frame();
  EXPECT_EQ(g_errorBoxes, 2);
}

}  // namespace

namespace {

TEST_F(PaintTest, SubScreenTitleIsTheTextPictureOfTheCurrentLanguage) {
  const char* project = R"(@model AE640801
[Application]
Firmware=3.0
TotalLanguage=2
DefaultScreen=1
[Multi-Language]
TotalLanguage=2
[Text]
Size=@pictures
@picture 16 8 1 fill=FF
[Screen]
ID=1
BgColor=255
[Screen]
ID=3
IsSubScreen=1
SubScreenX=40
SubScreenY=30
Width=200
Height=120
IsUseTitleBar=1
TitleTextOffset0=-1
TitleTextOffset1=0
TitleTextFontColor=224
)";
  OpenAndShow(project, {Record(1), Record(3, 0, 40, 30, 200, 120)});
  Frame();
  // Title height 40: the picture sits left in the bar, vertically centred,
  // from x = 40 + 4; language 0 has none.
  EXPECT_FALSE(AnyPixel(44, 30, 120, 69, Rgb(224)));
  g_CurrentLanguage = 1;
  Frame();
  EXPECT_TRUE(AnyPixel(44, 30, 120, 69, Rgb(224)));
  EXPECT_FALSE(AnyPixel(44, 80, 120, 120, Rgb(224)));
}

}  // namespace

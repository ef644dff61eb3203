// Elements that hang off the target or are turned draw from a picture of the
// part of them that shows: every target pixel is held against the element
// painted whole (turned whole when turned) and laid on a target of the same
// size, its see-through key skipped, in 65536, 256 and 16 colours and the CE
// look. Drawn through a clip, the pixels inside it are the unclipped ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/clock.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/element.h"
#include "vistell/core/screen.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/globals.h"

namespace {

constexpr int kTargetWidth = 200, kTargetHeight = 150;
constexpr int kGround = 0x0A;  // a colour of every mode

// The element kinds that draw through the base element's picture: tanks,
// pipes, bars, pies, fittings, numbers and meters.
const char* const kKinds[] = {
    "Type=14\nSubType=1\nStyle=0\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A0\nMinValue=0\nMaxValue=100\n",
    "Type=14\nSubType=2\nStyle=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A1\nMinValue=0\nMaxValue=100\n",
    "Type=3\nSubType=1\nStyle=1\nBarStyle=2\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A2\nMinValue=0\nMaxValue=100\n"
    "ShowRange=1\nLLimitValue=20\nHLimitValue=80\n",
    "Type=13\nSubType=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A3\nMinValue=0\nMaxValue=100\n",
    "Type=13\nSubType=2\nStyle=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A4\nMinValue=0\nMaxValue=100\n",
    "Type=13\nSubType=4\nStyle=3\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A5\nMinValue=0\nMaxValue=100\n",
    "Type=14\nSubType=6\nStyle=256\n",
    "Type=14\nSubType=7\nStyle=256\n",
    "Type=14\nSubType=3\nStyle=768\n",
    "Type=14\nSubType=5\nStyle=256\n",
    "Type=13\nSubType=3\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A6\nMinValue=0\nMaxValue=100\n",
    "Type=5\nSubType=1\nStyle=1\nReadMemLen=2\nReadMemFmt=2\nReadVar=0100A7\nIntNum=3\nDotNum=1\n",
    "Type=4\nSubType=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A8\nMinValue=0\nMaxValue=100\nScaleNumber=5\n"
    "ShowRange=1\nIntNum=3\n",
    "Type=4\nSubType=3\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100A9\nMinValue=0\nMaxValue=100\nScaleNumber=4\n"
    "IntNum=3\n",
};

// Places against the 200 x 150 target: off the left and top, off the right
// and bottom, off the left and bottom, off the right and top, wider and
// higher than the target on every side, and wholly inside; and the angles
// the turned copies take at the first four places.
struct Place {
  int x, y, w, h;
};
const Place kPlaces[] = {{-37, -23, 120, 90},  {141, 97, 120, 90}, {-61, 88, 120, 90},
                         {133, -45, 120, 90},  {-50, -40, 300, 230}, {30, 20, 120, 90}};
const int kAngles[] = {90, 180, 270, 30};

std::string ScreenHeader(const char* model) {
  return std::string("@model ") + model +
         "\n[Application]\nFirmware=3.0\nDefaultScreen=1\nTwinkleTime=500\n[Screen]\nID=1\nBgColor=0\n";
}

void AddElement(std::string& text, const char* kind, const Place& p, int angle) {
  text += "[Element]\nX=" + std::to_string(p.x) + "\nY=" + std::to_string(p.y) + "\nWidth=" + std::to_string(p.w) +
          "\nHeight=" + std::to_string(p.h) + "\n" + (angle ? "nAngle=" + std::to_string(angle) + "\n" : "") + kind +
          "[State]\nValue=0\nBgColor=65535\nFgColor=2016\nFontColor=20\nFontSize=4\nFontAlign=34\n"
          "[State]\nValue=1\nFgColor=31\n";
}

std::string Project(const char* model) {
  std::string text = ScreenHeader(model);
  auto add = [&text](const char* kind, const Place& p, int angle) { AddElement(text, kind, p, angle); };
  for (const char* kind : kKinds) {
    for (const Place& p : kPlaces) add(kind, p, 0);
    for (int i = 0; i < 4; ++i) add(kind, kPlaces[i], kAngles[i]);
  }
  return text;
}

// The target's pixels, row by row.
std::vector<int> TargetPixels(GfxContext* target) {
  std::vector<int> pixels(static_cast<size_t>(kTargetWidth) * kTargetHeight);
  auto at = pixels.begin();
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) *at++ = ContextPixel(target, x, y);
  return pixels;
}

// The target as the whole-element drawing leaves it.
std::vector<int> WholeElementDrawing(CElement& element) {
  GfxScopedContext target(kTargetWidth, kTargetHeight);
  GfxScopedContext whole(element.GetDrawingWidth(), element.GetDrawingHeight());
  if (!target || !whole) return {};
  GfxClearContext(target.get(), kGround);
  GfxSetTransparentColour(whole.get(), g_GfxTransparentKey);
  GfxClearContext(whole.get(), g_GfxTransparentKey);
  element.Paint(whole.get());
  std::vector<uint8_t> picture(static_cast<size_t>(
      GfxGetPictureBytes(0, 0, element.GetDrawingWidth() - 1, element.GetDrawingHeight() - 1)));
  GfxGetPicture(whole.get(), 0, 0, element.GetDrawingWidth() - 1, element.GetDrawingHeight() - 1, picture.data());
  const RECT& r = element.GetRect();
  if (element.GetAngle() == 0) {
    GfxDrawPicture(target.get(), r.left, r.top, picture.data());
  } else {
    GfxPicture* turned = GfxRotatePicture(picture.data(), element.GetAngle(), g_GfxTransparentKey);
    if (turned) GfxDrawPicture(target.get(), r.left, r.top, turned);
    GfxFree(turned);
  }
  return TargetPixels(target.get());
}

class ElementClippingTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([] { return 100000u; });
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    platform::SetTickSource(nullptr);
    DesktopTest::TearDown();
  }
  // A fresh desktop showing the project's screen 1 with every item read.
  const std::vector<CElement*>& ShowProject(const std::string& project) {
    TearDown();
    SetUp();
    OpenDrawn(project, 1);
    driver.screens = {Record(1)};
    for (uint16_t item = 1; item <= 200; ++item) driver.SetItemWords(1, item, 2, {37, 0, 0, 0, 100, 0});
    desktop->Refresh();
    RunDeferredPanelRequests();
    return desktop->GetScreens().at(0)->GetElements();
  }
};

TEST_F(ElementClippingTest, AnElementOffAnyEdgeOrTurnedDrawsThePixelsOfItsWholeDrawing) {
  for (const char* model : {"AE641001", "AE640801", "AE640401", "CE641001"}) {
    SCOPED_TRACE(model);
    const std::vector<CElement*>& elements = ShowProject(Project(model));
    ASSERT_EQ(elements.size(), std::size(kKinds) * 10);
    size_t shown = 0;
    for (CElement* element : elements) {
      if (element->GetDrawingWidth() <= 0 || element->GetDrawingHeight() <= 0) continue;
      const RECT& r = element->GetRect();
      SCOPED_TRACE(::testing::Message() << "element " << element->GetId() << " type " << std::hex
                                        << element->GetTypeCode() << std::dec << " at " << r.left << "," << r.top
                                        << " turned " << element->GetAngle());
      const std::vector<int> expected = WholeElementDrawing(*element);
      ASSERT_EQ(expected.size(), size_t{kTargetWidth} * kTargetHeight);
      GfxScopedContext target(kTargetWidth, kTargetHeight);
      ASSERT_TRUE(target);
      GfxClearContext(target.get(), kGround);
      element->Draw(target.get());
      int wrong = 0, drawn = 0;
      for (int y = 0; y < kTargetHeight; ++y) {
        for (int x = 0; x < kTargetWidth; ++x) {
          const int want = expected[static_cast<size_t>(y) * kTargetWidth + x];
          const int got = ContextPixel(target.get(), x, y);
          drawn += want != kGround;
          if (got != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " not " << want;
        }
      }
      shown += drawn > 0;
    }
    // Most elements show part of themselves: no comparing empty targets.
    EXPECT_GT(shown, elements.size() / 2);
  }
}

// Lamps and moving shapes (line, rectangle, ellipse) draw themselves.
const char* const kOwnDrawingKinds[] = {
    "Type=2\nSubType=1\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100B0\n",
    "Type=2\nSubType=2\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100B1\n",
    "Type=2\nSubType=3\nReadMemLen=2\nReadMemFmt=3\nReadVar=0100B2\n",
    "Type=7\nSubType=3\nStyle=2\nLineStyle=5\n",
    "Type=7\nSubType=4\nStyle=1\nRoundRadius=30\n",
    "Type=7\nSubType=4\nStyle=32770\n",
    "Type=7\nSubType=5\nStyle=2\n",
};

std::string OwnDrawingProject(const char* model) {
  std::string text = ScreenHeader(model);
  auto add = [&text](const char* kind, const Place& p, int angle) { AddElement(text, kind, p, angle); };
  for (const char* kind : kOwnDrawingKinds) {
    for (const Place& p : kPlaces) add(kind, p, 0);
    add(kind, kPlaces[0], 90);
  }
  for (const char* kind : kKinds) {
    for (const Place& p : kPlaces) add(kind, p, 0);
    add(kind, kPlaces[1], 30);
  }
  return text;
}

TEST_F(ElementClippingTest, EveryElementDrawnThroughAClipShowsThereThePixelsOfItsUnclippedDrawing) {
  // A clip off every edge of the target and of most elements.
  const RECT clip{23, 17, 151, 109};
  for (const char* model : {"AE641001", "AE640401"}) {
    SCOPED_TRACE(model);
    const std::vector<CElement*>& elements = ShowProject(OwnDrawingProject(model));
    ASSERT_EQ(elements.size(), std::size(kOwnDrawingKinds) * 7 + std::size(kKinds) * 7);
    size_t shown = 0;
    for (CElement* element : elements) {
      const RECT& r = element->GetRect();
      SCOPED_TRACE(::testing::Message() << "element " << element->GetId() << " type " << std::hex
                                        << element->GetTypeCode() << std::dec << " at " << r.left << "," << r.top
                                        << " turned " << element->GetAngle());
      GfxScopedContext settle(kTargetWidth, kTargetHeight), whole(kTargetWidth, kTargetHeight),
          clipped(kTargetWidth, kTargetHeight);
      ASSERT_TRUE(settle && whole && clipped);
      // The inverting lamp keeps what its first drawing found under it and
      // shows that from then on: both drawings below are later ones.
      GfxClearContext(settle.get(), kGround);
      element->Draw(settle.get());
      GfxClearContext(whole.get(), kGround);
      GfxClearContext(clipped.get(), kGround);
      element->Draw(whole.get());
      GfxSetClip(clipped.get(), clip.left, clip.top, clip.right, clip.bottom);
      element->Draw(clipped.get());
      const std::vector<int> want = TargetPixels(whole.get()), got = TargetPixels(clipped.get());
      int wrong = 0, drawn = 0;
      for (int y = 0; y < kTargetHeight; ++y) {
        for (int x = 0; x < kTargetWidth; ++x) {
          const size_t i = static_cast<size_t>(y) * kTargetWidth + x;
          const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
          const int expected = inside ? want[i] : kGround;
          drawn += inside && want[i] != kGround;
          if (got[i] != expected && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[i] << " not " << expected;
        }
      }
      shown += drawn > 0;
    }
    EXPECT_GT(shown, elements.size() / 2);
  }
}

}  // namespace

/*
 * Drives the controls by calling their pen handlers and setters directly, then compares the
 * touches recorded by the scripted driver, the pressed-control slot and the controls' own state.
 * The fixture gives each test a 640 x 480 panel on screen 3 and an empty slot. Coordinates are
 * worked out by hand from inclusive rectangles.
 */
#include "vistell/syswin/window_controls.h"

#include <gtest/gtest.h>

#include "vistell/core/globals.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/globals.h"
#include "vistell/syswin/globals.h"

namespace {

// Channels are scaled to 31 or 63 and cut, not shifted: 192 gives 23, 47, 23, which is 0xBDF7,
// where a plain shift would give 24, 48, 24. For 140 the green comes to 34.58 and must become 34,
// so rounding fails too.
TEST(RgbTo565Test, ScalesEachChannel) {
  struct Case {
    int r, g, b;
    uint16_t expected;
  } cases[] = {{255, 255, 255, 0xFFFF}, {192, 192, 192, 0xBDF7}, {0, 0, 0, 0},
               {140, 140, 140, 0x8C51}, {255, 0, 0, 0xF800},      {0, 255, 0, 0x07E0}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, RgbTo565(c.r, c.g, c.b)) << c.r << "," << c.g << "," << c.b;
}

class ControlsTest : public ::testing::Test {
 protected:
  // The globals are shared by the whole process, so they are reset before the test's own values go
  // in.
  void SetUp() override {
    ResetCoreGlobals();
    ResetSyswinGlobals();
    g_PanelWidth = 640;
    g_PanelHeight = 480;
    g_CurrentScreenId = 3;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early, perhaps with the slot still taken; clearing it here
    // keeps that from the next test.
    ReleasePressedControl();
    ResetCoreGlobals();
  }
  ScriptedPanelDriver driver;
};

TEST_F(ControlsTest, CheckBoxPressesItsCentreAndReleasesAtThePen) {
  CCheckBoxCtrl box({200, 100, 299, 119}, nullptr);
  EXPECT_STREQ("CCheckBoxCtrl", box.GetTypeName());
  EXPECT_TRUE(box.GetStyle() & kViewStyleMovesWithParent);
  // The pen lands near the corner, yet the touch is expected at 200 + 99 / 2 = 249 and 100 + 19 /
  // 2 = 109.
  box.PenDown(1, 205, 101);
  EXPECT_EQ(&box, GetPressedControl());
  box.PenUp(1, 210, 103);
  EXPECT_EQ(nullptr, GetPressedControl());
  ASSERT_EQ(2u, driver.touches.size());
  EXPECT_EQ(24u, driver.touches[0].event);
  EXPECT_EQ(3u, driver.touches[0].screen);
  EXPECT_EQ(249, driver.touches[0].x);
  EXPECT_EQ(109, driver.touches[0].y);
  EXPECT_EQ(26u, driver.touches[1].event);
  EXPECT_EQ(210, driver.touches[1].x);
  EXPECT_EQ(0, box.GetChecked()) << "the panel sets the state, not the touch";
}

TEST_F(ControlsTest, DisabledControlsIgnoreThePen) {
  CCheckBoxCtrl box({0, 0, 50, 20}, nullptr);
  CRadioCtrl radio({0, 30, 50, 50}, nullptr);
  CButtonCtrlCE key({0, 60, 50, 80}, nullptr);
  CButtonCtrl plain({0, 90, 50, 110}, nullptr);
  CHmiView other({0, 0, 1, 1}, nullptr);
  // Another view holds the slot, so a control that wrongly claimed or released it would be noticed
  // at the end.
  SetPressedControl(&other);
  for (CHmiView* v : std::initializer_list<CHmiView*>{&box, &radio, &key}) {
    v->SetStyle(v->GetStyle() | kViewStyleDisabled);
    v->PenDown(1, 5, 5);
    v->PenUp(1, 5, 5);
  }
  // The push button tests the ignore-pen style rather than the disabled one, so it is set up apart
  // from the loop.
  plain.SetStyle(kViewStyleIgnorePen);
  plain.PenDown(1, 5, 95);
  EXPECT_EQ(0, plain.IsPressed());
  EXPECT_TRUE(driver.touches.empty());
  EXPECT_EQ(&other, GetPressedControl());
  // The slot points at a local, so it is emptied before that goes out of scope.
  ReleasePressedControl();
}

TEST_F(ControlsTest, RadioEditAndCeButtonsSendAtThePen) {
  CRadioCtrl radio({0, 0, 50, 20}, nullptr);
  CEditCtrl edit({0, 30, 50, 50}, nullptr);
  CButtonCtrlCE key({0, 60, 50, 80}, nullptr);
  radio.PenDown(1, 7, 8);
  radio.PenUp(1, 9, 10);
  edit.PenDown(1, 11, 40);
  edit.PenUp(1, 12, 41);
  key.PenDown(1, 13, 70);
  EXPECT_EQ(1, key.IsPressed());
  key.PenUp(1, 14, 71);
  EXPECT_EQ(0, key.IsPressed());
  ASSERT_EQ(6u, driver.touches.size());
  // Each position differs, so the loop checks the order of the touches as well: even entries are
  // pen down, odd ones pen up.
  const int xs[] = {7, 9, 11, 12, 13, 14};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(i % 2 ? 26u : 24u, driver.touches[i].event);
    EXPECT_EQ(xs[i], driver.touches[i].x);
  }
}

TEST_F(ControlsTest, ControlsOfAWindowKeepPanelCoordinates) {
  CHmiWindow window({100, 50, 399, 349}, nullptr);
  // The window is asked where its client area starts, so the test does not depend on the size of
  // its frame or title.
  POINT origin{0, 0};
  window.ClientToPanelPoint(origin);
  CCheckBoxCtrl box({10, 20, 59, 39}, &window);
  EXPECT_EQ((RECT{origin.x + 10, origin.y + 20, origin.x + 59, origin.y + 39}), box.GetRect());
  CButtonCtrl button({10, 20, 59, 39}, &window);
  EXPECT_EQ((RECT{10, 20, 59, 39}), button.GetRect()) << "push buttons stay in client coordinates";
  // Width 10 and height 4 end at 14 and 9, since the edges are inclusive.
  button.Move(5, 6, 10, 4);
  EXPECT_EQ((RECT{5, 6, 14, 9}), button.GetRect());
  RECT client{};
  button.GetClientRect(client);
  EXPECT_EQ((RECT{0, 0, 9, 3}), client);
}

TEST_F(ControlsTest, MaskedEditShowsStars) {
  CEditCtrl edit({0, 0, 99, 19}, nullptr);
  EXPECT_FALSE(edit.GetStyle() & kViewStyleTitleBar);
  edit.SetTitle("1234");
  EXPECT_EQ("1234", edit.ShownText());
  // The style is added to the existing one, because SetStyle replaces the whole word.
  edit.SetStyle(edit.GetStyle() | kViewStylePassword);
  EXPECT_EQ("****", edit.ShownText());
}

TEST_F(ControlsTest, CaptionsAreCutAndPicturesReplaced) {
  CButtonCtrl button({0, 0, 10, 10}, nullptr);
  EXPECT_STREQ("A", button.GetCaption());
  EXPECT_EQ(3, button.GetFont());
  button.SetCaption("a caption far longer than thirty-one characters", 0x1234);
  EXPECT_EQ(31u, std::strlen(button.GetCaption()));
  EXPECT_EQ(0x1234u, button.GetForeColor());
  const int32_t ids[] = {5, 6};
  button.SetCaptionPictures(ids, 2);
  // A count of zero must keep the two pictures set before.
  button.SetCaptionPictures(ids, 0);
  EXPECT_EQ((std::vector<int32_t>{5, 6}), button.GetCaptionPictures());
  CCheckBoxCtrl box({0, 0, 10, 10}, nullptr);
  EXPECT_EQ(0xBDF7u, box.GetBackColor());
}

TEST_F(ControlsTest, APressedControlDeletedReleasesTheSlot) {
  // Made on the heap so that it can be deleted in the middle of its press.
  auto* box = new CCheckBoxCtrl({0, 0, 10, 10}, nullptr);
  box->PenDown(1, 1, 1);
  EXPECT_EQ(box, GetPressedControl());
  delete box;
  EXPECT_EQ(nullptr, GetPressedControl());
}

}  // namespace

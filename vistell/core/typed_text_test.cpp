// The text being typed on the panel's keypad, read for an input that shows
// it: what shows is dated by the read that brought it, a read stopped on
// its way brings nothing, and a text shown by its keypad window instead
// dates nothing of the input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/element_windows.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/panel_driver_double.h"

namespace {

namespace rq = panel_request;

class TypedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCoreGlobals(); }
  void TearDown() override { ResetCoreGlobals(); }

  void Typed(const char* text) { panel.Answer(rq::kInputText, PanelAnswer::Bytes({text, text + std::strlen(text)})); }

  PanelDriverDouble panel;
  ReadList list;
  PanelRead<PanelReadAnswer> read{list};
  char out[16] = {};
};

// The focus left while "12" was on its way, and came back: the answer of
// the read stopped is not taken, so "12" never shows as the text now.
TEST_F(TypedTextTest, AReadStoppedOnItsWayBringsNothing) {
  Typed("12");
  ReadPanelTypedText(read, out, sizeof out, true);
  StopPanelTypedText(read);
  RunDeferredPanelRequests();
  Typed("");
  ReadPanelTypedText(read, out, sizeof out, true);
  EXPECT_STREQ("", out);
  const RequestMoment asked = read.SentAt();
  RunDeferredPanelRequests();
  ReadPanelTypedText(read, out, sizeof out, true);
  EXPECT_STREQ("", out) << "what the panel said after the return";
  ASSERT_TRUE(list.Date().known);
  EXPECT_EQ(asked.At(), list.Date().at) << "dated by the read asked after the return";
}

// An input whose keypad window shows the text (it reads its own) does not
// date the picture by its read; one that shows the text does.
TEST_F(TypedTextTest, OnlyAnInputThatShowsTheTextIsDatedByItsRead) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    Typed("7");
    ReadPanelTypedText(read, out, sizeof out, shown);
    RunDeferredPanelRequests();
    ReadPanelTypedText(read, out, sizeof out, shown);
    EXPECT_STREQ("7", out);
    EXPECT_EQ(shown, list.Date().known);
    StopPanelTypedText(read);
    DropDeferredPanelRequests();
  }
}

}  // namespace

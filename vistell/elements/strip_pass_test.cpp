// A pass of strips through the queue, with a panel of the test's own that
// takes a second of the link's clock to answer each strip.
#include "vistell/elements/strip_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/timeout.h"
#include "vistell/core/link_state.h"
#include "vistell/core/deferred_requests.h"

namespace {

// Two moments on the tick clock are one when they lie within 100 ms: a busy
// machine's clock ticks between two readings, and strips lie 1 s apart.
::testing::AssertionResult SameMoment(uint32_t a, uint32_t b) {
  if (static_cast<int32_t>(a - b) < 100 && static_cast<int32_t>(b - a) < 100) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " lie " << static_cast<int32_t>(a - b) << " ms apart";
}

class StripPassTest : public ::testing::Test {
 protected:
  void SetUp() override { DropDeferredPanelRequests(); }
  void TearDown() override { DropDeferredPanelRequests(); }

  // Asks a pass over 9 rows in strips of 3; the panel answers the strips in
  // `answers` (true: a picture, false: nothing), one a second. sentAt gets
  // the link's clock as each strip reached the panel.
  bool AskPass(StripPass& pass, std::vector<bool> answers) {
    return pass.Ask(0, 9, 3, [this, answers](PassStrip& strip) {
      sentAt.push_back(platform::TimeoutTickCount());
      const size_t n = strip.row / 3;
      strip.answered = n < answers.size() && answers[n];
      strip.result = strip.answered ? 1 : 0;
      platform::AdvanceTimeoutClock(1000);
    });
  }
  std::vector<uint32_t> sentAt;
};

// Each strip is taken once, in order, dated by its sending (not by its
// answer's coming); the pass stops at a strip not answered.
TEST_F(StripPassTest, StripsComeOnceInOrderEachDatedByItsSending) {
  ReadList reads;
  StripPass pass(reads);
  ASSERT_TRUE(AskPass(pass, {true, true, false}));
  EXPECT_FALSE(AskPass(pass, {true})) << "a pass on its way";
  ASSERT_EQ(1u, RunDeferredPanelRequests());
  const std::vector<PassStrip> came = pass.Take();
  ASSERT_EQ(3u, came.size()) << "every strip, also with the pass's end";
  for (size_t i = 0; i < came.size(); ++i) {
    EXPECT_EQ(3 * i, came[i].row);
    EXPECT_EQ(3u, came[i].rows);
    EXPECT_TRUE(SameMoment(sentAt[i], came[i].sentAt)) << "strip " << i;
  }
  EXPECT_TRUE(pass.Take().empty());
  EXPECT_FALSE(pass.Asking()) << "the pass ended";
  EXPECT_TRUE(AskPass(pass, {true}));
}

// The element is as old as the oldest row the passes drew, each row as old
// as the sending of its strip. Until every row holds the panel's pixels the
// picture stands for no answer (an empty table would say there is none).
TEST_F(StripPassTest, TheElementIsAsOldAsItsOldestRowOnceEveryRowIsDrawn) {
  constexpr int kTooOld = -1;
  const struct {
    const char* what;
    std::vector<std::vector<bool>> passes;
    int datedBy;  // the strip sent (counted over all passes) that dates it
  } cases[] = {
      {"the first strip unanswered", {{false}}, kTooOld},
      {"the first pass stopped at its second strip", {{true, false}}, kTooOld},
      {"one whole pass", {{true, true, true}}, 0},
      {"a second whole pass", {{true, true, true}, {true, true, true}}, 3},
      {"a second pass stopped at its second strip", {{true, true, true}, {true, false}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sentAt.clear();
    ReadList reads;
    StripPass pass(reads);
    pass.ClearRows(9);
    for (const std::vector<bool>& answers : c.passes) {
      ASSERT_TRUE(AskPass(pass, answers));
      RunDeferredPanelRequests();
      for (const PassStrip& strip : pass.Take()) {
        if (strip.answered) pass.Drew(strip);
        pass.Dated(strip);
      }
    }
    const PictureDate date = reads.Date();
    ASSERT_TRUE(date.known);
    EXPECT_TRUE(SameMoment(c.datedBy == kTooOld ? TooOldToBeLive().at : sentAt.at(c.datedBy), date.at));
  }
}

// A new visit takes nothing of the pass asked on the visit before, however
// far it went, and may ask its own at once.
TEST_F(StripPassTest, ANewVisitTakesNoStripOfTheVisitBefore) {
  for (const bool ran : {true, false}) {
    SCOPED_TRACE(ran ? "the pass ran before the visit" : "the pass on its way");
    ReadList reads;
    StripPass pass(reads);
    ASSERT_TRUE(AskPass(pass, {true, true, true}));
    if (ran) RunDeferredPanelRequests();
    pass.StartVisit();
    reads.StartVisit();
    pass.ClearRows(9);
    EXPECT_TRUE(pass.Take().empty());
    EXPECT_TRUE(SameMoment(TooOldToBeLive().at, reads.Date().at)) << "nothing of the panel's shows yet";
    sentAt.clear();
    EXPECT_TRUE(AskPass(pass, {true, true, true}));
    EXPECT_TRUE(SameMoment(TooOldToBeLive().at, reads.Date().at)) << "the pass asked, none of it shown";
    RunDeferredPanelRequests();
    const std::vector<PassStrip> came = pass.Take();
    ASSERT_EQ(3u, came.size()) << "this visit's own strips";
    EXPECT_TRUE(SameMoment(sentAt.front(), came.front().sentAt));
    for (const PassStrip& strip : came) {
      pass.Drew(strip);
      pass.Dated(strip);
      if (strip.row + strip.rows < 9) {
        EXPECT_TRUE(SameMoment(TooOldToBeLive().at, reads.Date().at)) << "rows still empty";
      }
    }
    EXPECT_TRUE(SameMoment(sentAt.front(), reads.Date().at)) << "every row drawn on this visit";
  }
}

}  // namespace

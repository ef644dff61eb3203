// When a poll waiting behind a pass is due.
#include "vistell/core/poll_cadence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The strips get five times the link time of the last cycle's poll and its
// reads, after that cycle's own time: a poll is due six times that after
// the last one began. A cycle without reads owes the strips nothing for the
// reads of the cycle before.
TEST(PollCadence, APollBehindAPassIsDueOnceTheStripsHadFiveTimesTheCyclesTime) {
  enum Kind { kBegan, kEnded, kReads };
  struct Step {
    Kind kind;
    uint32_t value;  // a time, or how long the reads took
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    uint32_t dueAt;
  } cases[] = {
      {"a poll and its reads", {{kBegan, 0}, {kEnded, 100}, {kReads, 300}}, 2400},
      {"a cycle without reads after one with long reads",
       {{kBegan, 0}, {kEnded, 100}, {kReads, 1000}, {kBegan, 2000}, {kEnded, 2100}},
       2600},
      {"reads again after a cycle without",
       {{kBegan, 0}, {kEnded, 100}, {kReads, 1000}, {kBegan, 2000}, {kEnded, 2100}, {kBegan, 3000}, {kEnded, 3050},
        {kReads, 150}},
       4200},
  };
  for (const auto& c : cases) {
    PollCadence cadence;
    for (const Step& step : c.steps) {
      if (step.kind == kBegan) cadence.PollBegan(step.value);
      if (step.kind == kEnded) cadence.PollEnded(step.value);
      if (step.kind == kReads) cadence.ReadsWent(step.value);
    }
    EXPECT_FALSE(cadence.DueBehindPass(c.dueAt - 1)) << c.what;
    EXPECT_TRUE(cadence.DueBehindPass(c.dueAt)) << c.what;
  }
}

}  // namespace

// The session's link state through whole stories of a session: after each
// event, the phase and what every picture carries. The expectations are the
// rules a person sees: the reconnect box while tries are counted, its text
// without a count when the tries are endless, and the not-live mark in
// every other phase that is not live.
#include "vistell/core/link_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/timeout.h"

namespace {

constexpr uint32_t kPoll = 22, kClock = 30, kVisibility = 44;
constexpr uint32_t kProjectSize = 1234, kProjectCrc = 0xC0FFEE;

using P = LinkPhase;
constexpr LinkOverlay kNone = LinkOverlay::kNone, kMark = LinkOverlay::kMark, kBox = LinkOverlay::kReconnectBox;

struct Step {
  const char* event;
  LinkPhase phase;
  LinkOverlay overlay;
  int tries = 0;  // the box's count
};

// Plays one event as the link, the threads and the timers report it. The
// requests are numbered as the link numbers them, one after the other.
class Story {
 public:
  explicit Story(ReconnectRule rule) {
    state_.SetRuleSource([rule] { return rule; });
  }
  // What an event gave, when it answers: "lose" when the link is given up,
  // "try" or "no try" from the question before a try, "reconnect" or
  // "frozen" from a loss.
  std::string Play(const std::string& event) {
    const uint64_t request = ++requests_;
    if (event == "open") state_.Open();
    if (event == "close") state_.Close();
    if (event == "poll") return Lose(state_.PollTaken(request, kPoll, true));
    if (event == "unusable poll") return Lose(state_.PollTaken(request, kPoll, false));
    if (event == "silent poll") {
      const bool lost = state_.RequestUnanswered(request, kPoll, LinkRequest::kPoll);
      return Lose(state_.PollTaken(request, kPoll, false) || lost);
    }
    if (event == "clock unanswered") return Lose(state_.RequestUnanswered(request, kClock, LinkRequest::kNeeded));
    if (event == "clock answered") state_.RequestAnswered(kClock, LinkRequest::kNeeded);
    if (event == "visibility unanswered")
      return Lose(state_.RequestUnanswered(request, kVisibility, LinkRequest::kOptional));
    if (event == "waits") state_.RequestWaiting(platform::TimeoutTickCount());
    if (event == "ends") state_.RequestEnded();
    if (event == "lost") return state_.LinkLost() ? "reconnect" : "frozen";
    if (event == "try") {
      uint32_t wait = 0;
      if (!state_.MayTry(now_, &wait)) return "no try";
      now_ += wait;
      state_.TryStarted();
      state_.ConnectionRenewed();
    }
    if (event == "try fails") state_.TryEnded(false, now_, now_ + 10, 0, 0, 0);
    if (event == "try works") state_.TryEnded(true, now_, now_ + 10, 0, kProjectSize, kProjectCrc);
    if (event == "resume") return state_.ResumeWith(kProjectSize, kProjectCrc) ? "" : "other project";
    if (event == "tries ran out") state_.TriesRanOut();
    if (event == "question") state_.Asking();
    if (event == "yes") state_.Retrying();
    if (event == "no") state_.Declined();
    return "";
  }
  LinkState& state() { return state_; }

 private:
  static std::string Lose(bool lose) { return lose ? "lose" : ""; }
  LinkState state_;
  uint64_t requests_ = 0;
  uint32_t now_ = 0;
};

std::string Name(LinkPhase p) {
  const char* names[] = {"closed", "live", "not live", "reconnecting", "asking", "retrying", "gave up", "frozen"};
  return names[static_cast<int>(p)];
}
std::string Name(LinkOverlay o) { return o == kNone ? "nothing" : o == kMark ? "the mark" : "the box"; }

// The event's expected outcome is written after a '=' in its name.
void PlayStory(ReconnectRule rule, const std::vector<Step>& steps) {
  Story story(rule);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string event = steps[i].event, expected;
    if (const size_t at = event.find(" = "); at != std::string::npos) {
      expected = event.substr(at + 3);
      event.resize(at);
    }
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + event);
    EXPECT_EQ(expected, story.Play(event));
    const OverlayChoice overlay = story.state().Overlay();
    EXPECT_EQ(Name(steps[i].phase), Name(story.state().Phase()));
    EXPECT_EQ(Name(steps[i].overlay), Name(overlay.overlay));
    if (overlay.overlay == kBox) {
      EXPECT_EQ(steps[i].tries, overlay.tries);
      EXPECT_EQ(rule.endless, overlay.endless);
    }
  }
}

TEST(LinkState, LimitedTriesCountInTheBoxThenTheQuestionAndNo) {
  PlayStory({3, false}, {
      {"open", P::kLive, kNone},
      {"poll", P::kLive, kNone},
      {"lost = reconnect", P::kReconnecting, kMark},
      {"try", P::kReconnecting, kBox, 1},
      {"try fails", P::kReconnecting, kBox, 1},
      {"try", P::kReconnecting, kBox, 2},
      {"try fails", P::kReconnecting, kBox, 2},
      {"try", P::kReconnecting, kBox, 3},
      {"try fails", P::kReconnecting, kBox, 3},
      {"try = no try", P::kReconnecting, kBox, 3},
      {"tries ran out", P::kGaveUp, kMark},
      {"question", P::kAsking, kMark},
      {"no", P::kGaveUp, kMark},
      {"close", P::kClosed, kNone},
  });
}

TEST(LinkState, YesThatFailsAsksAgainAndYesThatWorksIsLiveOnceAPollIsTaken) {
  PlayStory({1, false}, {
      {"open", P::kLive, kNone},
      {"lost = reconnect", P::kReconnecting, kMark},
      {"try", P::kReconnecting, kBox, 1},
      {"try fails", P::kReconnecting, kBox, 1},
      {"try = no try", P::kReconnecting, kBox, 1},
      {"tries ran out", P::kGaveUp, kMark},
      {"question", P::kAsking, kMark},
      {"yes", P::kRetrying, kMark},
      {"try fails", P::kRetrying, kMark},
      {"question", P::kAsking, kMark},
      {"yes", P::kRetrying, kMark},
      {"try works", P::kRetrying, kMark},
      {"resume", P::kNotLive, kMark},
      {"poll", P::kLive, kNone},
  });
}

// A try that logs in but whose polls then fail is used up: the count goes on
// from it, and the limit is reached.
TEST(LinkState, ATryWhosePollsFailCountsOn) {
  PlayStory({2, false}, {
      {"open", P::kLive, kNone},
      {"lost = reconnect", P::kReconnecting, kMark},
      {"try", P::kReconnecting, kBox, 1},
      {"try works", P::kReconnecting, kBox, 1},
      {"resume", P::kNotLive, kBox, 1},
      {"unusable poll", P::kNotLive, kBox, 1},
      {"unusable poll", P::kNotLive, kBox, 1},
      {"unusable poll = lose", P::kNotLive, kBox, 1},
      {"lost = reconnect", P::kReconnecting, kBox, 1},
      {"try", P::kReconnecting, kBox, 2},
      {"try works", P::kReconnecting, kBox, 2},
      {"resume", P::kNotLive, kBox, 2},
      {"silent poll", P::kNotLive, kBox, 2},
      {"silent poll", P::kNotLive, kBox, 2},
      {"silent poll = lose", P::kNotLive, kBox, 2},
      {"lost = reconnect", P::kReconnecting, kBox, 2},
      {"try = no try", P::kReconnecting, kBox, 2},
      {"tries ran out", P::kGaveUp, kMark},
  });
}

// Endless tries never end, whatever nReconnect says and however many tries
// logged in and then lost their polls; the box shows no count.
TEST(LinkState, EndlessTriesNeverGiveUp) {
  std::vector<Step> steps = {{"open", P::kLive, kNone}, {"lost = reconnect", P::kReconnecting, kMark}};
  for (int round = 1; round <= 4; ++round) {
    steps.push_back({"try", P::kReconnecting, kBox, 2 * round - 1});
    steps.push_back({"try fails", P::kReconnecting, kBox, 2 * round - 1});
    steps.push_back({"try", P::kReconnecting, kBox, 2 * round});
    steps.push_back({"try works", P::kReconnecting, kBox, 2 * round});
    steps.push_back({"resume", P::kNotLive, kBox, 2 * round});
    steps.push_back({"silent poll", P::kNotLive, kBox, 2 * round});
    steps.push_back({"silent poll", P::kNotLive, kBox, 2 * round});
    steps.push_back({"silent poll = lose", P::kNotLive, kBox, 2 * round});
    steps.push_back({"lost = reconnect", P::kReconnecting, kBox, 2 * round});
  }
  steps.push_back({"try works", P::kReconnecting, kBox, 8});
  steps.push_back({"resume", P::kNotLive, kBox, 8});
  steps.push_back({"poll", P::kLive, kNone});
  PlayStory({2, true}, steps);
}

// nReconnect 0: no reconnect and no question, with or without endless
// tries; the last picture stays, marked.
TEST(LinkState, NoTriesKeepTheFrozenPictureMarked) {
  for (const bool endless : {false, true}) {
    SCOPED_TRACE(endless ? "endless" : "limited");
    PlayStory({0, endless}, {
        {"open", P::kLive, kNone},
        {"clock unanswered", P::kNotLive, kMark},
        {"lost = frozen", P::kFrozen, kMark},
        {"try = no try", P::kFrozen, kMark},
        {"poll", P::kFrozen, kMark},
        {"close", P::kClosed, kNone},
    });
  }
}

// Live means the panel answers its polls: an optional question left
// unanswered never marks it nor costs the link; a request that may lose the
// link marks it until a poll sent after it is taken whole, and three of them
// (or unusable polls, a silent poll counted once) lose the link.
TEST(LinkState, LiveMeansThePollsAreAnswered) {
  PlayStory({3, false}, {
      {"open", P::kLive, kNone},
      {"visibility unanswered", P::kLive, kNone},
      {"visibility unanswered", P::kLive, kNone},
      {"visibility unanswered", P::kLive, kNone},
      {"visibility unanswered", P::kLive, kNone},
      {"poll", P::kLive, kNone},
      {"clock unanswered", P::kNotLive, kMark},
      {"poll", P::kLive, kNone},
      {"silent poll", P::kNotLive, kMark},
      {"clock answered", P::kNotLive, kMark},
      {"silent poll", P::kNotLive, kMark},
      {"clock unanswered", P::kNotLive, kMark},
      {"silent poll = lose", P::kNotLive, kMark},
      {"poll", P::kLive, kNone},
      {"unusable poll", P::kNotLive, kMark},
      {"clock answered", P::kNotLive, kMark},
      {"unusable poll", P::kNotLive, kMark},
      {"clock answered", P::kNotLive, kMark},
      {"unusable poll = lose", P::kNotLive, kMark},
  });
}

// A request that has waited longer than a poll's time-out and the grace
// holds the polls up: not live until it ends. One that waits less is a slow
// link, not a stale picture.
TEST(LinkState, ARequestWaitingPastAPollsTimeOutMarksTheMirror) {
  platform::AdvanceTimeoutClock(1);
  Story story({3, false});
  story.Play("open");
  story.Play("waits");
  platform::AdvanceTimeoutClock(LinkState::kPollTimeoutMs);
  EXPECT_EQ(Name(P::kLive), Name(story.state().Phase()));
  platform::AdvanceTimeoutClock(LinkState::kOverdueGraceMs + 1);
  EXPECT_EQ(Name(P::kNotLive), Name(story.state().Phase()));
  EXPECT_EQ(Name(kMark), Name(story.state().Overlay().overlay));
  story.Play("ends");
  EXPECT_EQ(Name(P::kLive), Name(story.state().Phase()));
}

// The box's text: the first line, then the count only with a limit.
TEST(LinkState, TheBoxTextCountsOnlyLimitedTries) {
  char text[160];
  ReconnectBoxText({kBox, 3, false}, text, sizeof text);
  EXPECT_STREQ("Network disconnect!! ||| Try to connect 3 times", text);
  ReconnectBoxText({kBox, 7, true}, text, sizeof text);
  EXPECT_STREQ("Network disconnect!! ||| Try to connect", text);
}

// The pictures lay the mark over frames while the mark is the answer, and
// while the box is but the frames do not carry it yet; the listener hears
// each change of the answer once.
TEST(LinkState, PicturesAreMarkedUntilTheFramesCarryTheBox) {
  Story story({3, false});
  int told = 0;
  story.state().SetListener([&told] { ++told; });
  story.Play("open");
  EXPECT_FALSE(story.state().MarkShows());
  story.Play("lost");
  EXPECT_TRUE(story.state().MarkShows());
  EXPECT_EQ(1, told);
  story.Play("try");
  EXPECT_EQ(2, told);
  EXPECT_TRUE(story.state().MarkShows()) << "no frame carries the box yet";
  EXPECT_EQ(kBox, story.state().FrameOverlay().overlay);
  EXPECT_FALSE(story.state().MarkShows()) << "the frames carry the box";
  story.Play("try fails");
  story.Play("try");
  EXPECT_EQ(3, told) << "the count changed";
  story.Play("close");
  EXPECT_FALSE(story.state().MarkShows());
}

}  // namespace

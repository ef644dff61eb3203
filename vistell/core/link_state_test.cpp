// The session's link state through whole stories of a session, each event
// played as the link, the session's threads and its timers report it, with
// what every picture carries after it, against the rule in link_state.h.
#include "vistell/core/link_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kPoll = 22, kClock = 30, kAlarms = 32, kVisibility = 44;
constexpr uint32_t kProjectSize = 1234, kProjectCrc = 0xC0FFEE, kOtherCrc = 0xBADBAD;
// A quick round trip, and a request the panel never answers.
constexpr uint32_t kRoundTripMs = 50, kTimeOutMs = 5000;

struct Step {
  const char* event;   // an outcome it gives is written after " = "
  const char* answer;  // what every picture carries after it
};

std::string Describe(const OverlayChoice& choice) {
  switch (choice.overlay) {
    case LinkOverlay::kNone: return "nothing";
    case LinkOverlay::kMark: return "the mark";
    case LinkOverlay::kReconnectBox:
      return choice.endless ? "the box, endless" : "the box " + std::to_string(choice.tries);
  }
  return "?";
}

// Plays the events. Requests are numbered as the link numbers them, one
// after the other (starting high, so that the numbers wrap during a story);
// the link's time-out clock and the session's tick count move on as the
// events take their time, the tick count from where the story says. The
// picture asked about keeps up with the polls (it shows the newest one taken
// whole) until its frames stop.
class Story {
 public:
  Story(ReconnectRule rule, uint32_t delayMs, uint32_t tickStart = 1000) : delayMs_(delayMs), tick_(tickStart) {
    state_.SetRuleSource([rule] { return rule; });
  }
  std::string Play(const std::string& event) {
    if (event == "open") state_.Open();
    if (event == "close") state_.Close();
    if (event == "connection") state_.ConnectionOpened();
    if (event == "connection fails") state_.ConnectionFailed();
    if (event == "poll") {
      Send();
      Answer(kPoll, LinkRequest::kPoll);
      return Lose(state_.PollTaken(request_, kPoll, true, now_));
    }
    // A poll whose answer takes its time.
    if (event.rfind("poll answered in ", 0) == 0) {
      Send();
      now_ += static_cast<uint32_t>(std::stoul(event.substr(17))) - kRoundTripMs;
      Answer(kPoll, LinkRequest::kPoll);
      return Lose(state_.PollTaken(request_, kPoll, true, now_));
    }
    // A poll goes out and its answer is taken whole only later.
    if (event == "poll sent") Send();
    if (event == "its answer taken") {
      Answer(kPoll, LinkRequest::kPoll);
      return Lose(state_.PollTaken(request_, kPoll, true, now_));
    }
    if (event == "unusable poll") {
      Send();
      Answer(kPoll, LinkRequest::kPoll);
      return Lose(state_.PollTaken(request_, kPoll, false, now_));
    }
    if (event == "silent poll") {
      Send();
      Unanswered();
      const bool lost = state_.RequestUnanswered(request_, kPoll, LinkRequest::kPoll);
      return Lose(state_.PollTaken(request_, kPoll, false, now_) || lost);
    }
    // The picture stops at the poll it shows now (its frames are held up),
    // or keeps up with the polls again.
    if (event == "frames stop") {
      frozen_ = true;
      shown_ = state_.NewestPoll();
    }
    if (event == "frames go on") frozen_ = false;
    if (event == "clock answered") {
      Send();
      Answer(kClock, LinkRequest::kNeeded);
    }
    if (event == "clock unanswered") {
      Send();
      Unanswered();
      return Lose(state_.RequestUnanswered(request_, kClock, LinkRequest::kNeeded));
    }
    if (event == "visibility unanswered") {
      Send();
      Unanswered();
      return Lose(state_.RequestUnanswered(request_, kVisibility, LinkRequest::kOptional));
    }
    // A long request (an alarm read waits up to a minute).
    if (event == "alarm read sent") Send();
    if (event == "its answer") Answer(kAlarms, LinkRequest::kNeeded);
    if (event.rfind("wait ", 0) == 0) {
      const uint32_t ms = static_cast<uint32_t>(std::stoul(event.substr(5)));
      now_ += ms;
      tick_ += ms;
      state_.Tick(now_);
    }
    if (event == "lost") return state_.LinkLost() ? "reconnect" : "frozen";
    if (event == "try") {
      uint32_t wait = 0;
      if (!state_.MayTry(tick_, &wait)) return "no try";
      tick_ += wait;
      now_ += wait;
      tryStarted_ = tick_;
      state_.TryStarted();
      return wait == 0 ? "at once" : "after " + std::to_string(wait) + " ms";
    }
    if (event == "try fails") {
      tick_ += 10;
      state_.TryEnded(false, tryStarted_, tick_, delayMs_, 0, 0);
    }
    if (event == "try works" || event == "try works, another project") {
      // It connects and logs in.
      state_.ConnectionOpened();
      Send();
      Answer(36, LinkRequest::kNeeded);
      tick_ += 10;
      state_.TryEnded(true, tryStarted_, tick_, delayMs_, kProjectSize,
                      event == "try works" ? kProjectCrc : kOtherCrc);
    }
    if (event == "resume") return state_.ResumeWith(kProjectSize, kProjectCrc) ? "" : "other project";
    if (event == "tries ran out") state_.TriesRanOut();
    if (event == "settings change") state_.ForgetTries();
    return "";
  }
  OverlayChoice Answer() const { return state_.Overlay(now_, frozen_ ? shown_ : state_.NewestPoll()); }
  LinkState& state() { return state_; }
  uint32_t now() const { return now_; }

 private:
  static std::string Lose(bool lose) { return lose ? "lose" : ""; }
  void Send() {
    ++request_;
    state_.RequestWaiting(request_, now_);
  }
  void Answer(uint32_t command, LinkRequest kind) {
    now_ += kRoundTripMs;
    state_.RequestAnswered(command, kind);
    state_.RequestEnded(now_);
  }
  void Unanswered() {
    now_ += kTimeOutMs;
    state_.RequestEnded(now_);
  }

  LinkState state_;
  uint32_t delayMs_;
  uint64_t request_ = (uint64_t{1} << 32) | 0xFFFFFFF0u;
  uint32_t now_ = 0xFFFF0000u, tick_;
  uint32_t tryStarted_ = 0;
  bool frozen_ = false;
  PictureDate shown_;
};

void PlayStory(ReconnectRule rule, const std::vector<Step>& steps, uint32_t delayMs = 0,
               uint32_t tickStart = 1000) {
  Story story(rule, delayMs, tickStart);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string event = steps[i].event, expected;
    if (const size_t at = event.find(" = "); at != std::string::npos) {
      expected = event.substr(at + 3);
      event.resize(at);
    }
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + steps[i].event);
    EXPECT_EQ(expected, story.Play(event));
    EXPECT_EQ(steps[i].answer, Describe(story.Answer()));
  }
}

constexpr ReconnectRule kThreeTries{3, false};

// ---- live: only from a poll taken whole after the last doubt ----

TEST(LinkState, ASessionIsNotLiveUntilItsFirstPollIsTakenWhole) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"connection", "the mark"},
      {"clock answered", "the mark"},  // the login and the panel's info
      {"wait 4000", "the mark"},       // the first poll is late
      {"poll", "nothing"},
      {"close", "nothing"},
      {"open", "the mark"},  // a new session owes nothing to the last one's polls
      {"poll", "nothing"},
  });
}

TEST(LinkState, AFirstPollWithoutAUsableAnswerKeepsTheMark) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"connection", "the mark"},
      {"unusable poll", "the mark"},
      {"silent poll", "the mark"},
      {"silent poll = lose", "the mark"},
      {"lost = reconnect", "the mark"},
  });
}

// A poll on its way when the doubt came does not clear it.
TEST(LinkState, EveryDoubtMarksThePictureUntilAPollSentAfterItIsTakenWhole) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"connection", "the mark"},
      {"poll", "nothing"},
      {"connection fails", "the mark"},
      {"poll", "nothing"},
      {"unusable poll", "the mark"},
      {"poll", "nothing"},
      {"clock unanswered", "the mark"},
      {"poll", "nothing"},
      {"silent poll", "the mark"},
      {"poll", "nothing"},
      {"poll sent", "nothing"},
      {"connection", "the mark"},
      {"its answer taken", "the mark"},
      {"poll", "nothing"},
  });
}

// One that ends within the grace, the picture still younger than 7 s, is a
// slow link, not a stale picture.
TEST(LinkState, ALongRequestAnsweredKeepsTheMarkUntilTheNextPoll) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"alarm read sent", "nothing"},
      {"wait 5000", "nothing"},
      {"wait 1850", "nothing"},
      {"its answer", "nothing"},  // 6900 ms since it was sent, the poll 6950
      {"poll", "nothing"},
      {"alarm read sent", "nothing"},
      {"wait 6949", "nothing"},
      {"wait 1", "the mark"},
      {"wait 42999", "the mark"},
      {"its answer", "the mark"},
      {"wait 4000", "the mark"},
      {"poll", "nothing"},
      // Before any poll of the session, too.
      {"close", "nothing"},
      {"open", "the mark"},
      {"alarm read sent", "the mark"},
      {"wait 50000", "the mark"},
      {"its answer", "the mark"},
      {"poll", "nothing"},
  });
}

// A time from before the wait began (another thread's read) is no wait.
TEST(LinkState, TheAnswerFollowsTheTimeGiven) {
  Story story(kThreeTries, 0);
  story.Play("open");
  story.state().RequestWaiting(99, 10000);
  story.state().RequestAnswered(kPoll, LinkRequest::kPoll);
  story.state().RequestEnded(10000);
  story.state().PollTaken(99, kPoll, true, 10000);
  const PictureDate shows{true, 10000};
  story.state().RequestWaiting(100, 10000);
  EXPECT_EQ("nothing", Describe(story.state().Overlay(9990, shows)));
  EXPECT_EQ("nothing", Describe(story.state().Overlay(16999, shows)));
  EXPECT_EQ("the mark", Describe(story.state().Overlay(17000, shows))) << "the picture is 7 s old";
  EXPECT_EQ("nothing", Describe(story.state().Overlay(16999, {true, 10002}))) << "a picture a moment younger";
  EXPECT_EQ("the mark", Describe(story.state().Overlay(17001, {true, 10002}))) << "the request is overdue";
  EXPECT_EQ("nothing", Describe(story.state().Overlay(16999, shows))) << "asking changes nothing";
}

// A new connection numbers its requests from the start again.
TEST(LinkState, ANewSessionsPollIsDatedByItsOwnSending) {
  Story story(kThreeTries, 0);
  story.Play("open");
  story.state().RequestWaiting(7, 1000);
  story.state().RequestEnded(1000);
  story.state().PollTaken(7, kPoll, true, 1000);
  story.Play("close");
  story.Play("open");
  story.state().RequestWaiting(7, 20000);
  story.state().RequestAnswered(kPoll, LinkRequest::kPoll);
  story.state().RequestEnded(20000);
  story.state().PollTaken(7, kPoll, true, 20000);
  EXPECT_EQ(20000u, story.state().NewestPoll().at);
  EXPECT_EQ("nothing", Describe(story.state().Overlay(20010, story.state().NewestPoll())));
}

TEST(LinkState, APollIsDatedByItsSendingThoughOtherRequestsWentSince) {
  for (const uint64_t between : {0, 1, 3, 7}) {
    SCOPED_TRACE(std::to_string(between) + " requests between");
    Story story(kThreeTries, 0);
    story.Play("open");
    story.state().RequestWaiting(200, 20000);
    story.state().RequestEnded(20400);
    for (uint64_t i = 1; i <= between; ++i) {
      story.state().RequestWaiting(200 + i, 20500 + 100 * static_cast<uint32_t>(i));
      story.state().RequestEnded(20550 + 100 * static_cast<uint32_t>(i));
    }
    story.state().PollTaken(200, kPoll, true, 24500);
    const PictureDate newest = story.state().NewestPoll();
    ASSERT_TRUE(newest.known);
    EXPECT_EQ(20000u, newest.at);
  }
}

// ---- the age of what a picture shows ----

// No poll taken since, or polls whose frames the picture does not follow. The
// age never lifts a doubt nor turns the box into the mark.
TEST(LinkState, APictureIsLiveOnlyWhileWhatItShowsIsYoungerThanSevenSeconds) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"wait 6949", "nothing"},  // no poll since: the newest was sent 6999 ms ago
      {"wait 1", "the mark"},
      {"poll", "nothing"},
      {"frames stop", "nothing"},
      {"wait 3000", "nothing"},
      {"poll", "nothing"},       // taken, not shown
      {"wait 3899", "nothing"},  // the picture's poll was sent 6999 ms ago
      {"wait 1", "the mark"},
      {"poll", "the mark"},      // the panel answers well; the picture is old
      {"frames go on", "nothing"},
      {"clock unanswered", "the mark"},  // a young picture keeps its doubts
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"wait 8000", "the box 1"},
      {"try works", "the box 1"},
      {"resume", "the box 1"},
      {"poll", "nothing"},
      // A new session: its picture shows none of its polls yet.
      {"close", "nothing"},
      {"open", "the mark"},
      {"frames stop", "the mark"},
      {"poll", "the mark"},
      {"frames go on", "nothing"},
  });
}

// Age counts from the poll's sending however late its answer came; a request
// that ended is never overdue.
TEST(LinkState, AnIdleLiveMirrorIsNotMarkedBeforeItsPictureIsOld) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll answered in 4500", "nothing"},
      {"wait 2499", "nothing"},  // 6999 ms since the poll was sent
      {"wait 1", "the mark"},
      {"poll answered in 3700", "nothing"},
      {"wait 3299", "nothing"},
      {"wait 1", "the mark"},
  });
}

// ---- the failures that lose the link ----

// An optional question left unanswered never marks it nor costs the link; a
// silent poll counts once.
TEST(LinkState, ThreeFailuresInARowLoseTheLink) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"visibility unanswered", "nothing"},
      {"poll", "nothing"},
      {"visibility unanswered", "nothing"},
      {"poll", "nothing"},
      {"visibility unanswered", "nothing"},
      {"poll", "nothing"},
      {"visibility unanswered", "nothing"},
      {"clock unanswered", "the mark"},
      {"silent poll", "the mark"},
      {"clock answered", "the mark"},  // ends the row, not the poll's count
      {"silent poll", "the mark"},
      {"unusable poll = lose", "the mark"},
      {"poll", "nothing"},
      {"clock unanswered", "the mark"},
      {"clock answered", "the mark"},
      {"clock unanswered", "the mark"},
      {"clock unanswered", "the mark"},
      {"clock unanswered = lose", "the mark"},
  });
}

// Every connection counts its failures afresh.
TEST(LinkState, EveryConnectionCountsAfresh) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"connection", "the mark"},
      {"poll", "nothing"},
      {"clock unanswered", "the mark"},
      {"clock unanswered", "the mark"},
      {"connection", "the mark"},
      {"clock unanswered", "the mark"},
      {"clock unanswered", "the mark"},
      {"clock unanswered = lose", "the mark"},
  });
}

// A poll taken whole ends the failures, of the poll itself too.
TEST(LinkState, APollTakenWholeEndsTheFailures) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"silent poll", "the mark"},
      {"silent poll", "the mark"},
      {"poll", "nothing"},
      {"silent poll", "the mark"},
      {"unusable poll", "the mark"},
      {"poll", "nothing"},
      {"unusable poll", "the mark"},
      {"unusable poll", "the mark"},
      {"unusable poll = lose", "the mark"},
  });
}

// ---- the tries ----

TEST(LinkState, LimitedTriesCountInTheBoxThenTheQuestion) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try fails", "the box 1"},
      {"try = after 990 ms", "the box 2"},
      {"try fails", "the box 2"},
      {"try = after 990 ms", "the box 3"},
      {"try fails", "the box 3"},
      {"try = no try", "the box 3"},
      {"tries ran out", "the mark"},  // question 106 is asked
      {"try works", "the mark"},      // Yes: its one try
      {"resume", "the mark"},
      {"wait 3000", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"tries ran out", "the mark"},  // No: the session closes
      {"close", "nothing"},
  });
}

// A poll taken whole ends the tries, so the next loss counts from one.
TEST(LinkState, AReconnectIsLiveFromItsFirstPollTakenWhole) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try fails", "the box 1"},
      {"try = after 990 ms", "the box 2"},
      {"try works", "the box 2"},
      {"resume", "the box 2"},
      {"wait 3000", "the box 2"},  // its first poll is late
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try works", "the box 1"},
      {"resume", "the box 1"},
      {"poll", "nothing"},
      // A loss is a doubt of its own, whatever follows it.
      {"lost = reconnect", "the mark"},
      {"resume", "the mark"},
      {"poll", "nothing"},
  });
}

TEST(LinkState, ATryWhosePollsFailCountsOn) {
  PlayStory({2, false}, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try works", "the box 1"},
      {"resume", "the box 1"},
      {"unusable poll", "the box 1"},
      {"unusable poll", "the box 1"},
      {"unusable poll = lose", "the box 1"},
      {"lost = reconnect", "the box 1"},
      {"try = after 990 ms", "the box 2"},
      {"try works", "the box 2"},
      {"resume", "the box 2"},
      {"silent poll", "the box 2"},
      {"silent poll", "the box 2"},
      {"silent poll = lose", "the box 2"},
      {"lost = reconnect", "the box 2"},
      {"try = no try", "the box 2"},
      {"tries ran out", "the mark"},
  });
}

// The box goes until the next try, which counts from one.
TEST(LinkState, ASettingsChangeForgetsTheTries) {
  PlayStory({2, false}, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try fails", "the box 1"},
      {"try = after 990 ms", "the box 2"},
      {"try fails", "the box 2"},
      {"settings change", "the mark"},
      {"try = after 990 ms", "the box 1"},
      {"try fails", "the box 1"},
      {"try = after 990 ms", "the box 2"},
      {"try fails", "the box 2"},
      {"try = no try", "the box 2"},
  });
}

// Question 106's one try is the session's own.
TEST(LinkState, NoTryAfterTheSessionClosedOrTheTriesRanOut) {
  PlayStory({3, false}, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try fails", "the box 1"},
      {"tries ran out", "the mark"},
      {"try = no try", "the mark"},
      {"settings change", "the mark"},
      {"try = no try", "the mark"},
      {"wait 5000", "the mark"},
      {"try = no try", "the mark"},
      {"close", "nothing"},
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"close", "nothing"},
      {"try = no try", "nothing"},
      {"lost = frozen", "nothing"},
      {"try = no try", "nothing"},
  });
}

// A late answer to one of its polls does not make the picture live.
TEST(LinkState, APanelWithAnotherProjectIsNotResumed) {
  PlayStory(kThreeTries, {
      {"open", "the mark"},
      {"poll", "nothing"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try works, another project", "the box 1"},
      {"resume = other project", "the box 1"},
      {"poll", "the box 1"},
  });
}

// Tries start CommDelayTime after the last one ended, and never less than a
// second after it began.
TEST(LinkState, TriesArePaced) {
  PlayStory({3, false}, {
      {"open", "the mark"},
      {"lost = reconnect", "the mark"},
      {"try = at once", "the box 1"},
      {"try fails", "the box 1"},
      {"try = after 2000 ms", "the box 2"},
      {"try fails", "the box 2"},
      {"wait 1500", "the box 2"},
      {"try = after 500 ms", "the box 3"},
  }, 2000);
}

// Also on a tick count past 2^31 ms (24.8 days of uptime) and across its wrap.
TEST(LinkState, ANewSessionsFirstTryRunsAtOnce) {
  for (const uint32_t tickStart : {1000u, 0x80000100u, 0xFFFFF000u}) {
    SCOPED_TRACE(tickStart);
    PlayStory({3, false}, {
        {"open", "the mark"},
        {"lost = reconnect", "the mark"},
        {"try = at once", "the box 1"},
        {"try fails", "the box 1"},
        {"close", "nothing"},
        {"open", "the mark"},
        {"lost = reconnect", "the mark"},
        {"try = at once", "the box 1"},
        {"try fails", "the box 1"},
        {"try = after 3000 ms", "the box 2"},
    }, 3000, tickStart);
  }
}

// However many tries logged in and lost their polls; the box shows no count.
TEST(LinkState, EndlessTriesNeverGiveUp) {
  std::vector<Step> steps = {{"open", "the mark"}, {"poll", "nothing"}, {"lost = reconnect", "the mark"}};
  for (int round = 1; round <= 4; ++round) {
    steps.push_back({"try", "the box, endless"});
    steps.push_back({"try fails", "the box, endless"});
    steps.push_back({"try", "the box, endless"});
    steps.push_back({"try works", "the box, endless"});
    steps.push_back({"resume", "the box, endless"});
    steps.push_back({"silent poll", "the box, endless"});
    steps.push_back({"silent poll", "the box, endless"});
    steps.push_back({"silent poll = lose", "the box, endless"});
    steps.push_back({"lost = reconnect", "the box, endless"});
  }
  for (Step& step : steps)
    if (std::string(step.event) == "try") step.event = "try = after 990 ms";
  steps[3].event = "try = at once";
  steps.push_back({"try = after 990 ms", "the box, endless"});
  steps.push_back({"try works", "the box, endless"});
  steps.push_back({"resume", "the box, endless"});
  steps.push_back({"poll", "nothing"});
  PlayStory({2, true}, steps);
}

// nReconnect 0: no reconnect and no question, with or without endless
// tries; the last picture stays, marked, whatever comes late.
TEST(LinkState, NoTriesKeepTheFrozenPictureMarked) {
  for (const bool endless : {false, true}) {
    SCOPED_TRACE(endless ? "endless" : "limited");
    PlayStory({0, endless}, {
        {"open", "the mark"},
        {"poll", "nothing"},
        {"clock unanswered", "the mark"},
        {"lost = frozen", "the mark"},
        {"try = no try", "the mark"},
        {"poll", "the mark"},
        {"close", "nothing"},
    });
  }
}

// ---- what is told ----

// On the reporting thread; a request becoming overdue, on the next tick.
TEST(LinkState, TheListenerHearsEachChangeOnce) {
  Story story(kThreeTries, 0);
  int told = 0;
  story.state().SetListener([&told] { ++told; });
  story.Play("open");
  EXPECT_EQ(1, told) << "the mark";
  story.Play("poll");
  EXPECT_EQ(2, told) << "live";
  story.Play("poll");
  EXPECT_EQ(2, told) << "no change";
  story.Play("alarm read sent");
  story.Play("wait 7001");
  EXPECT_EQ(3, told) << "overdue";
  story.Play("its answer");
  story.Play("poll");
  EXPECT_EQ(4, told) << "live again";
  story.Play("lost");
  story.Play("try");
  EXPECT_EQ(6, told) << "the mark, then the box";
  story.Play("try fails");
  story.Play("try");
  EXPECT_EQ(7, told) << "the count changed";
  story.Play("close");
  EXPECT_EQ(8, told);
}

// The box's text: the first line, then the count only with a limit.
TEST(LinkState, TheBoxTextCountsOnlyLimitedTries) {
  char text[160];
  ReconnectBoxText({LinkOverlay::kReconnectBox, 3, false}, text, sizeof text);
  EXPECT_STREQ("Network disconnect!! ||| Try to connect 3 times", text);
  ReconnectBoxText({LinkOverlay::kReconnectBox, 7, true}, text, sizeof text);
  EXPECT_STREQ("Network disconnect!! ||| Try to connect", text);
}

}  // namespace

// Which ask of an element under test a date it shows was read at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/link_state.h"

// Whether what `element` shows is young enough for a frame drawn now to be
// live, as the frame judges it: a content without a date dates nothing.
// (An element or a window: whatever lists its reads.)
template <typename Dated>
bool ShownLiveNow(const Dated& element) {
  const PictureDate date = element.Reads().Date();
  return !date.known ||
         static_cast<int32_t>(platform::TimeoutTickCount() - date.at) < static_cast<int32_t>(LinkState::kLiveAgeMs);
}

// The moments an element asks the panel at, 10 s apart on the time-out
// clock, so that a date tells which ask it was read at.
class AskMoments {
 public:
  // Before a refresh that may ask: the clock moves on.
  void Next() {
    platform::AdvanceTimeoutClock(10000);
    at_ = platform::TimeoutTickCount();
  }
  // Runs what the refresh since Next queued, if any, all at its moment.
  void Run() {
    if (RunDeferredPanelRequests() >= 1) asks_.push_back(at_);
  }
  // A refresh that may ask, at a moment of its own.
  void Refresh(const std::function<void()>& refresh) {
    Next();
    refresh();
  }
  // The request asked last runs and the refresh takes its answer (and may
  // ask anew): the ask whose moment then dates `element`.
  template <typename Dated>
  int Answer(const Dated& element, const std::function<void()>& refresh) {
    Run();
    Refresh(refresh);
    return DatedBy(element.Reads().Date());
  }
  int Count() const { return static_cast<int>(asks_.size()); }
  // What a date tells when what shows stands for no answer of the panel's.
  static constexpr int kNotLive = -3;
  // The ask whose moment `date` is (counted from 0); -1 for no date.
  int DatedBy(const PictureDate& date) const {
    if (!date.known) return -1;
    // The clock may tick between two readings; asks lie 10 s apart.
    if (static_cast<uint32_t>(date.at - TooOldToBeLive().at + 1000) < 2000) return kNotLive;
    for (size_t i = 0; i < asks_.size(); ++i)
      if (date.at - asks_[i] < 5000) return static_cast<int>(i);
    return -2;
  }

 private:
  std::vector<uint32_t> asks_;
  uint32_t at_ = 0;
};

// An element that shows one request's answer at a time is as old as the
// asking of the request the panel answered last, with or without bytes; a
// request left unanswered leaves it as old as it was. Each step answers the
// ask before it (answerNext scripts the panel to answer the next request
// with nothing, else none comes); the ask that then dates the element.
template <typename Dated>
void ExpectDatedByTheAnswers(const Dated& element, const std::function<void()>& refresh,
                                    const std::function<void()>& answerNext) {
  const struct {
    bool answered;
    int datedBy;
  } steps[] = {
      {false, 0},  // nothing came yet: the first ask ages it
      {true, 1},   {false, 1}, {true, 3},
  };
  AskMoments asks;
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    if (s.answered) answerNext();
    EXPECT_EQ(asks.Answer(element, refresh), s.datedBy);
  }
  DropDeferredPanelRequests();
}

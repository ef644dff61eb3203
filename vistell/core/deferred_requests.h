// Panel requests that may wait many seconds for their answer (a picture the
// panel renders waits up to 60 s). An element (or the desktop) asks for one
// while it refreshes, under the view lock; a thread of the session's own
// runs the queued requests, in the order they came, so that neither drawing,
// the web picture, recording and printing nor the refresh that shows the
// next poll's values waits for them; the element takes the answer at its
// next refresh, under the lock again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vistell/core/link_state.h"

// When a queued request went to the panel, on the link's time-out clock:
// the moment it was queued until the requests' thread sends it, the moment
// it was sent from then on. Whatever its answer brings is no younger than
// that; a request that waits its turn in the queue ages nothing.
class RequestMoment {
 public:
  uint32_t At() const { return stamp_ ? stamp_->at.load() : 0; }
  bool Sent() const { return stamp_ && stamp_->sent.load(); }

 private:
  friend class DeferredQueue;
  struct Stamp {
    std::atomic<uint32_t> at{0};
    std::atomic<bool> sent{false};
  };
  std::shared_ptr<Stamp> stamp_;
};

// Queues a request; it runs on the thread that calls RunDeferredPanelRequests.
RequestMoment DeferPanelRequest(std::function<void()> request);
// Queues what the operator did to the panel (a touch, a window position):
// it runs on the same thread before the requests still queued, the sends in
// the order they came, so a touch never waits behind the elements' reads.
void DeferPanelSend(std::function<void()> send);
// Runs the queued sends and requests, turn by turn, until none is left;
// returns how many ran. Called outside the view lock. A turn waits for the
// poll under way (PollUnderWay), then runs every request queued by then
// once, in the order they came, and the next poll waits for the turn to
// end: every read goes between two polls, and none waits more than one poll
// and the reads ahead of it. A request queued during a turn goes in the
// next. The sends go first, also between the requests of a turn.
size_t RunDeferredPanelRequests();

// Held by the thread that polls the panel's values for the whole poll. It
// waits for the requests' turn under way to end; the next turn then waits
// for the poll.
class PollUnderWay {
 public:
  PollUnderWay();
  ~PollUnderWay();
  PollUnderWay(const PollUnderWay&) = delete;
  PollUnderWay& operator=(const PollUnderWay&) = delete;
};
// Returns once no poll is under way (at once when none is): a thread that
// asks the panel several things in a row lets a poll go first between them.
void WaitWhilePolling();
// Forgets the queued requests without running them (a session's end).
void DropDeferredPanelRequests();

// Reads queued together that ask the panel the same question with the
// same arguments (every clock box asks the panel's clock): the first queues
// the request, and the others, until it is sent, share its answer and its
// moment. Used under the view lock, as the elements are.
template <typename Slot>
class SharedRead {
 public:
  // The slot of the read queued and not yet sent, or a new one that
  // `read(slot)` fills once the requests' thread runs it; *moment is the
  // read's moment.
  std::shared_ptr<Slot> Ask(const std::function<void(Slot&)>& read, RequestMoment* moment) {
    if (std::shared_ptr<Slot> queued = queued_.lock(); queued && !moment_.Sent()) {
      *moment = moment_;
      return queued;
    }
    auto slot = std::make_shared<Slot>();
    moment_ = DeferPanelRequest([slot, read] { read(*slot); });
    queued_ = slot;
    *moment = moment_;
    return slot;
  }

 private:
  std::weak_ptr<Slot> queued_;
  RequestMoment moment_;
};

// The date of what an element shows from its own requests (a PollMoment, so
// a picture is dated by the oldest thing it shows): the moment the request
// whose answer it shows was sent; before the panel answered on this
// visit, the moment the first request was queued, so an answer that keeps
// away ages the picture as one that came late does. A request the panel
// did not answer (a time-out, the link lost) dates nothing: what stays is
// as old as it was. One the panel answered with nothing dates what stays
// all the same: whether the panel still answers is the link's own rule to
// judge, and a panel without an optional question would otherwise stand
// marked for good. Kept and read under the view lock, as the element is.
class AnswerDate {
 public:
  // A request was queued (what DeferPanelRequest returned).
  void Asked(const RequestMoment& request);
  // A read that stamps its own sending at sentAt (one that asks the panel
  // several things in a row within its turn).
  void Asked(uint32_t sentAt);
  // The request asked last came back. fromPanel: the panel answered it
  // (PanelAnsweredLast), and what is shown dates from that request's
  // sending, or from oldestShown when it is known: an element that shows
  // the answers of several requests at once is as old as the oldest of
  // them.
  void Answered(bool fromPanel, const PollMoment& oldestShown = {});
  // Nothing shown dates from a request (a new visit of the screen, or the
  // element shows what the operator holds still): an answer asked before
  // dates nothing either. What stands in for the panel's stays as old as
  // it was.
  void Forget();
  // What is shown stands in for an answer the panel has not given (the PC's
  // own clock): too old to be live until Answered(true) says the panel's
  // answer shows.
  void ShowsNoAnswer();
  PollMoment Shown() const;

 private:
  PollMoment shown_;
  bool standIn_ = false;
  bool asking_ = false;
  RequestMoment asked_;
};

// The dates of a picture drawn in place strip by strip: each row is as old
// as the sending of the request whose strip drew it last, the picture as
// its oldest row drawn (unknown while none is).
class StripDates {
 public:
  // No row drawn, on a picture of `rows` rows.
  void Clear(uint32_t rows);
  // Rows first .. first + count - 1 were drawn from a request sent at
  // sentAt.
  void Drew(uint32_t first, uint32_t count, uint32_t sentAt);
  PollMoment Oldest() const;
  // Whether every row was drawn since Clear.
  bool AllDrawn() const;

 private:
  std::vector<PollMoment> rows_;
};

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


// When a queued request went to the panel, on the link's time-out clock:
// the moment it was queued until the requests' thread sends it, the moment
// it was sent from then on. Whatever its answer brings is no younger than
// that; a request that waits its turn in the queue ages nothing.
class RequestMoment {
 public:
  // A request that went at sentAt without the queue (a read that stamps
  // its own sending, one that asks the panel several things in a row).
  static RequestMoment SentAt(uint32_t sentAt);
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
// Runs the queued sends and requests, turn by turn, until none is left
// that may go; returns how many ran. Called outside the view lock. A turn
// waits for the poll under way (PollUnderWay), then runs every request
// queued by then once, in the order they came, and the next poll waits for
// the turn to end: every read goes between two polls, and none waits more
// than one poll and the reads ahead of it. A request queued during a turn
// goes in the next, and once polls are made, only after a poll began since
// the last turn's reads: no read goes twice between two polls. The sends go
// at once, first, and also between the requests of a turn.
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
// asks the panel several things in a row lets a poll go first between them,
// within a turn too, where a poll that waits then goes before the rest.
void WaitWhilePolling();
// WaitWhilePolling for a request that asks the panel many things back to
// back (the strips of a pass): within a turn, a poll that waits goes first
// only once it has waited its own period (from the beginning of the poll
// before it), so the asks are not split poll by poll, and a poll waits
// behind them no longer than it takes to come round.
void LetADuePollGo();
// Forgets the queued requests without running them (a session's end), and
// what the turns remember of the panel's answers.
void DropDeferredPanelRequests();

// What the panel answered one question, as a driver reads it off the wire:
// the transaction's result, whether the panel's own answer came, the
// reply's status and two arguments, and its payload.
struct WireAnswer {
  int result = 0;
  bool answered = false;
  uint32_t status = 0, arg1 = 0, arg2 = 0;
  std::vector<uint8_t> payload;
};

// One question a driver is about to put on the wire (its command, three
// arguments and request payload), asked by a queued request. Identical
// questions of one turn go once: asked again in the same turn, even after
// what the operator sent meanwhile, it gets the answer the first brought,
// and the request that asks is as old as the one that sent it. A question the mirror can go without (optional) that the
// panel left unanswered three times in a row is then asked only once a minute
// until answered, so its time-out does not hold every turn and the polls
// behind it; meanwhile it gets no answer at once. Asked anywhere but in a
// queued request (the poll, a send, a thread of its own), it always goes.
// A question that acts on the panel (a key press) is not one of these.
class TurnQuestion {
 public:
  // A question held back this long after its last asking goes again.
  static constexpr uint32_t kUnansweredPauseMs = 60000;

  TurnQuestion(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const void* payload, size_t length,
               bool optional);
  // The answer it gets without going to the panel, or null: the driver
  // sends it and tells Sent what came.
  const WireAnswer* Known();
  void Sent(const WireAnswer& answer);

 private:
  std::vector<uint8_t> key_;
  bool optional_;
  bool inTurn_;
  WireAnswer known_;
};

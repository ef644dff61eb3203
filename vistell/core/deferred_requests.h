// Panel requests that may wait many seconds for their answer (a picture the
// panel renders waits up to 60 s), run on a thread of the session's own so
// that neither drawing nor the next poll's refresh waits for them. Elements
// ask and take the answer at their refreshes, under the view lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>


// When a queued request went to the panel, on the link's time-out clock: its
// queueing until it is sent, its sending from then on. A request that waits
// its turn in the queue ages nothing.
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
// Returns how many ran. Called outside the view lock. A turn waits for the
// poll under way, then runs every request queued by then once, in order, and
// the next poll waits for the turn to end, so no read waits more than one
// poll and the reads ahead of it. A request queued during a turn goes only
// after a poll began since the last turn's reads: no read goes twice between
// two polls. The sends go first, and also between the requests of a turn.
size_t RunDeferredPanelRequests();

// Held by the polling thread for the whole poll: it waits for the requests'
// turn under way, and the next turn waits for it.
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

// One question a driver is about to put on the wire, asked by a queued
// request. Identical questions of one turn go once: asked again in the same
// turn, even after an operator's send, it gets the first answer and is dated
// by its sending. An optional question the panel left unanswered three times
// in a row is then asked only once a minute, so its time-out does not hold
// every turn and the polls behind it. Asked outside a queued request, or
// acting on the panel (a key press), it always goes.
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

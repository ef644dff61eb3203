// Panel requests that may wait many seconds for their answer, run on a
// thread of the session's own so neither drawing nor the next poll waits
// for them; elements take the answers at their refreshes, under the view lock.
// The schedule on the one connection, one poll cycle after the other:
// - the poll goes as soon as it is ready, after the request under way;
// - every queued read goes once a cycle, right after its poll, back to back;
// - a pass goes strip after strip between the cycles; a poll waiting behind
//   it is due once the strips had five times the cycle's link time;
// - what the operator sends goes first, between any two requests;
// - a question goes to the panel once a cycle, the poll's own too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vistell/core/cycle_answers.h"

// When a queued request went to the panel, on the link's time-out clock: its
// queueing until it is sent, its sending from then on.
class RequestMoment {
 public:
  // A request that stamps its own sending, without the queue.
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

// A read: runs once in the next cycle's turn of reads.
RequestMoment DeferPanelRequest(std::function<void()> request);
// A pass: asks many things back to back, calling BetweenStrips between two.
RequestMoment DeferPanelPass(std::function<void()> pass);
// What the operator did (a touch, a window position): before every request
// still queued, in the order it came.
void DeferPanelSend(std::function<void()> send);
// Runs the sends, the cycle's reads and the passes; returns how many ran.
// Outside the view lock.
size_t RunDeferredPanelRequests();

// Held by the polling thread for the whole poll; its questions are the
// cycle's first.
class PollUnderWay {
 public:
  PollUnderWay();
  ~PollUnderWay();
  PollUnderWay(const PollUnderWay&) = delete;
  PollUnderWay& operator=(const PollUnderWay&) = delete;
};
// Between two asks of a pass: the sends go, and a due poll with its reads.
void BetweenStrips();
// One ask of a pass as a request of its own: when what it brought was sent.
uint32_t DatedAsk(const std::function<void()>& ask);
// A session's end: the queue dropped unrun, the answers forgotten.
void DropDeferredPanelRequests();

// One question a driver is about to put on the wire. Asked by the poll or a
// queued request it goes once a cycle; outside them, or acting on the panel
// (a key press), it always goes.
class TurnQuestion {
 public:
  static constexpr int kUnansweredToWaitLess = CycleAnswers::kUnansweredToWaitLess;

  TurnQuestion(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const void* payload, size_t length,
               bool optional);
  // The answer an identical question got earlier in the cycle (the running
  // request then dates from its sending), or null: the driver sends it and
  // tells Sent what came.
  const WireAnswer* CycleAnswer();
  // Of the request's time-out: less for an optional question left silent.
  uint32_t WaitMs(uint32_t timeoutMs) const;
  void Sent(const WireAnswer& answer);

 private:
  std::vector<uint8_t> key_;
  bool optional_;
  bool inCycle_;
  uint32_t askedAt_;
  WireAnswer known_;
};

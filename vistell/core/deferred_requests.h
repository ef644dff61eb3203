// Panel requests that may wait many seconds for their answer (a picture the
// panel renders waits up to 60 s), run on a thread of the session's own so
// that neither drawing nor the next poll's refresh waits for them. Elements
// ask and take the answer at their refreshes, under the view lock.
//
// The schedule, one poll cycle after the other on the one connection:
// - the poll keeps its cadence: it goes as soon as it is ready, after the
//   request under way and the cycle's reads;
// - every read queued goes once a cycle, right after the cycle's poll, all
//   of them back to back, so each is as old as one poll and one turn of the
//   screen's reads at most;
// - a pass (the strips of a picture the panel draws) goes strip after strip
//   as soon as it is queued, between the cycles' polls and reads; a poll
//   waits behind its strips until they had five times the link time the
//   cycle's poll and reads took, then goes between two strips with the
//   reads of its cycle. A short pass so ends before the poll is due; a long
//   one gets five sixths of the link, so its picture ages at most a fifth
//   more than its chain of strips, and the poll and the reads go all along;
// - what the operator sends goes first, between any two requests.
// Every question of a cycle, the poll's own too, goes to the panel once.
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

// Queues a read; it runs on the thread that calls RunDeferredPanelRequests,
// once in the next poll cycle's turn of reads.
RequestMoment DeferPanelRequest(std::function<void()> request);
// Queues a pass: a request that asks the panel many things back to back,
// calling BetweenStrips between two of them. It goes after the cycle's
// reads, without waiting for the next poll.
RequestMoment DeferPanelPass(std::function<void()> pass);
// Queues what the operator did to the panel (a touch, a window position):
// it runs on the same thread before the requests still queued, the sends in
// the order they came, so a touch never waits behind the elements' reads.
void DeferPanelSend(std::function<void()> send);
// Returns how many ran. Called outside the view lock. Waits for the poll
// under way, then runs the sends, the reads queued once a poll began since
// the last reads (no read goes twice between two polls), and the passes.
size_t RunDeferredPanelRequests();

// Held by the polling thread for the whole poll: it waits for the reads
// under way (or, during a pass, until it is due), and the requests wait
// for it. Its questions are the cycle's first.
class PollUnderWay {
 public:
  PollUnderWay();
  ~PollUnderWay();
  PollUnderWay(const PollUnderWay&) = delete;
  PollUnderWay& operator=(const PollUnderWay&) = delete;
};
// Between two asks of a pass: the operator's sends go, and a poll that is
// due goes with the reads of its cycle.
void BetweenStrips();
// One ask of a pass, as a request of its own: runs it and gives back when
// what it brought went to the panel (an identical question asked earlier
// in the cycle answers it, as old as its sending).
uint32_t DatedAsk(const std::function<void()>& ask);
// Forgets the queued requests without running them (a session's end), and
// what the cycles remember of the panel's answers.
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

// One question a driver is about to put on the wire, asked by the poll or a
// queued request. Identical questions of one poll cycle go once: asked
// again in the same cycle, even after an operator's send, it gets the first
// answer and is dated by its sending. An optional question the panel left
// unanswered three times in a row still goes every cycle, but waits for
// its answer only as long as the panel takes to answer (WaitMs), so its
// silence costs the cycle little and its answer shows in the first cycle
// the panel gives it again. Asked outside the poll and the queue, or acting
// on the panel (a key press), it always goes.
class TurnQuestion {
 public:
  static constexpr int kUnansweredToWaitLess = 3;

  TurnQuestion(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const void* payload, size_t length,
               bool optional);
  // The answer it gets without going to the panel, or null: the driver
  // sends it and tells Sent what came.
  const WireAnswer* Known();
  // How long it waits for its answer, of the request's own time-out.
  uint32_t WaitMs(uint32_t timeoutMs) const;
  void Sent(const WireAnswer& answer);

 private:
  std::vector<uint8_t> key_;
  bool optional_;
  bool inCycle_;
  uint32_t askedAt_;
  WireAnswer known_;
};

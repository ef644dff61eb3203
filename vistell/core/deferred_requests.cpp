#include "vistell/core/deferred_requests.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <utility>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/timeout.h"
#include "vistell/core/driver_facade.h"

// The queue of the session's requests, and its turns with the polls.
class DeferredQueue {
 public:
  struct Queued {
    std::function<void()> run;
    RequestMoment moment;
  };
  static RequestMoment NewMoment(bool sent) {
    RequestMoment moment;
    moment.stamp_ = std::make_shared<RequestMoment::Stamp>();
    moment.stamp_->at = platform::TimeoutTickCount();
    moment.stamp_->sent = sent;
    return moment;
  }
  static void Stamp(const RequestMoment& moment) {
    if (!moment.stamp_) return;
    moment.stamp_->at = platform::TimeoutTickCount();
    moment.stamp_->sent = true;
  }
  // What it shows came from a question sent at `at`: no younger than that.
  static void Older(const RequestMoment& moment, uint32_t at) {
    if (!moment.stamp_) return;
    const uint32_t now = moment.stamp_->at.load();
    if (static_cast<int32_t>(at - now) < 0) moment.stamp_->at = at;
  }
};

RequestMoment RequestMoment::SentAt(uint32_t sentAt) {
  RequestMoment moment;
  moment.stamp_ = std::make_shared<Stamp>();
  moment.stamp_->at = sentAt;
  moment.stamp_->sent = true;
  return moment;
}

namespace {

// The strips of a pass get this many times the link time the cycle's poll
// and reads took before a poll waiting behind them is due.
constexpr uint32_t kStripShare = 5;

platform::Mutex g_deferredMutex;
std::deque<std::function<void()>> g_sends GUARDED_BY(g_deferredMutex);
std::deque<DeferredQueue::Queued> g_deferred GUARDED_BY(g_deferredMutex);
std::deque<DeferredQueue::Queued> g_passes GUARDED_BY(g_deferredMutex);

bool PassQueued() {
  platform::MutexLock hold(g_deferredMutex);
  return !g_passes.empty();
}

// The polls and the requests take the connection one after the other.
platform::Mutex g_pollMutex;
platform::CondVar g_turnEnded;
int g_pollsUnderWay GUARDED_BY(g_pollMutex) = 0;
int g_pollsWaiting GUARDED_BY(g_pollMutex) = 0;
bool g_turnUnderWay GUARDED_BY(g_pollMutex) = false;
// Polls begun, and how many had begun when the last reads ended (0 and 0
// while no poll is made: tests and tools that only ask).
uint64_t g_pollsBegun GUARDED_BY(g_pollMutex) = 0;
uint64_t g_pollsAtLastReads GUARDED_BY(g_pollMutex) = 0;
// The cycle under way: when its poll began, and how long the poll and its
// reads held the link.
uint32_t g_pollBeganAt GUARDED_BY(g_pollMutex) = 0;
uint32_t g_pollTookMs GUARDED_BY(g_pollMutex) = 0;
uint32_t g_readsTookMs GUARDED_BY(g_pollMutex) = 0;
// Whether this thread holds the turn, or makes the poll.
thread_local bool t_holdsTurn = false;
thread_local bool t_polls = false;
// What this thread ran in RunDeferredPanelRequests, nested runs included.
thread_local size_t t_ran = 0;

// A poll waits; behind a pass only once the strips had their share.
bool PollDue() REQUIRES(g_pollMutex) {
  if (g_pollsWaiting == 0) return false;
  const uint32_t cycleMs = g_pollTookMs + g_readsTookMs;
  return platform::TickCount() - g_pollBeganAt >= (kStripShare + 1) * cycleMs;
}

// The requests' hold of the connection: every poll waits for it to end.
class RequestsTurn {
 public:
  RequestsTurn() {
    platform::UniqueLock hold(g_pollMutex);
    // Every poll ends: each of its requests has a time-out. A poll that
    // waits goes first, unless a pass may go until the poll is due.
    g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) {
      return g_pollsUnderWay == 0 && (g_pollsWaiting == 0 || (!PollDue() && PassQueued()));
    });
    g_turnUnderWay = true;
    t_holdsTurn = true;
  }
  ~RequestsTurn() {
    platform::MutexLock hold(g_pollMutex);
    g_turnUnderWay = false;
    t_holdsTurn = false;
    g_turnEnded.notify_all();
  }
  RequestsTurn(const RequestsTurn&) = delete;
  RequestsTurn& operator=(const RequestsTurn&) = delete;
};

bool PollIsDue() {
  platform::MutexLock hold(g_pollMutex);
  return PollDue();
}

bool NoPolls() {
  platform::MutexLock hold(g_pollMutex);
  return g_pollsBegun == 0;
}

// A poll began since the last reads, or none is made at all.
bool ReadsMayGo() {
  platform::MutexLock hold(g_pollMutex);
  return g_pollsBegun == 0 || g_pollsBegun != g_pollsAtLastReads;
}

// Counted at the end, so a poll let in meanwhile does not let the same
// reads go again before the next one.
void ReadsWent(uint32_t tookMs) {
  platform::MutexLock hold(g_pollMutex);
  g_pollsAtLastReads = g_pollsBegun;
  g_readsTookMs = tookMs;
}

// What the cycle remembers of the panel's answers. The poll's thread and
// the requests' ask, and a session's end drops it from another.
platform::Mutex g_answersMutex;
struct KeptAnswer {
  WireAnswer answer;
  uint32_t sentAt = 0;
};
std::map<std::vector<uint8_t>, KeptAnswer> g_cycleAnswers GUARDED_BY(g_answersMutex);
// Optional questions: their silences in a row, and how long the panel took
// to answer one last (0: never answered).
struct OptionalAsked {
  int silences = 0;
  uint32_t roundTripMs = 0;
};
std::map<std::vector<uint8_t>, OptionalAsked> g_optional GUARDED_BY(g_answersMutex);
// How long the panel took to answer the last questions.
constexpr size_t kRoundTripsKept = 16;
constexpr uint32_t kWaitMarginMs = 250;
std::array<uint32_t, kRoundTripsKept> g_roundTrips GUARDED_BY(g_answersMutex){};
size_t g_nextRoundTrip GUARDED_BY(g_answersMutex) = 0;

void ForgetCycleAnswers() {
  platform::MutexLock hold(g_answersMutex);
  g_cycleAnswers.clear();
}

// The queued request this thread runs now (null outside one).
thread_local const RequestMoment* t_running = nullptr;

class RunningRequest {
 public:
  explicit RunningRequest(const RequestMoment& moment) : outer_(t_running) { t_running = &moment; }
  ~RunningRequest() { t_running = outer_; }
  RunningRequest(const RunningRequest&) = delete;
  RunningRequest& operator=(const RunningRequest&) = delete;

 private:
  const RequestMoment* outer_;
};

std::function<void()> TakeSend() {
  platform::MutexLock hold(g_deferredMutex);
  if (g_sends.empty()) return {};
  std::function<void()> next = std::move(g_sends.front());
  g_sends.pop_front();
  return next;
}

bool AnyQueued() {
  platform::MutexLock hold(g_deferredMutex);
  return !g_sends.empty() || !g_deferred.empty() || !g_passes.empty();
}

bool AnySendQueued() {
  platform::MutexLock hold(g_deferredMutex);
  return !g_sends.empty();
}

std::deque<DeferredQueue::Queued> TakeReads() {
  std::deque<DeferredQueue::Queued> reads;
  platform::MutexLock hold(g_deferredMutex);
  reads.swap(g_deferred);
  return reads;
}

bool TakePass(DeferredQueue::Queued* pass) {
  platform::MutexLock hold(g_deferredMutex);
  if (g_passes.empty()) return false;
  *pass = std::move(g_passes.front());
  g_passes.pop_front();
  return true;
}

void RunSends() {
  // The queue's own lock is not held while a request waits for the panel.
  while (std::function<void()> send = TakeSend()) {
    send();
    ++t_ran;
  }
}

void Run(const DeferredQueue::Queued& request) {
  DeferredQueue::Stamp(request.moment);
  const RunningRequest running(request.moment);
  request.run();
  ++t_ran;
}

// The cycle's reads, once a poll began since the last ones; false when
// none went.
bool RunCycleReads() {
  if (!ReadsMayGo()) return false;
  std::deque<DeferredQueue::Queued> reads = TakeReads();
  if (reads.empty()) return false;
  const uint32_t began = platform::TickCount();
  for (const DeferredQueue::Queued& read : reads) {
    RunSends();
    Run(read);
  }
  ReadsWent(platform::TickCount() - began);
  return true;
}

}  // namespace

void BetweenStrips() {
  if (!t_holdsTurn) return;
  RunSends();
  {
    platform::UniqueLock hold(g_pollMutex);
    if (!PollDue()) return;
    g_turnUnderWay = false;
    g_turnEnded.notify_all();
    g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) {
      return g_pollsUnderWay == 0 && g_pollsWaiting == 0 && !g_turnUnderWay;
    });
    g_turnUnderWay = true;
  }
  RunCycleReads();
}

uint32_t DatedAsk(const std::function<void()>& ask) {
  const RequestMoment moment = DeferredQueue::NewMoment(true);
  {
    const RunningRequest running(moment);
    ask();
  }
  return moment.At();
}

namespace {

RequestMoment Enqueue(std::deque<DeferredQueue::Queued>& queue, std::function<void()> request)
    REQUIRES(g_deferredMutex) {
  RequestMoment moment = DeferredQueue::NewMoment(false);
  if (request) queue.push_back({std::move(request), moment});
  return moment;
}

}  // namespace

RequestMoment DeferPanelRequest(std::function<void()> request) {
  // Its answer reaches the element later, by a way the record cannot see.
  if (request) NotePanelRequest();
  platform::MutexLock hold(g_deferredMutex);
  return Enqueue(g_deferred, std::move(request));
}

RequestMoment DeferPanelPass(std::function<void()> pass) {
  if (pass) NotePanelRequest();
  platform::MutexLock hold(g_deferredMutex);
  return Enqueue(g_passes, std::move(pass));
}

void DeferPanelSend(std::function<void()> send) {
  if (!send) return;
  NotePanelRequest();
  platform::MutexLock hold(g_deferredMutex);
  g_sends.push_back(std::move(send));
}

size_t RunDeferredPanelRequests() {
  t_ran = 0;
  while (AnyQueued()) {
    const RequestsTurn turn;
    RunSends();
    // Without polls each run is a cycle of its own.
    if (NoPolls()) ForgetCycleAnswers();
    bool went = RunCycleReads();
    // The passes, one after the other, until a poll that waits is due.
    DeferredQueue::Queued pass;
    while (!PollIsDue() && TakePass(&pass)) {
      Run(pass);
      RunSends();
      went = true;
    }
    // The reads wait for the next poll; a send queued meanwhile does not,
    // nor a pass held up by the poll that is due.
    if (!went && !AnySendQueued() && !PassQueued()) break;
  }
  return t_ran;
}

void DropDeferredPanelRequests() {
  std::deque<std::function<void()>> sends;
  std::deque<DeferredQueue::Queued> reads, passes;
  {
    platform::MutexLock hold(g_deferredMutex);
    sends.swap(g_sends);
    reads.swap(g_deferred);
    passes.swap(g_passes);
  }
  {
    platform::MutexLock hold(g_answersMutex);
    g_cycleAnswers.clear();
    g_optional.clear();
    g_roundTrips.fill(0);
  }
  platform::MutexLock hold(g_pollMutex);
  g_pollsBegun = g_pollsAtLastReads = 0;
  g_pollTookMs = g_readsTookMs = 0;
}

TurnQuestion::TurnQuestion(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const void* payload,
                           size_t length, bool optional)
    : optional_(optional), inCycle_(t_running != nullptr || t_polls), askedAt_(platform::TimeoutTickCount()) {
  if (!inCycle_) return;
  for (uint32_t word : {command, arg0, arg1, arg2})
    for (int shift = 0; shift < 32; shift += 8) key_.push_back(static_cast<uint8_t>(word >> shift));
  const auto* bytes = static_cast<const uint8_t*>(payload);
  if (bytes != nullptr) key_.insert(key_.end(), bytes, bytes + length);
}

const WireAnswer* TurnQuestion::Known() {
  if (!inCycle_) return nullptr;
  platform::MutexLock hold(g_answersMutex);
  const auto kept = g_cycleAnswers.find(key_);
  if (kept == g_cycleAnswers.end()) return nullptr;
  known_ = kept->second.answer;
  if (t_running != nullptr) DeferredQueue::Older(*t_running, kept->second.sentAt);
  return &known_;
}

uint32_t TurnQuestion::WaitMs(uint32_t timeoutMs) const {
  // Only optional questions count their silences.
  if (!inCycle_) return timeoutMs;
  platform::MutexLock hold(g_answersMutex);
  const auto asked = g_optional.find(key_);
  if (asked == g_optional.end() || asked->second.silences < kUnansweredToWaitLess) return timeoutMs;
  // As long as the panel took to answer this question last, or any lately.
  uint32_t longest = asked->second.roundTripMs;
  for (uint32_t roundTrip : g_roundTrips) longest = std::max(longest, roundTrip);
  return std::min<uint64_t>(timeoutMs, uint64_t{2} * longest + kWaitMarginMs);
}

void TurnQuestion::Sent(const WireAnswer& answer) {
  if (!inCycle_) return;
  const uint32_t roundTrip = platform::TimeoutTickCount() - askedAt_;
  platform::MutexLock hold(g_answersMutex);
  // A broken connection answers nothing; the next asking finds out anew.
  if (answer.result != -1) g_cycleAnswers[key_] = {answer, t_running != nullptr ? t_running->At() : askedAt_};
  if (answer.answered) {
    g_roundTrips[g_nextRoundTrip] = roundTrip;
    g_nextRoundTrip = (g_nextRoundTrip + 1) % kRoundTripsKept;
  }
  if (!optional_) return;
  if (answer.answered) {
    g_optional[key_] = {0, roundTrip};
  } else if (answer.result >= 0) {
    ++g_optional[key_].silences;
  }
}

PollUnderWay::PollUnderWay() {
  platform::UniqueLock hold(g_pollMutex);
  ++g_pollsWaiting;
  g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) { return !g_turnUnderWay; });
  --g_pollsWaiting;
  ++g_pollsUnderWay;
  ++g_pollsBegun;
  g_pollBeganAt = platform::TickCount();
  g_pollTookMs = g_readsTookMs = 0;
  t_polls = true;
  hold.unlock();
  // A new cycle: every question goes to the panel again.
  ForgetCycleAnswers();
}

PollUnderWay::~PollUnderWay() {
  t_polls = false;
  platform::MutexLock hold(g_pollMutex);
  g_pollTookMs = platform::TickCount() - g_pollBeganAt;
  if (--g_pollsUnderWay == 0) g_turnEnded.notify_all();
}

#include "vistell/core/deferred_requests.h"

#include <deque>
#include <utility>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/timeout.h"
#include "vistell/core/cycle_answers.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/turn_gate.h"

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

platform::Mutex g_deferredMutex;
std::deque<std::function<void()>> g_sends GUARDED_BY(g_deferredMutex);
std::deque<DeferredQueue::Queued> g_deferred GUARDED_BY(g_deferredMutex);
std::deque<DeferredQueue::Queued> g_passes GUARDED_BY(g_deferredMutex);

bool PassQueued() {
  platform::MutexLock hold(g_deferredMutex);
  return !g_passes.empty();
}

TurnGate g_gate;
CycleAnswers g_answers;
// Whether this thread holds the turn, or makes the poll.
thread_local bool t_holdsTurn = false;
thread_local bool t_polls = false;
// What this thread ran in RunDeferredPanelRequests, nested runs included.
thread_local size_t t_ran = 0;

// The requests' hold of the connection: every poll waits for it to end.
class RequestsTurn {
 public:
  RequestsTurn() {
    g_gate.TakeRequestsTurn(PassQueued);
    t_holdsTurn = true;
  }
  ~RequestsTurn() {
    t_holdsTurn = false;
    g_gate.LeaveRequestsTurn();
  }
  RequestsTurn(const RequestsTurn&) = delete;
  RequestsTurn& operator=(const RequestsTurn&) = delete;
};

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
  if (!g_gate.ReadsMayGo()) return false;
  std::deque<DeferredQueue::Queued> reads = TakeReads();
  if (reads.empty()) return false;
  const uint32_t began = platform::TickCount();
  for (const DeferredQueue::Queued& read : reads) {
    RunSends();
    Run(read);
  }
  g_gate.ReadsWent(platform::TickCount() - began);
  return true;
}

}  // namespace

void BetweenStrips() {
  if (!t_holdsTurn) return;
  RunSends();
  if (!g_gate.YieldToDuePoll()) return;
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
    if (g_gate.NoPolls()) g_answers.ForgetCycle();
    bool went = RunCycleReads();
    // The passes, one after the other, until a poll that waits is due.
    DeferredQueue::Queued pass;
    while (!g_gate.PollIsDue() && TakePass(&pass)) {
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
  g_answers.ForgetAll();
  g_gate.ForgetPolls();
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

const WireAnswer* TurnQuestion::CycleAnswer() {
  if (!inCycle_) return nullptr;
  uint32_t sentAt = 0;
  if (!g_answers.Find(key_, &known_, &sentAt)) return nullptr;
  if (t_running != nullptr) DeferredQueue::Older(*t_running, sentAt);
  return &known_;
}

uint32_t TurnQuestion::WaitMs(uint32_t timeoutMs) const {
  // Only optional questions count their silences.
  if (!inCycle_) return timeoutMs;
  return g_answers.WaitMs(key_, timeoutMs);
}

void TurnQuestion::Sent(const WireAnswer& answer) {
  if (!inCycle_) return;
  const uint32_t roundTrip = platform::TimeoutTickCount() - askedAt_;
  g_answers.Note(key_, answer, t_running != nullptr ? t_running->At() : askedAt_, roundTrip, optional_);
}

PollUnderWay::PollUnderWay() {
  g_gate.BeginPoll();
  t_polls = true;
  // A new cycle: every question goes to the panel again.
  g_answers.ForgetCycle();
}

PollUnderWay::~PollUnderWay() {
  t_polls = false;
  g_gate.EndPoll();
}

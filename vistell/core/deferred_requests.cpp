#include "vistell/core/deferred_requests.h"

#include <algorithm>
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
  static RequestMoment NewMoment() {
    RequestMoment moment;
    moment.stamp_ = std::make_shared<RequestMoment::Stamp>();
    moment.stamp_->at = platform::TimeoutTickCount();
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

// The polls and the requests' turns take the connection one after the
// other. A poll waits only for a turn under way; a turn waits for the poll
// under way and lets a poll that waits go first, so neither side starves.
platform::Mutex g_pollMutex;
platform::CondVar g_turnEnded;
int g_pollsUnderWay GUARDED_BY(g_pollMutex) = 0;
int g_pollsWaiting GUARDED_BY(g_pollMutex) = 0;
bool g_turnUnderWay GUARDED_BY(g_pollMutex) = false;
// Polls begun, and how many had begun when the last turn's reads ended
// (0 and 0 while no poll is made: tests and tools that only ask).
uint64_t g_pollsBegun GUARDED_BY(g_pollMutex) = 0;
uint64_t g_pollsAtLastReads GUARDED_BY(g_pollMutex) = 0;
// When the last poll began, when the one that waits began to wait, and its own
// period: from the poll before's beginning to its waiting (0 at first).
uint32_t g_pollBeganAt GUARDED_BY(g_pollMutex) = 0;
uint32_t g_pollWaitsSince GUARDED_BY(g_pollMutex) = 0;
uint32_t g_pollPeriod GUARDED_BY(g_pollMutex) = 0;
// Whether this thread holds the turn.
thread_local bool t_holdsTurn = false;

// The requests' turn: every poll waits for it to end.
class RequestsTurn {
 public:
  RequestsTurn() {
    platform::UniqueLock hold(g_pollMutex);
    // Every poll ends: each of its requests has a time-out.
    g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) { return g_pollsUnderWay == 0 && g_pollsWaiting == 0; });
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

  // A poll began since the last turn's reads, or none is made at all.
  bool ReadsMayGo() const {
    platform::MutexLock hold(g_pollMutex);
    return g_pollsBegun == 0 || g_pollsBegun != g_pollsAtLastReads;
  }
  // Counted at the end, so a poll let in between the reads does not let
  // the same reads go again before the next one.
  void ReadsWent() const {
    platform::MutexLock hold(g_pollMutex);
    g_pollsAtLastReads = g_pollsBegun;
  }
};

// What the turns remember of the panel's answers. Only the requests' thread
// asks, but a session's end drops it from another.
platform::Mutex g_answersMutex;
struct KeptAnswer {
  WireAnswer answer;
  uint32_t sentAt = 0;
};
std::map<std::vector<uint8_t>, KeptAnswer> g_turnAnswers GUARDED_BY(g_answersMutex);
// Optional questions the panel left unanswered, until it answers one.
struct Unanswered {
  int inARow = 0;
  uint32_t askedAt = 0;
};
std::map<std::vector<uint8_t>, Unanswered> g_unanswered GUARDED_BY(g_answersMutex);
constexpr int kUnansweredToPause = 3;

// The queued request this thread runs now (null outside one).
thread_local const RequestMoment* t_running = nullptr;

class RunningRequest {
 public:
  explicit RunningRequest(const RequestMoment& moment) { t_running = &moment; }
  ~RunningRequest() { t_running = nullptr; }
  RunningRequest(const RunningRequest&) = delete;
  RunningRequest& operator=(const RunningRequest&) = delete;
};

void ForgetTurnAnswers() {
  platform::MutexLock hold(g_answersMutex);
  g_turnAnswers.clear();
}

}  // namespace

namespace {

size_t RunSends();

// Within the requests' turn no poll starts: the turn steps aside for the
// poll that waits for it (once it waited its own period, when duePollsOnly),
// and the operator's sends go first.
void StepAsideForPoll(bool duePollsOnly) {
  if (!t_holdsTurn) {
    platform::UniqueLock hold(g_pollMutex);
    g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) { return g_pollsUnderWay == 0; });
    return;
  }
  RunSends();
  platform::UniqueLock hold(g_pollMutex);
  if (g_pollsWaiting == 0) return;
  if (duePollsOnly && platform::TickCount() - g_pollWaitsSince < g_pollPeriod) return;
  g_turnUnderWay = false;
  g_turnEnded.notify_all();
  g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) {
    return g_pollsUnderWay == 0 && g_pollsWaiting == 0 && !g_turnUnderWay;
  });
  g_turnUnderWay = true;
}

}  // namespace

void WaitWhilePolling() { StepAsideForPoll(false); }

void LetADuePollGo() { StepAsideForPoll(true); }

RequestMoment DeferPanelRequest(std::function<void()> request) {
  RequestMoment moment = DeferredQueue::NewMoment();
  if (!request) return moment;
  // Its answer reaches the element later, by a way the record cannot see.
  NotePanelRequest();
  platform::MutexLock hold(g_deferredMutex);
  g_deferred.push_back({std::move(request), moment});
  return moment;
}

void DeferPanelSend(std::function<void()> send) {
  if (!send) return;
  NotePanelRequest();
  platform::MutexLock hold(g_deferredMutex);
  g_sends.push_back(std::move(send));
}

namespace {

std::function<void()> TakeSend() {
  platform::MutexLock hold(g_deferredMutex);
  if (g_sends.empty()) return {};
  std::function<void()> next = std::move(g_sends.front());
  g_sends.pop_front();
  return next;
}

bool AnyQueued() {
  platform::MutexLock hold(g_deferredMutex);
  return !g_sends.empty() || !g_deferred.empty();
}

bool AnySendQueued() {
  platform::MutexLock hold(g_deferredMutex);
  return !g_sends.empty();
}

std::deque<DeferredQueue::Queued> TakeRequests() {
  std::deque<DeferredQueue::Queued> turn;
  platform::MutexLock hold(g_deferredMutex);
  turn.swap(g_deferred);
  return turn;
}

size_t RunSends() {
  size_t ran = 0;
  // The queue's own lock is not held while a request waits for the panel.
  while (std::function<void()> send = TakeSend()) {
    send();
    ++ran;
  }
  return ran;
}

}  // namespace

size_t RunDeferredPanelRequests() {
  size_t ran = 0;
  while (AnyQueued()) {
    const RequestsTurn turn;
    ran += RunSends();
    if (!turn.ReadsMayGo()) {
      // The reads wait for the next poll; a send queued meanwhile does not.
      if (AnySendQueued()) continue;
      break;
    }
    ForgetTurnAnswers();
    std::deque<DeferredQueue::Queued> requests = TakeRequests();
    for (DeferredQueue::Queued& request : requests) {
      ran += RunSends();
      DeferredQueue::Stamp(request.moment);
      const RunningRequest running(request.moment);
      request.run();
      ++ran;
    }
    if (!requests.empty()) turn.ReadsWent();
  }
  return ran;
}

void DropDeferredPanelRequests() {
  std::deque<std::function<void()>> sends;
  std::deque<DeferredQueue::Queued> dropped;
  {
    platform::MutexLock hold(g_deferredMutex);
    sends.swap(g_sends);
    dropped.swap(g_deferred);
  }
  {
    platform::MutexLock hold(g_answersMutex);
    g_turnAnswers.clear();
    g_unanswered.clear();
  }
  platform::MutexLock hold(g_pollMutex);
  g_pollsBegun = g_pollsAtLastReads = 0;
  g_pollPeriod = 0;
}

TurnQuestion::TurnQuestion(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, const void* payload,
                           size_t length, bool optional)
    : optional_(optional), inTurn_(t_running != nullptr) {
  if (!inTurn_) return;
  for (uint32_t word : {command, arg0, arg1, arg2})
    for (int shift = 0; shift < 32; shift += 8) key_.push_back(static_cast<uint8_t>(word >> shift));
  const auto* bytes = static_cast<const uint8_t*>(payload);
  if (bytes != nullptr) key_.insert(key_.end(), bytes, bytes + length);
}

const WireAnswer* TurnQuestion::Known() {
  if (!inTurn_) return nullptr;
  platform::MutexLock hold(g_answersMutex);
  if (auto kept = g_turnAnswers.find(key_); kept != g_turnAnswers.end()) {
    known_ = kept->second.answer;
    DeferredQueue::Older(*t_running, kept->second.sentAt);
    return &known_;
  }
  if (!optional_) return nullptr;
  const auto unanswered = g_unanswered.find(key_);
  if (unanswered == g_unanswered.end() || unanswered->second.inARow < kUnansweredToPause) return nullptr;
  if (platform::TimeoutTickCount() - unanswered->second.askedAt >= kUnansweredPauseMs) return nullptr;
  known_ = WireAnswer{};
  return &known_;
}

void TurnQuestion::Sent(const WireAnswer& answer) {
  if (!inTurn_) return;
  platform::MutexLock hold(g_answersMutex);
  // A broken connection answers nothing; the next asking finds out anew.
  if (answer.result != -1) g_turnAnswers[key_] = {answer, t_running->At()};
  if (!optional_) return;
  if (answer.answered) {
    g_unanswered.erase(key_);
  } else if (answer.result >= 0) {
    Unanswered& unanswered = g_unanswered[key_];
    ++unanswered.inARow;
    unanswered.askedAt = platform::TimeoutTickCount();
  }
}

PollUnderWay::PollUnderWay() {
  platform::UniqueLock hold(g_pollMutex);
  g_pollWaitsSince = platform::TickCount();
  g_pollPeriod = g_pollsBegun > 0 ? g_pollWaitsSince - g_pollBeganAt : 0;
  ++g_pollsWaiting;
  g_turnEnded.wait(hold, []() REQUIRES(g_pollMutex) { return !g_turnUnderWay; });
  --g_pollsWaiting;
  ++g_pollsUnderWay;
  ++g_pollsBegun;
  g_pollBeganAt = platform::TickCount();
}

PollUnderWay::~PollUnderWay() {
  platform::MutexLock hold(g_pollMutex);
  if (--g_pollsUnderWay == 0) g_turnEnded.notify_all();
}

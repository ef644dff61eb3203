#include "vistell/core/deferred_requests.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/timeout.h"
#include "vistell/core/driver_facade.h"

// The queue of the session's requests, and the turns they take with the
// polls.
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
  static RequestMoment SentAt(uint32_t at) {
    RequestMoment moment;
    moment.stamp_ = std::make_shared<RequestMoment::Stamp>();
    moment.stamp_->at = at;
    moment.stamp_->sent = true;
    return moment;
  }
  static void Stamp(const RequestMoment& moment) {
    if (!moment.stamp_) return;
    moment.stamp_->at = platform::TimeoutTickCount();
    moment.stamp_->sent = true;
  }
};

namespace {

std::mutex g_deferredMutex;
std::deque<std::function<void()>> g_sends;
std::deque<DeferredQueue::Queued> g_deferred;

// The polls and the requests' turns take the connection one after the
// other. A poll waits only for a turn under way; a turn waits for the poll
// under way and lets a poll that waits go first, so neither side starves.
std::mutex g_pollMutex;
std::condition_variable g_turnEnded;
int g_pollsUnderWay = 0;
int g_pollsWaiting = 0;
bool g_turnUnderWay = false;
// This thread runs the requests' turn.
thread_local bool t_inTurn = false;

// The requests' turn: every poll waits for it to end.
class RequestsTurn {
 public:
  RequestsTurn() {
    std::unique_lock<std::mutex> hold(g_pollMutex);
    // Every poll ends: each of its requests has a time-out.
    g_turnEnded.wait(hold, [] { return g_pollsUnderWay == 0 && g_pollsWaiting == 0; });
    g_turnUnderWay = true;
    t_inTurn = true;
  }
  ~RequestsTurn() {
    std::lock_guard<std::mutex> hold(g_pollMutex);
    t_inTurn = false;
    g_turnUnderWay = false;
    g_turnEnded.notify_all();
  }
  RequestsTurn(const RequestsTurn&) = delete;
  RequestsTurn& operator=(const RequestsTurn&) = delete;
};

}  // namespace

namespace {
size_t RunSends();
}  // namespace

void WaitWhilePolling() {
  if (!t_inTurn) {
    std::unique_lock<std::mutex> hold(g_pollMutex);
    g_turnEnded.wait(hold, [] { return g_pollsUnderWay == 0; });
    return;
  }
  // Within the requests' turn no poll starts: the turn steps aside for the
  // poll that waits for it, and the operator's sends go first.
  RunSends();
  std::unique_lock<std::mutex> hold(g_pollMutex);
  if (g_pollsWaiting == 0) return;
  g_turnUnderWay = false;
  g_turnEnded.notify_all();
  g_turnEnded.wait(hold, [] { return g_pollsUnderWay == 0 && g_pollsWaiting == 0 && !g_turnUnderWay; });
  g_turnUnderWay = true;
}

RequestMoment DeferPanelRequest(std::function<void()> request) {
  RequestMoment moment = DeferredQueue::NewMoment();
  if (!request) return moment;
  // Its answer reaches the element later, by a way the record cannot see.
  NotePanelRequest();
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  g_deferred.push_back({std::move(request), moment});
  return moment;
}

void DeferPanelSend(std::function<void()> send) {
  if (!send) return;
  NotePanelRequest();
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  g_sends.push_back(std::move(send));
}

namespace {

std::function<void()> TakeSend() {
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  if (g_sends.empty()) return {};
  std::function<void()> next = std::move(g_sends.front());
  g_sends.pop_front();
  return next;
}

bool AnyQueued() {
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  return !g_sends.empty() || !g_deferred.empty();
}

std::deque<DeferredQueue::Queued> TakeRequests() {
  std::deque<DeferredQueue::Queued> turn;
  std::lock_guard<std::mutex> hold(g_deferredMutex);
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
    for (DeferredQueue::Queued& request : TakeRequests()) {
      ran += RunSends();
      DeferredQueue::Stamp(request.moment);
      request.run();
      ++ran;
    }
  }
  return ran;
}

void DropDeferredPanelRequests() {
  std::deque<std::function<void()>> sends;
  std::deque<DeferredQueue::Queued> dropped;
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  sends.swap(g_sends);
  dropped.swap(g_deferred);
}

PollUnderWay::PollUnderWay() {
  std::unique_lock<std::mutex> hold(g_pollMutex);
  ++g_pollsWaiting;
  g_turnEnded.wait(hold, [] { return !g_turnUnderWay; });
  --g_pollsWaiting;
  ++g_pollsUnderWay;
}

PollUnderWay::~PollUnderWay() {
  std::lock_guard<std::mutex> hold(g_pollMutex);
  if (--g_pollsUnderWay == 0) g_turnEnded.notify_all();
}

void AnswerDate::Asked(const RequestMoment& request) {
  if (!shown_.known) shown_ = {true, request.At()};
  asking_ = true;
  asked_ = request;
}

void AnswerDate::Asked(uint32_t sentAt) { Asked(DeferredQueue::SentAt(sentAt)); }

void AnswerDate::Answered(bool fromPanel, const PollMoment& oldestShown) {
  if (asking_ && fromPanel) {
    shown_ = oldestShown.known ? oldestShown : PollMoment{true, asked_.At()};
    standIn_ = false;
  }
  asking_ = false;
}

void AnswerDate::Forget() {
  shown_ = {};
  asking_ = false;
}

void AnswerDate::ShowsNoAnswer() { standIn_ = true; }

PollMoment AnswerDate::Shown() const {
  // Read anew at every asking, so the date stays past the live age however
  // long the stand-in shows, and never wraps round into a young one.
  if (standIn_) return {true, platform::TimeoutTickCount() - LinkState::kLiveAgeMs};
  return shown_;
}

void StripDates::Clear(uint32_t rows) { rows_.assign(rows, PollMoment{}); }

void StripDates::Drew(uint32_t first, uint32_t count, uint32_t sentAt) {
  for (uint32_t row = first; row < first + count && row < rows_.size(); ++row) rows_[row] = {true, sentAt};
}

bool StripDates::AllDrawn() const {
  return std::all_of(rows_.begin(), rows_.end(), [](const PollMoment& row) { return row.known; });
}

PollMoment StripDates::Oldest() const {
  PollMoment oldest;
  for (const PollMoment& row : rows_) oldest = OlderDate(oldest, row);
  return oldest;
}

#include "vistell/core/deferred_requests.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/timeout.h"
#include "vistell/core/driver_facade.h"

namespace {

std::mutex g_deferredMutex;
std::deque<std::function<void()>> g_sends;
std::deque<std::function<void()>> g_deferred;

std::mutex g_pollMutex;
std::condition_variable g_pollEnded;
int g_pollsUnderWay = 0;

}  // namespace

void WaitWhilePolling() {
  std::unique_lock<std::mutex> hold(g_pollMutex);
  // Every poll ends: each of its requests has a time-out.
  g_pollEnded.wait(hold, [] { return g_pollsUnderWay == 0; });
}

uint32_t DeferPanelRequest(std::function<void()> request) {
  const uint32_t queuedAt = platform::TimeoutTickCount();
  if (!request) return queuedAt;
  // Its answer reaches the element later, by a way the record cannot see.
  NotePanelRequest();
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  g_deferred.push_back(std::move(request));
  return queuedAt;
}

void DeferPanelSend(std::function<void()> send) {
  if (!send) return;
  NotePanelRequest();
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  g_sends.push_back(std::move(send));
}

namespace {

// The next to run: a send before any request.
std::function<void()> TakeNext() {
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  std::deque<std::function<void()>>& queue = g_sends.empty() ? g_deferred : g_sends;
  if (queue.empty()) return {};
  std::function<void()> next = std::move(queue.front());
  queue.pop_front();
  return next;
}

}  // namespace

size_t RunDeferredPanelRequests() {
  size_t ran = 0;
  // The queue's own lock is not held while a request waits for the panel.
  while (std::function<void()> next = TakeNext()) {
    WaitWhilePolling();
    next();
    ++ran;
  }
  return ran;
}

void DropDeferredPanelRequests() {
  std::deque<std::function<void()>> sends, dropped;
  std::lock_guard<std::mutex> hold(g_deferredMutex);
  sends.swap(g_sends);
  dropped.swap(g_deferred);
}

PollUnderWay::PollUnderWay() {
  std::lock_guard<std::mutex> hold(g_pollMutex);
  ++g_pollsUnderWay;
}

PollUnderWay::~PollUnderWay() {
  std::lock_guard<std::mutex> hold(g_pollMutex);
  if (--g_pollsUnderWay == 0) g_pollEnded.notify_all();
}

void AnswerDate::Asked(uint32_t queuedAt) {
  if (!shown_.known) shown_ = {true, queuedAt};
  asking_ = true;
  askedAt_ = queuedAt;
}

void AnswerDate::Answered(bool fromPanel, const PollMoment& oldestShown) {
  if (asking_ && fromPanel) {
    shown_ = oldestShown.known ? oldestShown : PollMoment{true, askedAt_};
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

void StripDates::Drew(uint32_t first, uint32_t count, uint32_t queuedAt) {
  for (uint32_t row = first; row < first + count && row < rows_.size(); ++row) rows_[row] = {true, queuedAt};
}

bool StripDates::AllDrawn() const {
  return std::all_of(rows_.begin(), rows_.end(), [](const PollMoment& row) { return row.known; });
}

PollMoment StripDates::Oldest() const {
  PollMoment oldest;
  for (const PollMoment& row : rows_) oldest = OlderDate(oldest, row);
  return oldest;
}

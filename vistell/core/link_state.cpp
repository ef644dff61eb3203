#include "vistell/core/link_state.h"

#include <algorithm>
#include <cstdio>

#include "platform/mutex.h"
#include "platform/timeout.h"
#include "vistell/core/debug.h"

LinkState g_SessionLink;

namespace {

// Whether request a was sent after request b (b 0: any request was). The
// numbers wrap, so the later one is the one less than half the range ahead.
bool SentAfter(uint64_t a, uint64_t b) {
  return a != 0 && (b == 0 || static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0);
}

}  // namespace

PictureDate OlderDate(const PictureDate& a, const PictureDate& b) {
  if (!a.known) return b;
  if (!b.known) return a;
  return static_cast<int32_t>(b.at - a.at) < 0 ? b : a;
}

PictureDate TooOldToBeLive() { return {true, platform::TimeoutTickCount() - LinkState::kLiveAgeMs}; }

void LinkState::SetRuleSource(std::function<ReconnectRule()> source) {
  platform::MutexLock hold(mutex_);
  ruleSource_ = std::move(source);
}

void LinkState::SetListener(std::function<void()> listener) {
  platform::MutexLock hold(mutex_);
  listener_ = std::move(listener);
}

ReconnectRule LinkState::Rule() const { return ruleSource_ ? ruleSource_() : ReconnectRule{}; }

void LinkState::Report(const std::function<void()>& change) {
  std::function<void()> listener;
  {
    platform::MutexLock hold(mutex_);
    change();
    // Judged for a picture that shows the newest poll: the pictures ask
    // with what they show, and see their own age themselves.
    const bool live = stage_ != Stage::kPolling || LiveLocked(lastNow_, newestPoll_);
    if (live != tracedLive_) {
      tracedLive_ = live;
      DebugPrint(live ? "Mirror live\n" : "Mirror not live\n");
    }
    const OverlayChoice now = OverlayLocked(lastNow_, newestPoll_);
    if (now == told_) return;
    told_ = now;
    listener = listener_;
  }
  if (listener) listener();
}

// ---- the rule ----

bool LinkState::OverdueLocked(uint32_t now) const {
  // A time from before the wait began (another thread's clock read a moment
  // earlier) is no wait at all.
  return waiting_ && static_cast<int32_t>(now - waitingSince_) > static_cast<int32_t>(kPollTimeoutMs + kOverdueGraceMs);
}

bool LinkState::LiveLocked(uint32_t now, const PictureDate& shows) const {
  // A time from before the poll was taken (another thread's clock read a
  // moment earlier) is no age at all.
  const bool young = shows.known && static_cast<int32_t>(now - shows.at) < static_cast<int32_t>(kLiveAgeMs);
  return young && SentAfter(wholePoll_, doubtAfter_) && !OverdueLocked(now);
}

void LinkState::DoubtLocked(uint64_t after) {
  if (doubtAfter_ == 0 || SentAfter(after, doubtAfter_)) doubtAfter_ = after;
}

OverlayChoice LinkState::OverlayLocked(uint32_t now, const PictureDate& shows) const {
  if (stage_ == Stage::kClosed || (stage_ == Stage::kPolling && LiveLocked(now, shows))) return {};
  // While tries are counted, the box says more than the mark: also between
  // a try that logged in and the first poll taken whole after it.
  if (tries_ > 0 && stage_ != Stage::kStopped) return {LinkOverlay::kReconnectBox, tries_, Rule().endless};
  return {LinkOverlay::kMark, 0, false};
}

// ---- the session ----

void LinkState::ForgetFailuresLocked() {
  failures_ = 0;
  failuresOf_.clear();
}

void LinkState::Open() {
  Report([this]() REQUIRES(mutex_) {
    stage_ = Stage::kPolling;
    lastSent_ = doubtAfter_ = wholePoll_ = lastCounted_ = 0;
    // The new connection numbers its requests from the start again: a send
    // moment of the last session's would date a poll of this one.
    sentAt_ = {};
    nextSentAt_ = 0;
    newestPoll_ = {};
    lost_ = false;
    waiting_ = false;
    ForgetFailuresLocked();
    tries_ = 0;
    nextTryAt_ = triedSize_ = triedCrc_ = 0;
    paced_ = false;
  });
}

void LinkState::Close() {
  Report([this]() REQUIRES(mutex_) {
    stage_ = Stage::kClosed;
    lost_ = false;
    waiting_ = false;
    ForgetFailuresLocked();
    tries_ = 0;
  });
}

// ---- the link ----

void LinkState::ConnectionOpened() {
  Report([this]() REQUIRES(mutex_) {
    DoubtLocked(lastSent_);
    ForgetFailuresLocked();
  });
}

void LinkState::ConnectionFailed() {
  Report([this]() REQUIRES(mutex_) {
    DoubtLocked(lastSent_);
    lost_ = true;
  });
}

void LinkState::RequestWaiting(uint64_t request, uint32_t sentAt) {
  Report([this, request, sentAt]() REQUIRES(mutex_) {
    lastSent_ = request;
    sentAt_[nextSentAt_] = {request, sentAt};
    nextSentAt_ = (nextSentAt_ + 1) % sentAt_.size();
    waiting_ = true;
    waitingSince_ = lastNow_ = sentAt;
  });
}

void LinkState::RequestEnded(uint32_t endedAt) {
  Report([this, endedAt]() REQUIRES(mutex_) {
    lastNow_ = endedAt;
    // Whatever its answer held, the polls were held up meanwhile.
    if (OverdueLocked(endedAt)) DoubtLocked(lastSent_);
    waiting_ = false;
  });
}

void LinkState::RequestAnswered(uint32_t command, LinkRequest kind) {
  if (kind == LinkRequest::kOptional) return;
  platform::MutexLock hold(mutex_);
  // The poll's answer ends a row of failures, but the poll itself counts as
  // answered only once its screen data is taken whole.
  failures_ = 0;
  if (kind == LinkRequest::kNeeded) failuresOf_.erase(command);
}

bool LinkState::CountFailureLocked(uint32_t command) {
  const int inARow = ++failures_;
  const int ofCommand = ++failuresOf_[command];
  if (inARow < kFailuresToLoseLink && ofCommand < kFailuresToLoseLink) return false;
  ForgetFailuresLocked();
  return true;
}

bool LinkState::RequestUnanswered(uint64_t request, uint32_t command, LinkRequest kind) {
  // An optional question left unanswered says nothing of the panel: its
  // polls tell whether it still answers.
  if (kind == LinkRequest::kOptional) return false;
  bool lose = false;
  Report([&]() REQUIRES(mutex_) {
    DoubtLocked(request);
    lastCounted_ = request;
    lose = CountFailureLocked(command);
  });
  return lose;
}

bool LinkState::PollTaken(uint64_t request, uint32_t command, bool usable, uint32_t takenAt) {
  bool lose = false;
  Report([&]() REQUIRES(mutex_) {
    if (usable) {
      if (wholePoll_ == 0 || SentAfter(request, wholePoll_)) {
        wholePoll_ = request;
        const auto sent = std::find_if(sentAt_.begin(), sentAt_.end(),
                                       [request](const SentAt& entry) { return entry.request == request; });
        // Eight requests never pass between a poll's sending and its taking;
        // one not seen sent at all is dated by its taking.
        newestPoll_ = {true, sent != sentAt_.end() && request != 0 ? sent->at : takenAt};
      }
      lastNow_ = takenAt;
      // The panel answers: the poll's own failures, and the tries that brought
      // the connection back, are behind it.
      failuresOf_.erase(command);
      // The first try after the next loss then runs at once.
      if (stage_ == Stage::kPolling) {
        tries_ = 0;
        paced_ = false;
      }
      return;
    }
    DoubtLocked(request);
    // A poll that went unanswered was counted then.
    if (request != 0 && request == lastCounted_) return;
    lastCounted_ = request;
    lose = CountFailureLocked(command);
  });
  return lose;
}

// ---- the session's threads and timers ----

bool LinkState::LinkLost() {
  bool reconnect = false;
  Report([&]() REQUIRES(mutex_) {
    if (stage_ != Stage::kPolling) return;
    DoubtLocked(lastSent_);
    reconnect = Rule().tries != 0;
    stage_ = reconnect ? Stage::kReconnecting : Stage::kStopped;
  });
  return reconnect;
}

bool LinkState::MayTry(uint32_t now, uint32_t* waitMs) const {
  platform::MutexLock hold(mutex_);
  *waitMs = 0;
  const ReconnectRule rule = Rule();
  if (stage_ != Stage::kReconnecting || rule.tries == 0) return false;
  if (!rule.endless && tries_ >= rule.tries) return false;
  const auto wait = static_cast<int32_t>(nextTryAt_ - now);
  if (paced_ && wait > 0) *waitMs = static_cast<uint32_t>(wait);
  return true;
}

void LinkState::TryStarted() {
  Report([this]() REQUIRES(mutex_) { ++tries_; });
}

void LinkState::TryEnded(bool succeeded, uint32_t started, uint32_t now, uint32_t delayMs, uint32_t size,
                         uint32_t crc) {
  platform::MutexLock hold(mutex_);
  nextTryAt_ = started + std::max(now - started + delayMs, kMinTryIntervalMs);
  paced_ = true;
  if (!succeeded) return;
  triedSize_ = size;
  triedCrc_ = crc;
  lost_ = false;
}

void LinkState::TriesRanOut() {
  Report([this]() REQUIRES(mutex_) {
    if (stage_ != Stage::kClosed) stage_ = Stage::kStopped;
    tries_ = 0;
  });
}

bool LinkState::ResumeWith(uint32_t projectSize, uint32_t projectCrc) {
  bool same = false;
  Report([&]() REQUIRES(mutex_) {
    same = triedSize_ == projectSize && triedCrc_ == projectCrc;
    if (same && stage_ != Stage::kClosed) stage_ = Stage::kPolling;
  });
  return same;
}

void LinkState::ForgetTries() {
  Report([this]() REQUIRES(mutex_) { tries_ = 0; });
}

void LinkState::Tick(uint32_t now) {
  Report([this, now]() REQUIRES(mutex_) { lastNow_ = now; });
}

// ---- the questions ----

OverlayChoice LinkState::Overlay(uint32_t now, const PictureDate& shows) const {
  platform::MutexLock hold(mutex_);
  return OverlayLocked(now, shows);
}

PictureDate LinkState::NewestPoll() const {
  platform::MutexLock hold(mutex_);
  return newestPoll_;
}

bool LinkState::Lost() const {
  platform::MutexLock hold(mutex_);
  return lost_;
}

int LinkState::Tries() const {
  platform::MutexLock hold(mutex_);
  return tries_;
}

void ReconnectBoxText(const OverlayChoice& choice, char* text, size_t capacity) {
  if (choice.endless)
    std::snprintf(text, capacity, "Network disconnect!! ||| Try to connect");
  else
    std::snprintf(text, capacity, "Network disconnect!! ||| Try to connect %d times", choice.tries);
}

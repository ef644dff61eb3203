#include "vistell/core/link_state.h"

#include <algorithm>
#include <cstdio>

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

void LinkState::SetRuleSource(std::function<ReconnectRule()> source) {
  std::lock_guard<std::mutex> hold(mutex_);
  ruleSource_ = std::move(source);
}

void LinkState::SetListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> hold(mutex_);
  listener_ = std::move(listener);
}

ReconnectRule LinkState::Rule() const { return ruleSource_ ? ruleSource_() : ReconnectRule{}; }

void LinkState::Report(const std::function<void()>& change) {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    change();
    const OverlayChoice now = OverlayLocked();
    const bool live = stage_ != Stage::kConnected || !NotLiveLocked();
    if (live != tracedLive_) {
      tracedLive_ = live;
      DebugPrint(live ? "Mirror live\n" : "Mirror not live\n");
    }
    if (now == told_) return;
    told_ = now;
    listener = listener_;
  }
  if (listener) listener();
}

void LinkState::ForgetFailuresLocked() {
  failures_ = 0;
  failuresOf_.clear();
}

void LinkState::Open() {
  Report([this] {
    stage_ = Stage::kConnected;
    livePoll_ = lastUnanswered_ = lastCounted_ = 0;
    pollUnusable_ = waiting_ = framesCarryBox_ = false;
    ForgetFailuresLocked();
    tries_ = 0;
    nextTryAt_ = triedSize_ = triedCrc_ = 0;
    mark_.Render();
  });
}

void LinkState::Close() {
  Report([this] {
    stage_ = Stage::kClosed;
    waiting_ = framesCarryBox_ = false;
    ForgetFailuresLocked();
    tries_ = 0;
  });
}

void LinkState::ConnectionOpened() {
  Report([this] { ForgetFailuresLocked(); });
}

void LinkState::ConnectionRenewed() {
  Report([this] {
    ForgetFailuresLocked();
    pollUnusable_ = true;
  });
}

void LinkState::ConnectionFailed() {
  Report([this] { pollUnusable_ = true; });
}

void LinkState::RequestWaiting(uint32_t sentAt) {
  Report([this, sentAt] {
    waiting_ = true;
    waitingSince_ = sentAt;
  });
}

void LinkState::RequestEnded() {
  Report([this] { waiting_ = false; });
}

void LinkState::RequestAnswered(uint32_t command, LinkRequest kind) {
  if (kind == LinkRequest::kOptional) return;
  std::lock_guard<std::mutex> hold(mutex_);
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
  Report([&] {
    lastUnanswered_ = request;
    lastCounted_ = request;
    lose = CountFailureLocked(command);
  });
  return lose;
}

bool LinkState::PollTaken(uint64_t request, uint32_t command, bool usable) {
  bool lose = false;
  Report([&] {
    if (usable) {
      // Whatever went unanswered before this poll was sent, the panel answers.
      livePoll_ = request;
      pollUnusable_ = false;
      failures_ = 0;
      failuresOf_.erase(command);
      if (stage_ == Stage::kConnected) tries_ = 0;
      return;
    }
    pollUnusable_ = true;
    // A poll that went unanswered was counted then.
    if (request != 0 && request == lastCounted_) return;
    lastCounted_ = request;
    lose = CountFailureLocked(command);
  });
  return lose;
}

bool LinkState::LinkLost() {
  bool reconnect = false;
  Report([&] {
    if (stage_ != Stage::kConnected) return;
    pollUnusable_ = true;
    reconnect = Rule().tries != 0;
    stage_ = reconnect ? Stage::kReconnecting : Stage::kFrozen;
  });
  return reconnect;
}

bool LinkState::MayTry(uint32_t now, uint32_t* waitMs) const {
  std::lock_guard<std::mutex> hold(mutex_);
  *waitMs = 0;
  const ReconnectRule rule = Rule();
  if (stage_ != Stage::kReconnecting || rule.tries == 0) return false;
  if (!rule.endless && tries_ >= rule.tries) return false;
  const auto wait = static_cast<int32_t>(nextTryAt_ - now);
  if (tries_ > 0 && wait > 0) *waitMs = static_cast<uint32_t>(wait);
  return true;
}

void LinkState::TryStarted() {
  Report([this] { ++tries_; });
}

void LinkState::TryEnded(bool succeeded, uint32_t started, uint32_t now, uint32_t delayMs, uint32_t size,
                         uint32_t crc) {
  std::lock_guard<std::mutex> hold(mutex_);
  nextTryAt_ = started + std::max(now - started + delayMs, kMinTryIntervalMs);
  if (!succeeded) return;
  triedSize_ = size;
  triedCrc_ = crc;
}

void LinkState::TriesRanOut() {
  Report([this] {
    if (stage_ != Stage::kClosed) stage_ = Stage::kGaveUp;
    tries_ = 0;
  });
}

void LinkState::Asking() {
  Report([this] {
    if (stage_ != Stage::kClosed) stage_ = Stage::kAsking;
  });
}

void LinkState::Retrying() {
  Report([this] {
    if (stage_ != Stage::kClosed) stage_ = Stage::kRetrying;
  });
}

void LinkState::Declined() {
  Report([this] {
    if (stage_ != Stage::kClosed) stage_ = Stage::kGaveUp;
  });
}

bool LinkState::ResumeWith(uint32_t projectSize, uint32_t projectCrc) {
  bool same = false;
  Report([&] {
    same = triedSize_ == projectSize && triedCrc_ == projectCrc;
    if (same && stage_ != Stage::kClosed) stage_ = Stage::kConnected;
  });
  return same;
}

void LinkState::ForgetTries() {
  Report([this] { tries_ = 0; });
}

void LinkState::Tick() {
  Report([] {});
}

bool LinkState::NotLiveLocked() const {
  if (pollUnusable_ || SentAfter(lastUnanswered_, livePoll_)) return true;
  return waiting_ && platform::TimeoutTickCount() - waitingSince_ > kPollTimeoutMs + kOverdueGraceMs;
}

LinkPhase LinkState::PhaseLocked() const {
  switch (stage_) {
    case Stage::kClosed: return LinkPhase::kClosed;
    case Stage::kConnected: return NotLiveLocked() ? LinkPhase::kNotLive : LinkPhase::kLive;
    case Stage::kReconnecting: return LinkPhase::kReconnecting;
    case Stage::kAsking: return LinkPhase::kAsking;
    case Stage::kRetrying: return LinkPhase::kRetrying;
    case Stage::kGaveUp: return LinkPhase::kGaveUp;
    case Stage::kFrozen: return LinkPhase::kFrozen;
  }
  return LinkPhase::kClosed;
}

OverlayChoice LinkState::OverlayLocked() const {
  const LinkPhase phase = PhaseLocked();
  if (phase == LinkPhase::kClosed || phase == LinkPhase::kLive) return {};
  // While tries are counted, the box says more than the mark: also between
  // a try that logged in and the first poll taken after it.
  if (tries_ > 0 && (phase == LinkPhase::kReconnecting || phase == LinkPhase::kNotLive)) {
    const ReconnectRule rule = Rule();
    return {LinkOverlay::kReconnectBox, tries_, rule.endless};
  }
  return {LinkOverlay::kMark, 0, false};
}

bool LinkState::MarkShowsLocked() const {
  const LinkOverlay overlay = OverlayLocked().overlay;
  return overlay == LinkOverlay::kMark || (overlay == LinkOverlay::kReconnectBox && !framesCarryBox_);
}

LinkPhase LinkState::Phase() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return PhaseLocked();
}

OverlayChoice LinkState::Overlay() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return OverlayLocked();
}

int LinkState::Tries() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return tries_;
}

OverlayChoice LinkState::FrameOverlay() {
  std::lock_guard<std::mutex> hold(mutex_);
  const OverlayChoice choice = OverlayLocked();
  framesCarryBox_ = choice.overlay == LinkOverlay::kReconnectBox;
  return choice;
}

bool LinkState::MarkShows() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return MarkShowsLocked();
}

bool LinkState::LayOver(uint32_t* frame, int width, int height) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!MarkShowsLocked() || mark_.Empty()) return false;
  mark_.LayOver(frame, width, height);
  return true;
}

void ReconnectBoxText(const OverlayChoice& choice, char* text, size_t capacity) {
  if (choice.endless)
    std::snprintf(text, capacity, "Network disconnect!! ||| Try to connect");
  else
    std::snprintf(text, capacity, "Network disconnect!! ||| Try to connect %d times", choice.tries);
}

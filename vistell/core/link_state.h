// The session's link to its panel: whether the mirror is live, the failures
// that lose the link, the reconnect tries, and from them what every picture
// carries (nothing, the not-live mark or the reconnect box).
// A picture is live only while a poll sent after the last doubt was taken
// whole, no request is overdue, and its date is younger than kLiveAgeMs.
// Its date is the oldest of: when the newest poll it shows was sent, and for
// each element showing its own request's answer, when the last answered one
// was queued (before any answer on this visit, the first one).
// A doubt: the session opened, a connection made, a poll without a usable
// answer, a request that may lose the link left unanswered or overdue, the
// link lost or failed.
// Times are passed in, never read here. Any thread; only its own short lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/mutex.h"

enum class LinkOverlay : uint8_t { kNone, kMark, kReconnectBox };

// What a picture carries over the panel's frame; the box with its tries.
struct OverlayChoice {
  LinkOverlay overlay = LinkOverlay::kNone;
  int tries = 0;
  bool endless = false;
  bool operator==(const OverlayChoice&) const = default;
};

// Unknown before the first poll, or for an element not yet answered.
struct PictureDate {
  bool known = false;
  uint32_t at = 0;
  bool operator==(const PictureDate&) const = default;
};
// An unknown date dates nothing.
PictureDate OlderDate(const PictureDate& a, const PictureDate& b);
// The date of a stand-in for answers not given: past the live age, read
// anew each time so it never wraps round into a young one.
PictureDate TooOldToBeLive();

// The reconnect settings now: nReconnect tries (0: none), bReconnect endless.
struct ReconnectRule {
  int tries = 3;
  bool endless = false;
};

// An optional question never costs the link nor doubts the picture; a poll
// counts by whether its answer was taken whole; any other may lose the link.
enum class LinkRequest : uint8_t { kOptional, kNeeded, kPoll };

class LinkState {
 public:
  // Failures in a row, or of one command, after which the link is given up.
  static constexpr int kFailuresToLoseLink = 3;
  // Overdue: waited the time-out and the grace (room for a loaded machine).
  static constexpr uint32_t kPollTimeoutMs = 5000;
  static constexpr uint32_t kOverdueGraceMs = 2000;
  // A picture is live only while its date is younger than this.
  static constexpr uint32_t kLiveAgeMs = kPollTimeoutMs + kOverdueGraceMs;
  // Tries start at least this far apart, whatever CommDelayTime says.
  static constexpr uint32_t kMinTryIntervalMs = 1000;

  // Read each time they matter: options and the settings dialog change them.
  void SetRuleSource(std::function<ReconnectRule()> source);
  // Told outside the lock whenever the answer changed; an overdue one by Tick.
  void SetListener(std::function<void()> listener);

  // A session opened: nothing counted, no tries, and not live (a doubt).
  void Open();
  void Close();

  // Requests carry the link's growing numbers; times: platform::TimeoutTickCount.
  // A connection was made: a doubt, and the failures count afresh.
  void ConnectionOpened();
  // A request failed on a broken connection: a doubt, and Lost until a try.
  void ConnectionFailed();
  // A request waits from sentAt to endedAt (overdue by then: a doubt).
  void RequestWaiting(uint64_t request, uint32_t sentAt);
  void RequestEnded(uint32_t endedAt);
  void RequestAnswered(uint32_t command, LinkRequest kind);
  // It went without its own answer; true: the link is given up, close it.
  bool RequestUnanswered(uint64_t request, uint32_t command, LinkRequest kind);
  // True as above; its values date from its sending, not its answer.
  bool PollTaken(uint64_t request, uint32_t command, bool usable, uint32_t takenAt);

  // True when tries are to run; false with nReconnect 0 (the picture stays marked).
  bool LinkLost();
  // Whether a try may run, else *waitMs until it may; times: platform::TickCount.
  bool MayTry(uint32_t now, uint32_t* waitMs) const;
  // A try begins: the box counts it.
  void TryStarted();
  // A try ended; a successful one gives the panel's project size and CRC.
  void TryEnded(bool succeeded, uint32_t started, uint32_t now, uint32_t delayMs, uint32_t size, uint32_t crc);
  // The tries ran out: no more run (question 106 follows).
  void TriesRanOut();
  // Whether the last try's panel holds the loaded project: the polls resume.
  bool ResumeWith(uint32_t projectSize, uint32_t projectCrc);
  // The reconnect settings changed: tries counted so far no longer count.
  void ForgetTries();
  // Time passes (~10 times a second; now on the link's time-out clock).
  void Tick(uint32_t now);

  // Nothing while closed or live; the box while tries count (until a poll
  // after a try is taken whole); else the mark.
  OverlayChoice Overlay(uint32_t now, const PictureDate& shows) const;
  // The newest poll taken whole (what a picture drawn now shows at best).
  PictureDate NewestPoll() const;
  bool Lost() const;
  int Tries() const;

 private:
  // kStopped: lost with no tries running (none set, or they ran out).
  enum class Stage : uint8_t { kClosed, kPolling, kReconnecting, kStopped };
  ReconnectRule Rule() const REQUIRES(mutex_);
  bool OverdueLocked(uint32_t now) const REQUIRES(mutex_);
  bool LiveLocked(uint32_t now, const PictureDate& shows) const REQUIRES(mutex_);
  OverlayChoice OverlayLocked(uint32_t now, const PictureDate& shows) const REQUIRES(mutex_);
  // A doubt after request `after` (and every request before it).
  void DoubtLocked(uint64_t after) REQUIRES(mutex_);
  // Counts a failure; true when it loses the link (the counts then start over).
  bool CountFailureLocked(uint32_t command) REQUIRES(mutex_);
  void ForgetFailuresLocked() REQUIRES(mutex_);
  // The answer's change is judged at the last time passed in.
  void Report(const std::function<void()>& change) EXCLUDES(mutex_);

  mutable platform::Mutex mutex_;
  std::function<ReconnectRule()> ruleSource_ GUARDED_BY(mutex_);
  std::function<void()> listener_ GUARDED_BY(mutex_);
  Stage stage_ GUARDED_BY(mutex_) = Stage::kClosed;
  // 0: none yet.
  uint64_t lastSent_ GUARDED_BY(mutex_) = 0;
  uint64_t doubtAfter_ GUARDED_BY(mutex_) = 0;
  uint64_t wholePoll_ GUARDED_BY(mutex_) = 0;
  // When the newest poll taken whole was sent.
  PictureDate newestPoll_ GUARDED_BY(mutex_);
  // The last requests' sendings, so a poll is dated by its own.
  struct SentAt {
    uint64_t request = 0;
    uint32_t at = 0;
  };
  std::array<SentAt, 8> sentAt_ GUARDED_BY(mutex_){};
  size_t nextSentAt_ GUARDED_BY(mutex_) = 0;
  bool lost_ GUARDED_BY(mutex_) = false;
  // The request that waits now, and since when.
  bool waiting_ GUARDED_BY(mutex_) = false;
  uint32_t waitingSince_ GUARDED_BY(mutex_) = 0;
  // The last request counted as a failure (a silent poll counts once).
  uint64_t lastCounted_ GUARDED_BY(mutex_) = 0;
  int failures_ GUARDED_BY(mutex_) = 0;
  std::unordered_map<uint32_t, int> failuresOf_ GUARDED_BY(mutex_);
  int tries_ GUARDED_BY(mutex_) = 0;
  // When the next try may start (paced_: a try ended since the last whole poll).
  uint32_t nextTryAt_ GUARDED_BY(mutex_) = 0;
  bool paced_ GUARDED_BY(mutex_) = false;
  uint32_t triedSize_ GUARDED_BY(mutex_) = 0, triedCrc_ GUARDED_BY(mutex_) = 0;
  uint32_t lastNow_ GUARDED_BY(mutex_) = 0;
  OverlayChoice told_ GUARDED_BY(mutex_);
  bool tracedLive_ GUARDED_BY(mutex_) = true;
};

// The session's one link state.
extern LinkState g_SessionLink;

// The reconnect box's text: the first line, and the tries with a limit.
void ReconnectBoxText(const OverlayChoice& choice, char* text, size_t capacity);

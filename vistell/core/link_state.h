// The session's link to its panel, in one place: whether the mirror is live,
// the count of failures that lose the link, the reconnect tries, and from
// all of it the one answer every picture of the panel asks for: nothing,
// the not-live mark or the reconnect box.
//
// When the mirror is live, the one rule:
//
//   A picture is live only while a poll sent after the last doubt has been
//   answered and taken whole, no request is overdue now, and the picture's
//   date is less than a poll's time-out and the grace (5 s + 2 s = 7 s)
//   ago. Its date is the oldest of: the moment the newest poll whose values
//   it shows was taken whole, and for each element it shows that shows
//   what the element's own request brought (a clock, a table, a curve, a
//   picture the panel drew, a list page), the moment the request the
//   panel answered last was queued (for a picture made of several
//   answers, the oldest of those it shows), or, while the panel has not
//   yet answered on its screen's visit, the moment the first request was.
//
//   A doubt is anything after which the picture may no longer be the
//   panel's: the session opened; a connection made (first or anew); a poll
//   without a usable answer; a request that may lose the link left
//   unanswered; a request overdue (it waited longer than a poll's time-out
//   and the grace, holding the polls up); the link lost or failed.
//
// So only a poll taken whole makes a picture live, never the answer to a long
// request; and a picture that stands still, or whose element answers come
// late, is marked once what it shows is 7 s old, however well polls go.
//
// The state never reads a clock: every time is passed in. Any thread; nothing
// here waits on anything but its own short lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/mutex.h"

enum class LinkOverlay : uint8_t { kNone, kMark, kReconnectBox };

// What a picture carries over the panel's frame. With the box, its count
// of tries (shown only with a limit) and whether they are endless.
struct OverlayChoice {
  LinkOverlay overlay = LinkOverlay::kNone;
  int tries = 0;
  bool endless = false;
  bool operator==(const OverlayChoice&) const = default;
};

// A picture's date on the link's time-out clock (the rule above); unknown
// before the session's first poll, or for an element not yet answered.
struct PictureDate {
  bool known = false;
  uint32_t at = 0;
  bool operator==(const PictureDate&) const = default;
};
// An unknown date dates nothing.
PictureDate OlderDate(const PictureDate& a, const PictureDate& b);
// The date of what stands in for answers the panel has not given: already
// past the live age, and read anew each time so it stays past it however
// long the stand-in shows, never wrapping round into a young one.
PictureDate TooOldToBeLive();

// The reconnect settings as they stand now: nReconnect tries (0: none) and
// bReconnect (endless tries).
struct ReconnectRule {
  int tries = 3;
  bool endless = false;
};

// How the link counts a request: an optional question never costs the link
// nor puts the picture in doubt; the poll is judged by whether its answer
// was taken whole; every other request may lose the link.
enum class LinkRequest : uint8_t { kOptional, kNeeded, kPoll };

class LinkState {
 public:
  // Failures in a row (unanswered requests that may lose the link and polls
  // without a usable answer, each counted once), or as many of one command
  // in a row, after which the link is given up.
  static constexpr int kFailuresToLoseLink = 3;
  // A request waits at most a poll's time-out for its answer; one that has
  // waited this much longer is overdue. The grace is wide enough for a
  // loaded machine to end a request of a poll's time-out late.
  static constexpr uint32_t kPollTimeoutMs = 5000;
  static constexpr uint32_t kOverdueGraceMs = 2000;
  // A picture is live only while its date is younger than this.
  static constexpr uint32_t kLiveAgeMs = kPollTimeoutMs + kOverdueGraceMs;
  // Reconnect tries start at least this far apart, whatever CommDelayTime
  // says: a panel that refuses at once would otherwise be asked thousands of
  // times a second, endlessly with endless tries.
  static constexpr uint32_t kMinTryIntervalMs = 1000;

  // Where the reconnect settings are read, each time they matter (never a
  // copy: options and the settings dialog change them while a session runs).
  void SetRuleSource(std::function<ReconnectRule()> source);
  // Told outside the lock, on the reporting thread, whenever the answer
  // changed; a change time alone makes (a request overdue) is told by Tick.
  void SetListener(std::function<void()> listener);

  // ---- the session ----
  // A session opened: nothing counted, no tries, and not live (a doubt).
  void Open();
  void Close();

  // ---- the link ----
  // Requests are numbered as the link numbers them (numbers that grow,
  // wrapping); times are ms on the link's time-out clock
  // (platform::TimeoutTickCount).
  // A connection was made, first or anew: a doubt, and the failures are
  // counted afresh.
  void ConnectionOpened();
  // A request failed on a broken or closed connection: a doubt, and the
  // link is lost (Lost) until a try brings it back or the session ends.
  void ConnectionFailed();
  // A request was sent at sentAt and waits for its answer; its wait ended
  // at endedAt (overdue then: a doubt).
  void RequestWaiting(uint64_t request, uint32_t sentAt);
  void RequestEnded(uint32_t endedAt);
  // Its own answer came.
  void RequestAnswered(uint32_t command, LinkRequest kind);
  // It went without its own answer. True when the link is now given up:
  // the caller closes the connection.
  bool RequestUnanswered(uint64_t request, uint32_t command, LinkRequest kind);
  // A poll's answer was taken whole (usable) or not, at takenAt; true as
  // above. Its values date from when it was sent (RequestWaiting): a panel
  // that answers late shows values as old as the asking, not the answer.
  bool PollTaken(uint64_t request, uint32_t command, bool usable, uint32_t takenAt);

  // ---- the session's threads and timers ----
  // True when tries are to run; false when nReconnect is 0 (the last
  // picture stays, marked).
  bool LinkLost();
  // Whether another try may run; *waitMs, when it may but not yet (the
  // pace between tries), how long until it may. Times of the tries are the
  // session's tick count (platform::TickCount).
  bool MayTry(uint32_t now, uint32_t* waitMs) const;
  // A try begins: the box counts it.
  void TryStarted();
  // A try ended after it began at started; when it succeeded, the panel's
  // project size and CRC it learnt, and the link is no longer lost.
  void TryEnded(bool succeeded, uint32_t started, uint32_t now, uint32_t delayMs, uint32_t size, uint32_t crc);
  // The tries ran out: no more run (question 106 follows).
  void TriesRanOut();
  // Whether the panel of the last successful try holds the loaded project;
  // when it does the polls resume (not live until one is taken whole).
  bool ResumeWith(uint32_t projectSize, uint32_t projectCrc);
  // The reconnect settings changed: tries counted so far no longer count.
  void ForgetTries();
  // Time passes (~10 times a second; now on the link's time-out clock).
  void Tick(uint32_t now);

  // ---- the questions ----
  // `now` is on the link's time-out clock. Nothing while the session is
  // closed or the picture live; the box while tries are counted (also between
  // a try that logged in and the first poll taken whole after it); else the
  // mark. Asking changes nothing.
  OverlayChoice Overlay(uint32_t now, const PictureDate& shows) const;
  // The newest poll taken whole (what a picture drawn now shows at best).
  PictureDate NewestPoll() const;
  // Polls and refreshes wait while the link is lost.
  bool Lost() const;
  // The tries counted (the settings dialog keeps the count while tries run).
  int Tries() const;

 private:
  // kStopped: the link was lost and no tries run (nReconnect 0, or they ran
  // out and the question is asked).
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
  // When the last few requests were sent, so that a poll taken after
  // another thread's request began is still dated by its own sending.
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
  // When the next try may start once a try ended since the last whole poll
  // (paced_): forgetting the count keeps the pace.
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

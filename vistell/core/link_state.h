// The session's link to its panel, in one place: whether the mirror is live,
// the count of failures that lose the link, the reconnect tries, the phase
// the session is in, and from all of it the one answer every picture of the
// panel asks for: nothing, the not-live mark or the reconnect box.
//
// The link reports what happens to its requests and polls, the session's
// threads and timers report what they do (a loss seen, a try, the question
// asked and answered) and ask what to do next; the window, the web picture,
// the recording and the printout ask what to lay over each frame. Any
// thread; nothing here waits on anything but its own short lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "vistell/core/not_live_mark.h"

enum class LinkPhase : uint8_t {
  kClosed,        // no session
  kLive,          // the panel answers and the last poll was taken whole
  kNotLive,       // connected, but the mirror does not show the panel as it is now
  kReconnecting,  // the link was lost and the tries run
  kAsking,        // the tries ran out and question 106 is open
  kRetrying,      // the one try after Yes to question 106
  kGaveUp,        // the tries ran out, or No was answered: until the view closes
  kFrozen,        // the link was lost and nReconnect is 0: the last picture stays
};

enum class LinkOverlay : uint8_t { kNone, kMark, kReconnectBox };

// What a frame carries over the panel's picture. With the box, its count of
// tries (shown only with a limit) and whether they are endless.
struct OverlayChoice {
  LinkOverlay overlay = LinkOverlay::kNone;
  int tries = 0;
  bool endless = false;
  bool operator==(const OverlayChoice&) const = default;
};

// The reconnect settings as they stand now: nReconnect tries (0: none) and
// bReconnect (endless tries).
struct ReconnectRule {
  int tries = 3;
  bool endless = false;
};

// How the link counts a request: an optional question never costs the link
// nor marks the mirror; the poll is judged by whether its answer was taken
// whole; every other request may lose the link.
enum class LinkRequest : uint8_t { kOptional, kNeeded, kPoll };

class LinkState {
 public:
  // Failures in a row (unanswered requests that may lose the link and polls
  // without a usable answer, each counted once), or as many of one command
  // in a row, after which the link is given up.
  static constexpr int kFailuresToLoseLink = 3;
  // A request waits at most a poll's time-out for its answer; one that has
  // waited this much longer holds the polls up, and the mirror is not live.
  // The grace is wide enough for a loaded machine to end a request of a
  // poll's time-out late.
  static constexpr uint32_t kPollTimeoutMs = 5000;
  static constexpr uint32_t kOverdueGraceMs = 2000;
  // Reconnect tries start at least this far apart, whatever CommDelayTime
  // says: a panel that refuses at once would otherwise be asked thousands of
  // times a second, endlessly with endless tries.
  static constexpr uint32_t kMinTryIntervalMs = 1000;

  // Where the reconnect settings are read, each time they matter (never a
  // copy: options and the settings dialog change them while a session runs).
  void SetRuleSource(std::function<ReconnectRule()> source);
  // Told (outside the lock, on the thread that reported) whenever the answer
  // to Overlay() changed; a change that time alone makes (a request waiting
  // too long) is seen when Tick is called.
  void SetListener(std::function<void()> listener);

  // ---- the session ----
  // A session opened: live, nothing counted, no tries. Renders the mark for
  // the open project (before the session's threads draw).
  void Open();
  void Close();

  // ---- the link ----
  // A connection was made: the failures are counted afresh.
  void ConnectionOpened();
  // A reconnect: the new connection mirrors nothing until a poll is taken.
  void ConnectionRenewed();
  // A request failed on a broken or closed connection.
  void ConnectionFailed();
  // A request is on its way since sentAt (ms on the link's time-out clock,
  // platform::TimeoutTickCount), and its wait ended.
  void RequestWaiting(uint32_t sentAt);
  void RequestEnded();
  // Its own answer came.
  void RequestAnswered(uint32_t command, LinkRequest kind);
  // It went without its own answer (request: a number that grows with each
  // request sent). True when the link is now given up: the caller closes
  // the connection.
  bool RequestUnanswered(uint64_t request, uint32_t command, LinkRequest kind);
  // A poll's answer was taken whole (usable) or not; true as above.
  bool PollTaken(uint64_t request, uint32_t command, bool usable);

  // ---- the session's threads and timers ----
  // The link was seen lost: true when tries are to run (the phase is then
  // reconnecting); false when nReconnect is 0 (frozen).
  bool LinkLost();
  // Whether another try may run; *waitMs, when it may but not yet (the
  // pace between tries), how long until it may. Times of the tries are the
  // session's tick count (platform::TickCount).
  bool MayTry(uint32_t now, uint32_t* waitMs) const;
  // A try begins: the box counts it.
  void TryStarted();
  // A try ended after it began at started; when it succeeded, the panel's
  // project size and CRC it learnt.
  void TryEnded(bool succeeded, uint32_t started, uint32_t now, uint32_t delayMs, uint32_t size, uint32_t crc);
  // The tries ran out (the Reconnecting thread gave up); question 106 is
  // asked; Yes was answered and its one try runs; No was answered.
  void TriesRanOut();
  void Asking();
  void Retrying();
  void Declined();
  // Whether the panel of the last successful try holds the loaded project;
  // when it does the polls resume (not live until one is taken whole).
  bool ResumeWith(uint32_t projectSize, uint32_t projectCrc);
  // The reconnect settings changed: tries counted so far no longer count.
  void ForgetTries();
  // Time passes (the timers, ~10 times a second): a request that waits too
  // long changes the answer without any report.
  void Tick();

  // ---- what the pictures ask ----
  // Waits are measured on the link's time-out clock (platform::TimeoutTickCount).
  LinkPhase Phase() const;
  OverlayChoice Overlay() const;
  int Tries() const;
  // The Drawing thread renders a frame with this choice (the box is drawn
  // into frames; the mark is laid over them).
  OverlayChoice FrameOverlay();
  // Whether the pictures shown now need the mark laid over them: the mark is
  // the answer, or the box is and the frames do not carry it yet.
  bool MarkShows() const;
  // Lays the mark over a frame of the panel when MarkShows; false when not.
  bool LayOver(uint32_t* frame, int width, int height) const;
  // The mark's pixels, for a picture that scales it (the window). Only the
  // GUI thread's Open changes them, before any picture is drawn.
  const NotLiveMark& Mark() const { return mark_; }

 private:
  enum class Stage : uint8_t { kClosed, kConnected, kReconnecting, kAsking, kRetrying, kGaveUp, kFrozen };
  ReconnectRule Rule() const;
  bool NotLiveLocked() const;
  LinkPhase PhaseLocked() const;
  OverlayChoice OverlayLocked() const;
  bool MarkShowsLocked() const;
  // Counts a failure; true when it loses the link (the counts then start over).
  bool CountFailureLocked(uint32_t command);
  void ForgetFailuresLocked();
  // Runs change() under the lock and tells the listener when the answer
  // changed.
  void Report(const std::function<void()>& change);

  mutable std::mutex mutex_;
  std::function<ReconnectRule()> ruleSource_;
  std::function<void()> listener_;
  Stage stage_ = Stage::kClosed;
  // The last poll taken whole, and whether one went without a usable answer
  // since (or the connection was made anew or failed).
  uint64_t livePoll_ = 0;
  bool pollUnusable_ = false;
  // The newest request of those that may lose the link that went
  // unanswered, and the last one counted (a silent poll counts once).
  uint64_t lastUnanswered_ = 0;
  uint64_t lastCounted_ = 0;
  int failures_ = 0;
  std::unordered_map<uint32_t, int> failuresOf_;
  bool waiting_ = false;
  uint32_t waitingSince_ = 0;
  int tries_ = 0;
  uint32_t nextTryAt_ = 0;
  uint32_t triedSize_ = 0, triedCrc_ = 0;
  // The box the last rendered frame carries, and the answer last told.
  bool framesCarryBox_ = false;
  OverlayChoice told_;
  bool tracedLive_ = true;
  NotLiveMark mark_;
};

// The session's one link state.
extern LinkState g_SessionLink;

// The reconnect box's text: the first line, and the tries with a limit.
void ReconnectBoxText(const OverlayChoice& choice, char* text, size_t capacity);

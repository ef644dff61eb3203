// A read of the panel whose answer an element (or a window) shows, and the
// date of what it shows: the moment the request went to the panel. The read
// is asked for under the view lock, waits for the panel on the deferred
// requests' thread (DeferPanelRequest) and is taken at a later refresh,
// under the lock again. Whoever made the read lists it (ReadList), so its
// screen dates a frame by the reads of the elements it shows, and a new
// visit of the screen drops, in one place, both the answer on its way and
// the date of what the visit before showed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/reply_buffer.h"

class DatedRead;

// The reads one element or window made, in the order it made them.
class ReadList {
 public:
  void Add(DatedRead* read) { reads_.push_back(read); }
  const std::vector<DatedRead*>& Reads() const { return reads_; }
  // The oldest date of what its reads show (unknown when none dates it).
  PollMoment Date() const;
  // A new visit of the screen: every read drops its answer on the way and
  // its date.
  void StartVisit() const;

 private:
  std::vector<DatedRead*> reads_;
};

// A question the panel may leave unanswered without the link being in
// doubt (it never sets the link lost): until the panel answered it on this
// visit, it dates nothing (what shows is the project's own). Once an
// answer shows, the values it brought are as old as its asking, as any
// read's: a panel that stops answering then ages the picture.
enum class ReadKind { kDates, kOptional };

class DatedRead {
 public:
  DatedRead(ReadList& owner, ReadKind kind) : optional_(kind == ReadKind::kOptional) { owner.Add(this); }
  virtual ~DatedRead() = default;
  DatedRead(const DatedRead&) = delete;
  DatedRead& operator=(const DatedRead&) = delete;

  // The date of what the read's answers show; unknown for an optional read
  // the panel has not answered on this visit.
  PollMoment Date() const {
    if (held_) return {};
    return optional_ && !answerShows_ ? PollMoment{} : date_.Shown();
  }
  // The element shows what the operator holds still (a cursor): it dates
  // nothing meanwhile. Its date stays, and so does an answer on its way:
  // let go, what shows is as old as the asking of what it shows, however
  // long the hold.
  void Hold(bool held) { held_ = held; }
  // The answer on its way belongs to the visit before, and nothing shown
  // dates from a request any more.
  virtual void StartVisit() { Forget(); }
  // Nothing shown dates from a request (the element shows what the
  // operator holds still, or nothing needs asking).
  void Forget() {
    date_.Forget();
    answerShows_ = false;
  }
  // What is shown stands in for an answer the panel has not given (the
  // PC's own clock): too old to be live until the panel's answer shows.
  void ShowsNoAnswer() { date_.ShowsNoAnswer(); }
  // A read that stamps its own sending (one that asks the panel several
  // things in a row within its turn) or one queued by hand.
  void Asked(uint32_t sentAt) { date_.Asked(sentAt); }
  void Asked(const RequestMoment& moment) { date_.Asked(moment); }
  // What the answer taken last did, told in one step: `shows`, what is
  // shown now is that answer of the panel's (so it dates from the
  // request's sending, or from oldestShown when known: a picture drawn
  // from several requests is as old as the oldest of them); `changed`, it
  // changed what shows. Gives back `changed`.
  bool Took(bool shows, bool changed, const PollMoment& oldestShown = {}) {
    Answered(shows, oldestShown);
    return changed;
  }
  // The date half of Took, for a read whose picture tells its own changes.
  void Answered(bool shows, const PollMoment& oldestShown = {}) {
    date_.Answered(shows, oldestShown);
    answerShows_ = answerShows_ || shows;
  }

 private:
  const bool optional_;
  // An answer of the panel's shows (since the last Forget).
  bool answerShows_ = false;
  bool held_ = false;
  AnswerDate date_;
};

template <typename Answer>
class PanelRead : public DatedRead {
 public:
  struct Slot {
    platform::Mutex lock;
    bool done GUARDED_BY(lock) = false;
    Answer answer GUARDED_BY(lock){};
  };
  using Fill = std::function<void(Answer&)>;

  explicit PanelRead(ReadList& owner, ReadKind kind = ReadKind::kDates) : DatedRead(owner, kind) {}

  // Queues `fill`, which fills the answer away from the view lock; false,
  // and nothing queued, while the last one is still on its way.
  bool Ask(Fill fill) {
    if (slot_) return false;
    auto slot = std::make_shared<Slot>();
    Queued(DeferPanelRequest([slot, fill = std::move(fill)] { FillSlot(*slot, fill); }), slot);
    return true;
  }
  // The answer once it came, taken once; nothing while it is on its way.
  std::optional<Answer> Take() {
    if (!slot_) return std::nullopt;
    platform::UniqueLock hold(slot_->lock);
    if (!slot_->done) return std::nullopt;
    std::optional<Answer> answer = std::move(slot_->answer);
    hold.unlock();
    slot_.reset();
    return answer;
  }
  bool Asking() const { return slot_ != nullptr; }
  // When the read on its way, or the one taken last, went to the panel.
  const RequestMoment& SentAt() const { return moment_; }
  // The answer on its way is no longer wanted; what shows keeps its date.
  void Drop() { slot_.reset(); }
  void StartVisit() override {
    slot_.reset();
    DatedRead::StartVisit();
  }

 private:
  static void FillSlot(Slot& slot, const Fill& fill) {
    Answer answer{};
    fill(answer);
    platform::MutexLock hold(slot.lock);
    slot.answer = std::move(answer);
    slot.done = true;
  }
  void Queued(const RequestMoment& moment, std::shared_ptr<Slot> slot) {
    moment_ = moment;
    Asked(moment);
    slot_ = std::move(slot);
  }

  std::shared_ptr<Slot> slot_;
  RequestMoment moment_;
};

// What most reads bring: the driver call's result, the bytes it wrote and,
// for reads that answer one, a value.
struct PanelReadAnswer {
  int result = 0;
  std::vector<uint8_t> bytes;
  uint32_t value = 0;
  // The panel answered the read, with or without something to take
  // (PanelAnsweredLast on the thread that read).
  bool fromPanel = false;
};

// The payload a read hands out, copied: empty when none came.
inline std::vector<uint8_t> ReplyBytes(int (*read)(uint8_t** out)) {
  ReplyBuffer buffer;
  const int n = read(buffer.Out());
  if (n <= 0 || !buffer) return {};
  return std::vector<uint8_t>(buffer.get(), buffer.get() + n);
}

inline PollMoment ReadList::Date() const {
  PollMoment oldest;
  for (const DatedRead* read : reads_) oldest = OlderDate(oldest, read->Date());
  return oldest;
}

inline void ReadList::StartVisit() const {
  for (DatedRead* read : reads_) read->StartVisit();
}

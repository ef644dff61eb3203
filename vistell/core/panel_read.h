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
#include "vistell/core/link_state.h"
#include "vistell/core/reply_buffer.h"

class DatedRead;

// The reads one element or window made, in the order it made them.
class ReadList {
 public:
  void Add(DatedRead* read) { reads_.push_back(read); }
  const std::vector<DatedRead*>& Reads() const { return reads_; }
  // The oldest date of what its reads show (unknown when none dates it).
  PictureDate Date() const;
  // A new visit of the screen: every read drops its answer on the way and
  // its date.
  void StartVisit() const;

 private:
  std::vector<DatedRead*> reads_;
};

// Whether the panel must answer the read. An optional one the panel may
// leave unanswered without the link being in doubt (it never sets the link
// lost) dates nothing, before or after an answer: what it shows is the
// project's own, or the panel's last answer, and its silence never marks
// the picture (unless what shows stands in for an answer, ShowsNoAnswer).
enum class ReadAnswer { kNeeded, kOptional };

// The dates of a picture drawn in place strip by strip: each row is as old
// as the sending of the request whose strip drew it last, the picture as
// its oldest row drawn (unknown while none is).
class StripDates {
 public:
  // No row drawn, on a picture of `rows` rows.
  void Clear(uint32_t rows);
  // Rows first .. first + count - 1 were drawn from a request sent at
  // sentAt.
  void Drew(uint32_t first, uint32_t count, uint32_t sentAt);
  PictureDate Oldest() const;
  // Whether every row was drawn since Clear.
  bool AllDrawn() const;
  // A picture of some rows, every one of them drawn.
  bool Whole() const { return !rows_.empty() && AllDrawn(); }

 private:
  std::vector<PictureDate> rows_;
};

// The date of what an element (or a window, or the alarm table) shows from
// its own requests, a PictureDate so a picture is dated by the oldest thing
// it shows: the moment the request whose answer it shows was sent; before
// the panel answered on this visit, the moment the first request was
// queued, so an answer that keeps away ages the picture as one that came
// late does. A request the panel did not answer (a time-out, the link lost)
// dates nothing: what stays is as old as it was. One the panel answered
// with nothing dates what stays all the same: whether the panel still
// answers is the link's own rule to judge, and a panel without an optional
// question would otherwise stand marked for good. Kept and read under the
// view lock, as the element is.
class DatedRead {
 public:
  DatedRead(ReadList& owner, ReadAnswer answer) : optional_(answer == ReadAnswer::kOptional) { owner.Add(this); }
  virtual ~DatedRead() = default;
  DatedRead(const DatedRead&) = delete;
  DatedRead& operator=(const DatedRead&) = delete;

  // The date of what the read's answers show; unknown for an optional read.
  PictureDate Date() const;
  // The element shows what the operator holds still (a cursor): it dates
  // nothing meanwhile. Its date stays, and so does an answer on its way:
  // let go, what shows is as old as the asking of what it shows, however
  // long the hold.
  void Hold(bool held) { held_ = held; }
  // The answer on its way belongs to the visit before, and nothing shown
  // dates from a request any more.
  virtual void StartVisit() { Forget(); }
  // Nothing shown dates from a request (the element shows what the
  // operator holds still, or nothing needs asking): an answer asked before
  // dates nothing either. What stands in for the panel's stays as old as
  // it was.
  void Forget();
  // What is shown stands in for an answer the panel has not given (a table
  // waiting for its rows would say the panel has none): too old to be live
  // until the panel's answer shows. A read the panel may go without waits
  // for one answer only: whatever comes back, or a silence, ends the wait.
  void ShowsNoAnswer() { standIn_ = true; }
  // A request was queued (what DeferPanelRequest returned), or went at
  // sentAt (a read that stamps its own sending, one that asks the panel
  // several things in a row within its turn).
  void Asked(const RequestMoment& request);
  void Asked(uint32_t sentAt) { Asked(RequestMoment::SentAt(sentAt)); }
  // The answer taken last came back: `shows`, what is shown now is that
  // answer of the panel's, so it dates from the request's sending, or from
  // oldestShown when known, or else from its oldest row drawn (a picture
  // drawn from several requests is as old as the oldest of them).
  void Answered(bool shows, const PictureDate& oldestShown = {});
  // The same, where what shows is a picture kept apart from the read, with
  // the dates of its own rows (one of two it swaps).
  void Answered(bool shows, const StripDates& shownRows) { Answered(shows, shownRows.Oldest()); }

  // A read whose answers draw a picture in place some rows at a time (or
  // fill a ring some entries at a time) keeps the date of each row: no row
  // drawn, on a picture of `rows` rows.
  void ClearRows(uint32_t rows) { rows_.Clear(rows); }
  // Rows first .. first + count - 1 were drawn from a request sent at sentAt.
  void DrewRows(uint32_t first, uint32_t count, uint32_t sentAt) { rows_.Drew(first, count, sentAt); }
  bool AllRowsDrawn() const { return rows_.AllDrawn(); }
  bool WholeRowsDrawn() const { return rows_.Whole(); }

 private:
  const bool optional_;
  bool held_ = false;
  PictureDate shown_;
  bool standIn_ = false;
  bool asking_ = false;
  RequestMoment asked_;
  StripDates rows_;
};

// A read of the panel that waits for its answer on the deferred requests'
// thread (DeferPanelRequest): asked under the view lock, its answer taken
// at a later refresh under the lock again. It dates nothing itself; a
// PanelRead is one that dates what its answer shows.
// How a queued read takes the link: once a poll cycle among the screen's
// reads, or as a pass of many asks back to back (DeferPanelPass).
enum class QueuedAs { kRead, kPass };

template <typename Answer>
class QueuedRead {
 public:
  using Fill = std::function<void(Answer&)>;

  // Queues `fill`, which fills the answer away from the view lock, and
  // gives back when it went; nothing, and nothing queued, while the last
  // one is still on its way.
  std::optional<RequestMoment> Ask(Fill fill, QueuedAs as = QueuedAs::kRead) {
    if (slot_) return std::nullopt;
    auto slot = std::make_shared<Slot>();
    auto run = [slot, fill = std::move(fill)] { FillSlot(*slot, fill); };
    RequestMoment moment = as == QueuedAs::kPass ? DeferPanelPass(std::move(run)) : DeferPanelRequest(std::move(run));
    slot_ = std::move(slot);
    return moment;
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
  // The answer on its way is no longer wanted.
  void Drop() { slot_.reset(); }

 private:
  struct Slot {
    platform::Mutex lock;
    bool done GUARDED_BY(lock) = false;
    Answer answer GUARDED_BY(lock){};
  };
  static void FillSlot(Slot& slot, const Fill& fill) {
    Answer answer{};
    fill(answer);
    platform::MutexLock hold(slot.lock);
    slot.answer = std::move(answer);
    slot.done = true;
  }

  std::shared_ptr<Slot> slot_;
};

template <typename Answer>
class PanelRead : public DatedRead {
 public:
  using Fill = typename QueuedRead<Answer>::Fill;

  explicit PanelRead(ReadList& owner, ReadAnswer answer = ReadAnswer::kNeeded) : DatedRead(owner, answer) {}

  // Queues `fill`, which fills the answer away from the view lock; false,
  // and nothing queued, while the last one is still on its way.
  bool Ask(Fill fill, QueuedAs as = QueuedAs::kRead) {
    std::optional<RequestMoment> moment = queued_.Ask(std::move(fill), as);
    if (!moment) return false;
    moment_ = std::move(*moment);
    Asked(moment_);
    return true;
  }
  // The answer once it came, taken once; nothing while it is on its way.
  std::optional<Answer> Take() { return queued_.Take(); }
  bool Asking() const { return queued_.Asking(); }
  // When the read on its way, or the one taken last, went to the panel.
  const RequestMoment& SentAt() const { return moment_; }
  // The answer on its way is no longer wanted; what shows keeps its date.
  void Drop() { queued_.Drop(); }
  // Rows first .. first + count - 1 were drawn from the answer taken last.
  using DatedRead::DrewRows;
  void DrewRows(uint32_t first, uint32_t count) { DrewRows(first, count, moment_.At()); }
  void StartVisit() override {
    queued_.Drop();
    DatedRead::StartVisit();
  }

 private:
  QueuedRead<Answer> queued_;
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

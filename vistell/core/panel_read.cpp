/*
 * Keeps the age of shown content: Asked sets a provisional date, Answered replaces it, and Date
 * applies the exceptions.
 */
#include "vistell/core/panel_read.h"

#include <algorithm>

PictureDate ReadList::Date() const {
  PictureDate oldest;
  for (const DatedRead* read : reads_) oldest = OlderDate(oldest, read->Date());
  return oldest;
}

void ReadList::StartVisit() const {
  for (DatedRead* read : reads_) read->StartVisit();
}

PictureDate DatedRead::Date() const {
  if (held_) return {};
  if (standIn_) return TooOldToBeLive();
  return optional_ && !answerShows_ ? PictureDate{} : shown_;
}

void DatedRead::Forget() {
  shown_ = {};
  // With asking_ cleared, a later Answered cannot set a date.
  asking_ = false;
  answerShows_ = false;
}

void DatedRead::Asked(const RequestMoment& request) {
  // Only an undated read takes the asking moment; otherwise a repeat request would make old
  // content look fresh.
  if (!shown_.known) shown_ = {true, request.At()};
  asking_ = true;
  asked_ = request;
}

void DatedRead::Answered(bool shows, const PictureDate& oldestShown) {
  if (asking_ && shows) {
    const PictureDate oldest = oldestShown.known ? oldestShown : rows_.Oldest();
    shown_ = oldest.known ? oldest : PictureDate{true, asked_.At()};
    standIn_ = false;
  }
  if (asking_ && optional_) standIn_ = false;
  asking_ = false;
  // Stays set after a later silence, so an optional read keeps its earlier date.
  answerShows_ = answerShows_ || shows;
}

void StripDates::Clear(uint32_t rows) { rows_.assign(rows, PictureDate{}); }

void StripDates::Drew(uint32_t first, uint32_t count, uint32_t sentAt) {
  // Rows past the end are skipped: of 10 rows, Drew(8, 5, t) dates 8 and 9.
  for (uint32_t row = first; row < first + count && row < rows_.size(); ++row) rows_[row] = {true, sentAt};
}

bool StripDates::AllDrawn() const {
  // True for no rows too, hence Whole's extra test.
  return std::all_of(rows_.begin(), rows_.end(), [](const PictureDate& row) { return row.known; });
}

PictureDate StripDates::Oldest() const {
  PictureDate oldest;
  for (const PictureDate& row : rows_) oldest = OlderDate(oldest, row);
  return oldest;
}

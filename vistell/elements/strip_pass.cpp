/*
 * Runs one long read as a chain of strips and hands them over while the chain is still going. The
 * queued function and the StripPass share a Progress: the function appends strips under its lock,
 * Take swaps them out, and clearing its wanted flag ends the chain before the next strip. Dated
 * then passes each strip's sending time and outcome to the read.
 */
#include "vistell/elements/strip_pass.h"

#include <algorithm>
#include <utility>

#include "vistell/core/deferred_requests.h"
#include "vistell/gfx/gfx_port.h"

bool StripPass::Ask(uint32_t first, uint32_t height, uint32_t stripRows, Fetch fetch) {
  if (read_.Asking() || height == 0 || stripRows == 0 || first >= height) return false;
  auto progress = std::make_shared<Progress>();
  const bool asked = read_.Ask(
      [progress, first, height, stripRows, fetch = std::move(fetch)](bool&) {
        for (uint32_t row = first; row < height && progress->wanted.load(); row += stripRows) {
          // A touch goes at once, the poll and its reads once the poll is due.
          if (row != first) BetweenStrips();
          PassStrip strip;
          strip.row = row;
          // 10 rows in strips of 4 go as 4, 4 and 2.
          strip.rows = std::min(stripRows, height - row);
          strip.sentAt = DatedAsk([&strip, &fetch] {
            strip.fetchTick = GfxRequestTickCount();
            fetch(strip);
          });
          const bool goOn = strip.answered && strip.result > 0;
          {
            // Held for the append alone and not during the fetch, so Take does not wait for the
            // panel to answer.
            platform::MutexLock hold(progress->lock);
            progress->came.push_back(std::move(strip));
          }
          if (!goOn) break;
        }
        platform::MutexLock hold(progress->lock);
        progress->ended = true;
      },
      QueuedAs::kPass);
  if (!asked) return false;
  if (progress_) progress_->wanted = false;
  progress_ = std::move(progress);
  return true;
}

std::vector<PassStrip> StripPass::Take() {
  std::vector<PassStrip> came;
  if (!progress_) return came;
  bool ended = false;
  {
    platform::MutexLock hold(progress_->lock);
    came.swap(progress_->came);
    ended = progress_->ended;
  }
  // The pass ended: the next may be asked.
  if (ended) {
    read_.Drop();
    progress_.reset();
  }
  return came;
}

void StripPass::Dated(const PassStrip& strip) {
  read_.Asked(strip.sentAt);
  read_.Answered(strip.answered);
  if (!read_.WholeRowsDrawn()) read_.ShowsNoAnswer();
}

void StripPass::Dated(const PassStrip& strip, const StripDates& shows) {
  read_.Asked(strip.sentAt);
  read_.Answered(strip.answered, shows);
  if (!shows.Whole()) read_.ShowsNoAnswer();
}

void StripPass::StartVisit() {
  if (progress_) progress_->wanted = false;
  progress_.reset();
  read_.ShowsNoAnswer();
}

StripPass::~StripPass() {
  // The queued function holds its own reference to Progress, which can therefore outlive this
  // object; the flag tells it to fetch no further strip.
  if (progress_) progress_->wanted = false;
}

#include "vistell/elements/strip_pass.h"

#include <algorithm>
#include <utility>

#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/gfx/gfx_port.h"

bool StripPass::Ask(uint32_t first, uint32_t height, uint32_t stripRows, Fetch fetch) {
  if (read_.Asking() || height == 0 || stripRows == 0 || first >= height) return false;
  auto progress = std::make_shared<Progress>();
  const bool asked = read_.Ask([progress, first, height, stripRows, fetch = std::move(fetch)](bool& done) {
    for (uint32_t row = first; row < height && progress->wanted.load(); row += stripRows) {
      // A touch goes at once, the poll once it is due.
      if (row != first) LetADuePollGo();
      PassStrip strip;
      strip.row = row;
      strip.rows = std::min(stripRows, height - row);
      strip.sentAt = platform::TimeoutTickCount();
      strip.fetchTick = GfxRequestTickCount();
      fetch(strip);
      const bool goOn = strip.answered && strip.result > 0;
      {
        platform::MutexLock hold(progress->lock);
        progress->came.push_back(std::move(strip));
      }
      if (!goOn) break;
    }
    done = true;
  });
  if (!asked) return false;
  if (progress_) progress_->wanted = false;
  progress_ = std::move(progress);
  return true;
}

std::vector<PassStrip> StripPass::Take() {
  std::vector<PassStrip> came;
  if (!progress_) return came;
  {
    platform::MutexLock hold(progress_->lock);
    came.swap(progress_->came);
  }
  // The pass ended: every strip it brought was in `came` by then.
  if (read_.Take()) {
    // The lock lives in what it guards: let it go before the pass does.
    const std::shared_ptr<Progress> ended = std::move(progress_);
    platform::MutexLock hold(ended->lock);
    for (PassStrip& strip : ended->came) came.push_back(std::move(strip));
  }
  return came;
}

void StripPass::Dated(const PassStrip& strip) {
  read_.Asked(strip.sentAt);
  read_.Answered(strip.answered);
}

void StripPass::Dated(const PassStrip& strip, const StripDates& shows) {
  read_.Asked(strip.sentAt);
  read_.Answered(strip.answered, shows);
}

void StripPass::StartVisit() {
  if (progress_) progress_->wanted = false;
  progress_.reset();
}

StripPass::~StripPass() { StartVisit(); }

// A picture the panel renders strip by strip (the panel-rendered curve, the
// panel-drawn alarm tables of the B and CE series): the strips of a pass go
// to the panel one after the other in a single queued pass, each as soon as
// the one before came, never waiting for the next refresh or poll cycle;
// what the operator sent goes between two strips, and so do a poll that is
// due and its cycle's reads (BetweenStrips). The element takes the strips
// at its refreshes as they come, each dated by its own sending.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "vistell/core/link_state.h"
#include "vistell/core/panel_read.h"

// One strip of a pass as the panel answered it.
struct PassStrip {
  uint32_t row = 0;
  uint32_t rows = 0;
  // When it went to the panel: on the link's time-out clock (what it shows
  // is as old as that) and on the request tick clock (the pause after a
  // pass counts from the last fetch).
  uint32_t sentAt = 0;
  uint32_t fetchTick = 0;
  bool answered = false;  // by the panel, even with nothing
  int result = 0;
  std::vector<uint8_t> bytes;
};

class StripPass {
 public:
  // Fetches the strip of `rows` rows from `row`: sets answered, result and
  // bytes. Runs on the requests' thread.
  using Fetch = std::function<void(PassStrip& strip)>;
  // Its request is listed among the element's reads.
  explicit StripPass(ReadList& reads) : read_(reads) {}

  // Queues a pass over rows first .. height - 1 in strips of stripRows (the
  // last one what is left): it goes on strip after strip until one is not
  // answered with a picture (a result of 0 or less). False while a pass is
  // on its way.
  bool Ask(uint32_t first, uint32_t height, uint32_t stripRows, Fetch fetch);
  // The strips that came since the last call, in order; each is dated by
  // the element with Dated once it shows.
  std::vector<PassStrip> Take();
  // The rows of the picture the pass draws in place: none drawn, of `rows`.
  void ClearRows(uint32_t rows) { read_.ClearRows(rows); }
  // The strip taken was drawn: its rows are as old as its sending.
  void Drew(const PassStrip& strip) { read_.DrewRows(strip.row, strip.rows, strip.sentAt); }
  // A strip taken shows: the element is as old as the oldest row the pass
  // drew, and no younger than the strip's sending. While some row shows
  // nothing the panel drew, the picture stands for no answer: an empty
  // table or curve would say the panel has nothing there.
  void Dated(const PassStrip& strip);
  // The same, where what shows is a picture other than the one the pass
  // draws (the last whole pass of a table): as old as `shows`' oldest row.
  void Dated(const PassStrip& strip, const StripDates& shows);
  bool Asking() const { return read_.Asking(); }
  // A new visit: the strips of the pass on its way are not wanted, and it
  // asks no further ones (the read itself drops its answer with the visit).
  // Nothing of the panel's shows until its first strip is drawn.
  void StartVisit();
  ~StripPass();
  StripPass(const StripPass&) = delete;
  StripPass& operator=(const StripPass&) = delete;

 private:
  struct Progress {
    platform::Mutex lock;
    std::vector<PassStrip> came GUARDED_BY(lock);
    // Set after the last strip came, under the same lock: a take that sees
    // the end has every strip of the pass.
    bool ended GUARDED_BY(lock) = false;
    std::atomic<bool> wanted{true};
  };
  std::shared_ptr<Progress> progress_;
  // The pass on its way, and the element's dates; the strips come through
  // progress_.
  PanelRead<bool> read_;
};

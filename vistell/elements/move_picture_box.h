// A moving graphic the panel renders itself (CMovePart7Box): the element
// keeps a copy of its area and renews it from the panel's own rendering one
// row at a time, at most every 100 ms.
//
// A row can take the panel up to a minute to answer, so the element never
// waits for it while it refreshes: it queues the request (run by the
// Processing thread outside the view lock) and draws the answer into its
// copy at the refresh after it arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/gfx/gfx_context.h"

// The panel's answer for one row as a drawable picture: a picture record
// whose rows all lie inside the reply, or, from a CE-series panel, a BMP
// file converted to one. Nothing is written for an answer shorter than a
// picture's or a BMP's header (short), a record whose rows run past the answer
// (past the end), or a BMP of a size or kind no picture takes (refused).
platform::ReadResult DecodePanelPicture(const uint8_t* reply, size_t length, bool seriesCE, std::vector<uint8_t>* picture);

class CMovePart7Box : public CElement, public ScreenVisitStart {
 public:
  void Init() override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  void StartVisit() override;

  uint32_t GetRowIndex() const { return rowIndex_; }
  bool IsWaiting() const { return rowRead_.Asking(); }

  // What the request for a row leaves for the element.
  struct Band {
    bool answered = false;  // by the panel, even with nothing
    std::vector<uint8_t> reply;
    uint32_t arrived = 0;  // the tick the answer came at
  };

 private:
  void Apply(const Band& band);

  GfxContextHandle cache_;
  uint32_t rowIndex_ = 0;
  uint32_t lastPass_ = 0;
  // The row on its way, or the one taken last. It keeps the date of each
  // row of the copy: the copy holds rows of two passes, the older ones a
  // whole pass old.
  PanelRead<Band> rowRead_{Reads()};
};

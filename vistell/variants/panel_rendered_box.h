// Elements the panel draws itself (the alarm displays of the B and CE
// series, the history display of Type 9 SubType 4): each refresh fetches the
// panel's picture of the element's rectangle, or of a strip of three rows
// of it, into a surface the element keeps; painting only copies that
// surface. Every touch goes to the panel while the element holds the pen.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/elements/strip_pass.h"
#include "vistell/gfx/gfx_context.h"

// One pass over the element's rows at a time, its strips fetched one after
// the other; between passes a pause of 500 ms from the start of the pass's
// last fetch.
//
// A pass of strips takes seconds, and the panel's table may scroll
// meanwhile: strips of two passes side by side would show a row twice or
// not at all, or cut one across. So strips land in a surface of their own,
// and what is painted is the last pass that brought every one of its
// strips; only the first pass shows as it comes.
class PanelRenderedPicture {
 public:
  // Its requests are listed among the element's reads.
  PanelRenderedPicture(ReadList& reads, bool strips) : strips_(strips), read_(reads), pass_(reads) {}
  ~PanelRenderedPicture() = default;
  PanelRenderedPicture(const PanelRenderedPicture&) = delete;
  PanelRenderedPicture& operator=(const PanelRenderedPicture&) = delete;

  // A new pass from the first row, shown as it comes, with nothing of the
  // passes before: the element is made, or its screen is shown again (the
  // read drops the strip on its way with the new visit).
  void Start();
  // One step of the cycle for the element: takes the answer of the request
  // asked for before, or asks for the next strip. The request itself runs
  // after the view lock is let go.
  void Refresh(const CElement& element);
  void Paint(GfxContext* context) const;
  bool InPass() const { return fastPass_; }

 private:
  // What the request for a strip brings.
  struct Strip {
    bool answered = false;  // by the panel, even with nothing
    std::vector<uint8_t> reply;
  };
  // Draws a strip that arrived (rows row .. row + rows - 1, sent at sentAt)
  // and moves the row index past it.
  void TakeAnswer(const std::vector<uint8_t>& reply, uint32_t row, uint32_t rows, uint32_t sentAt, int32_t width,
                  int32_t height);
  // The strips of the pass that came since the last refresh.
  void TakeStrips(int32_t width, int32_t height);
  // The element's rectangle on the panel.
  static RECT PanelRect(const CElement& element, int32_t width, int32_t height);
  // A picture and the dates of its rows, which go wherever it goes: what is
  // painted is as old as the oldest strip it shows, not as young as the
  // last one fetched.
  struct DatedPicture {
    GfxContextHandle pixels;
    StripDates rows;
  };
  // What is painted and dates the element: the last whole pass, or the
  // first pass as it comes.
  const DatedPicture& Showing() const { return shown_.pixels ? shown_ : surface_; }
  bool strips_;
  // Where the answers are drawn, and (strips only) the last whole pass.
  DatedPicture surface_;
  DatedPicture shown_;
  // Every strip of the pass under way so far was drawn.
  bool passWhole_ = true;
  uint32_t rowIndex_ = 0;
  uint32_t lastFetch_ = 0;
  bool fastPass_ = true;
  // The row index and the step of the strip asked for last (the whole
  // picture lands at the top; the index still counts the pass).
  uint32_t askedRow_ = 0;
  uint32_t askedRows_ = 0;
  // The whole picture, asked one refresh at a time.
  PanelRead<Strip> read_;
  // The strips of a pass, asked in one go.
  StripPass pass_;
};

// Pen events for the panel while the element holds the capture.
int PanelRenderedPenDown(CElement& element, int x, int y);
int PanelRenderedPenMove(CElement& element, int x, int y);
int PanelRenderedPenUp(CElement& element, int x, int y);

// An element of class Base that the panel draws: Base keeps its settings,
// the panel's pictures replace its own refresh, drawing and touches. Its
// visit start is the one a table base also has (hence the shared base).
template <typename Base, bool kStrips>
class PanelRendered : public Base, public virtual ScreenVisitStart {
 public:
  void Init() override {
    Base::Init();
    picture_.Start();
  }
  void Refresh() override { picture_.Refresh(*this); }
  void StartVisit() override { picture_.Start(); }
  int PenDown(int x, int y) override { return PanelRenderedPenDown(*this, x, y); }
  int PenUp(int x, int y) override { return PanelRenderedPenUp(*this, x, y); }
  int PenMove(int x, int y) override { return PanelRenderedPenMove(*this, x, y); }
  void Paint(GfxContext* context) override { picture_.Paint(context); }
  const PanelRenderedPicture& Picture() const { return picture_; }

 private:
  PanelRenderedPicture picture_{this->Reads(), kStrips};
};

// The history display of Type 9 SubType 4: the whole rectangle at a time.
class CHistoryPart4Box : public PanelRendered<CElement, false> {};

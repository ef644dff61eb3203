// The curve elements. The trend curve (CCurvePart1Box) and the X-Y curve
// (CCurvePart2Box) draw points the panel has already scaled to pixels inside
// the element; they ask for them on every refresh pass (request 31) and keep
// the last record that arrived. The panel-rendered curve (CCurvePart3Box)
// shows the panel's own drawing of the element, fetched band by band into a
// cache (request 65).
//
// Every request goes out after the refresh pass, outside the view lock (a
// panel may take a minute to render a band): the element queues it and takes
// the answer at its next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "platform/read_result.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/elements/strip_pass.h"
#include "vistell/gfx/gfx_context.h"

// Whether the X positions of a curve record are shared by all curves (the
// trend) or every curve has its own (the X-Y curve).
enum class CurveLayout { kSharedX, kOwnX };

// The arrays of one curve-sample record: xs holds one array (shared X) or
// one per curve, ys one per curve, each of `count` entries.
struct CurveSamples {
  uint32_t count = 0;
  std::vector<std::vector<int32_t>> xs;
  std::vector<std::vector<int32_t>> ys;
};

// Reads a record: a byte the curves do not use, a 16-bit count, then the
// arrays of 32-bit signed positions; taken() is the count. Nothing is taken
// from a record shorter than its head (short) or than its count and the
// curve count require (past the end).
platform::ReadResult ParseCurveRecord(const uint8_t* record, size_t length, CurveLayout layout, uint8_t curves, CurveSamples* out);

// What a curve request brought: the result of the fetch and its bytes.
struct CurveAnswer {
  bool answered = false;  // by the panel, even with nothing
  int result = 0;
  std::vector<uint8_t> bytes;
};

// One queued request's answer, written by the thread that runs the request
// and taken by the element at its next refresh pass.

// What the trend and X-Y curves share: the curve count, the per-curve keys,
// the last record and its lock, and the request cycle.
class CCurveBox : public CElement, public ScreenVisitStart {
 public:
  // It marks itself dirty when a record it takes changes its curves.
  DataChanges DataChangeKind() const override { return DataChanges::kMarksItself; }
  void Init() override;
  void Refresh() override;
  void StartVisit() override;

  uint8_t GetFieldCount() const { return fieldCount_; }
  uint8_t GetCurveWidth(size_t i) const { return i < widths_.size() ? widths_[i] : 0; }
  uint32_t GetCurveColour(size_t i) const { return i < colours_.size() ? colours_[i] : 0; }
  uint8_t GetProjection(size_t i) const { return i < projections_.size() ? projections_[i] : 0; }
  // For tests, which read between refreshes.
  uint32_t GetSampleCount() const EXCLUDES(dataLock_) {
    platform::MutexLock hold(dataLock_);
    return samples_.count;
  }
  bool IsDataValid() const EXCLUDES(dataLock_) {
    platform::MutexLock hold(dataLock_);
    return dataValid_ != 0;
  }
  uint32_t GetGridColour() const { return gridColour_; }

 protected:
  // The per-curve keys shared by both classes; 1 when the key was one of them.
  int ParseCurveKey(ProjectCursor& cursor, const char* key, const char* value);
  // Background and frame by Style; returns the box the grid goes in.
  RECT PaintBackground(GfxContext* context, bool shrinkAllSides) const;
  // Every curve by its projection kind (the record lock held by the caller).
  void PaintCurves(GfxContext* context, bool connect) const REQUIRES(dataLock_);
  virtual CurveLayout Layout() const = 0;

  uint8_t fieldCount_ = 0;
  uint8_t keyCounter_ = 0;
  uint32_t gridColour_ = 0;
  std::vector<uint8_t> widths_;
  std::vector<uint32_t> colours_;
  std::vector<uint8_t> projections_;
  CurveSamples samples_ GUARDED_BY(dataLock_);
  uint8_t dataValid_ GUARDED_BY(dataLock_) = 0;
  // Guards the record between the refresh that replaces it and the paint
  // that draws it.
  mutable platform::Mutex dataLock_;
  // The record, asked for on every refresh pass.
  PanelRead<CurveAnswer> recordRead_{Reads()};
};

class CCurvePart1Box : public CCurveBox {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
  uint8_t GetGridLines() const { return gridLines_; }

 protected:
  CurveLayout Layout() const override { return CurveLayout::kSharedX; }

 private:
  uint8_t gridLines_ = 0;
};

class CCurvePart2Box : public CCurveBox {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;

 protected:
  CurveLayout Layout() const override { return CurveLayout::kOwnX; }

 private:
  uint8_t horizontalLines_ = 0;
  uint8_t verticalLines_ = 0;
  uint32_t connect_ = 0;
};

// Rows the panel-rendered curve asks for in one request. A band of this
// height from a 1024-pixel-wide element is 64 KiB of pixels: small enough
// for the panel to answer quickly, while a 200-row element is complete after
// seven bands, fetched back to back (seven round trips, and a poll between
// two of them once it is due), and then waits 3 s, instead of fetching on
// every refresh pass.
inline constexpr uint32_t kCurveStripRows = 32;

class CCurvePart3Box : public CElement, public ScreenVisitStart {
 public:
  // It marks itself dirty when it draws a band the panel sent.
  DataChanges DataChangeKind() const override { return DataChanges::kMarksItself; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  // A new picture from the first band, over the empty grid.
  void StartVisit() override;
  // The empty background: frame by Style, background and grid lines.
  void PaintGrid(GfxContext* context) const;

  uint32_t GetRowIndex() const { return rowIndex_; }
  bool HasMoreStrips() const { return moreStrips_ != 0; }
  bool IsWaiting() const { return pass_.Asking(); }

 private:
  // Draws a band as it came; false when it ends the pass here.
  bool Apply(const PassStrip& band);

  // Each band shows as it comes, over the band of the pass before: the
  // pass dates it by its oldest row.
  GfxContextHandle cache_;
  uint32_t rowIndex_ = 0;
  uint32_t lastFetch_ = 0;
  uint32_t moreStrips_ = 1;
  uint8_t horizontalLines_ = 0;
  uint8_t verticalLines_ = 0;
  uint32_t gridColour_ = 0;
  // The bands of the pass on its way.
  StripPass pass_{Reads()};
};

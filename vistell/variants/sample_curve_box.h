// The sample curve (Type 8, SubType 4): curves or bar charts over X
// positions the panel gives in pixels inside the element. Each refresh asks
// for the whole sample record; the last one is drawn with a grid and, while
// the pen is down on it, a dashed cursor line at the nearest sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mutex.h"
#include "platform/read_result.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"

class CCurvePart4Box : public CElement, public ScreenVisitStart {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void StartVisit() override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  void Paint(GfxContext* context) override;

  // Takes one sample record: marks the element dirty only when something
  // changed. Nothing changes for a record shorter than its head (short) or
  // than its sample and curve counts require (past the end).
  platform::ReadResult ApplyRecord(const uint8_t* record, size_t length);
  // The index of the sample the cursor names in the drawing box from left to
  // right, or -1.
  int32_t CursorSample(int32_t px, int32_t right) const EXCLUDES(sampleLock_);
  // The first and last x of bar k of n in a box from left to right.
  static void BarSpan(int32_t left, int32_t right, uint32_t n, uint32_t k, int32_t* x1, int32_t* x2);

  // For tests, which read between refreshes: copies taken under the lock.
  uint32_t SampleCount() const EXCLUDES(sampleLock_) {
    platform::MutexLock hold(sampleLock_);
    return count_;
  }
  std::vector<int32_t> X() const EXCLUDES(sampleLock_) {
    platform::MutexLock hold(sampleLock_);
    return x_;
  }
  std::vector<int32_t> Y(size_t curve) const EXCLUDES(sampleLock_) {
    platform::MutexLock hold(sampleLock_);
    return y_.at(curve);
  }

 private:
  // What the request for the record brings.
  struct RecordAnswer {
    bool answered = false;  // by the panel, even with nothing
    std::vector<uint8_t> record;
  };
  int32_t NearestSample(int32_t px, int32_t right) const REQUIRES(sampleLock_);
  void MoveCursor(int x, int y);
  void SendPen(uint32_t event, int x, int y);

  uint8_t fields_ = 0;
  uint8_t settingsIndex_ = 0;
  uint8_t curveType_ = 0;
  uint32_t gridColour_ = 0;
  uint8_t gridLines_ = 0;
  uint8_t columnGrid_ = 0;
  std::vector<uint8_t> widths_;
  uint32_t count_ GUARDED_BY(sampleLock_) = 0;
  std::vector<uint32_t> colours_;
  std::vector<int32_t> x_ GUARDED_BY(sampleLock_);
  std::vector<std::vector<int32_t>> y_ GUARDED_BY(sampleLock_);
  uint8_t valid_ GUARDED_BY(sampleLock_) = 0;
  // Guards the samples between the refresh taking a record and the paint.
  mutable platform::Mutex sampleLock_;
  uint32_t cursorActive_ = 0;
  int32_t cursorX_ = 0;
  int32_t cursorY_ = 0;
  // The record, asked for on every refresh.
  PanelRead<RecordAnswer> recordRead_{Reads()};
};

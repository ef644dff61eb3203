// The history trend graph (CHistoryPart1Box): the samples of one of the
// panel's history buffers as up to nField curves, each from one word position
// of every sample and scaled between its limits, under a header band with the
// time of the newest sample, with optional limit lines, a date/time bar, a
// docked value scale and a scroll bar that pages back through the buffer.
// While the pen is held on the plot a cursor line shows the time and values
// under it and the data stand still.
//
// The samples (request 33), the curve switches (72) and the limits (73) are
// asked for after the refresh pass, outside the view lock (request 33 may
// wait a minute), and taken at the next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/elements/graph_scale.h"
#include "vistell/gfx/scroll_bar.h"

class CHistoryPart1Box : public CElement, public ScreenVisitStart {
 public:
  ~CHistoryPart1Box() override;
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  void Paint(GfxContext* context) override;
  virtual void PaintScrollBar(GfxContext* context, int x, int y);
  void StartVisit() override;

  // Samples shown and their X positions in the plot.
  uint32_t GetSampleCount() const { return sampleCount_; }
  const std::vector<int32_t>& GetXPositions() const { return xs_; }
  const RECT& GetPlot() const { return plot_; }
  bool InCursorMode() const { return cursorMode_ != 0; }
  uint8_t GetCurveEnable(size_t i) const { return i < enables_.size() ? enables_[i] : 0; }
  const GfxScrollBar& GetScrollBar() const { return bar_; }
  uint32_t GetLowLimit() const { return lowRaw_; }
  uint32_t GetHighLimit() const { return highRaw_; }
  // The Y position of curve i at sample j (element coordinates).
  int32_t CurveY(size_t i, uint32_t j) const;
  // The text curve i shows for sample j at the cursor.
  std::string CursorValueText(size_t i, uint32_t j) const;
  // The sample indices the date/time bar labels for that many points.
  std::vector<uint32_t> DateTimeLabelSamples(uint32_t points) const;
  // Takes a request-33 reply; nothing is taken when it is shorter than its
  // head (short) or than the records it announces (past the end), or holds
  // more records than the element shows (refused). The first taken on a
  // visit of the screen is the first the visit shows.
  platform::ReadResult TakeSamples(const uint8_t* reply, size_t length);
  // The cursor's sample for a pen x relative to the plot.
  uint32_t CursorIndexAt(int32_t penX) const;

 private:
  struct Curve {
    uint8_t enable = 1;
    uint8_t position = 0;
    uint8_t width = 1;
    uint32_t colour = 0;
    uint32_t rawMaximum = 0;
    uint32_t rawMinimum = 0;
    uint8_t format = 0;
    uint8_t intNum = 0;
    uint8_t dotNum = 0;
    uint8_t memLen = 0;
  };
  // One of the three answers a refresh pass asks for.
  struct Answer {
    bool answered = false;  // by the panel, even with nothing
    int result = 0;
    std::vector<uint8_t> bytes;
  };
  // The curves' switches and limits: asked together, apart from the samples.
  struct Switches {
    Answer enables;
    Answer limits;
  };

  void LayOut(int32_t buffer);
  void MakeCurves(uint8_t count);
  // The buffer this element reads, or null when the project has none.
  const struct HistoryBuffer* Buffer() const;
  uint16_t WordsPerSample() const;
  uint32_t BufferSamples() const;
  bool SpreadToWidth() const;
  uint32_t RawSample(const Curve& curve, uint32_t j) const;
  void TakeSwitches(const Switches& switches);
  void PaintGraph(GfxContext* context);
  void PaintDateTimeBar(GfxContext* context, uint32_t points);
  void PaintLimit(GfxContext* context, const RECT& band, uint32_t raw, uint32_t colour) const;
  int Pen(int x, int y, uint16_t event);
  int TextFont() const;
  uint32_t DateTimeMode() const;

  uint8_t globalLimits_ = 0;
  uint32_t gridColour_ = 0;
  uint8_t gridLines_ = 0;
  int32_t bufferIndex_ = -1;
  uint8_t memFormat_ = 0;
  uint32_t curveMaxRaw_ = 0;
  uint32_t curveMinRaw_ = 0;
  std::vector<Curve> curves_;
  std::vector<uint8_t> enables_;
  // The project's curve switches and limits, before the panel's answers.
  std::vector<uint8_t> keyEnables_;
  uint32_t keyHighRaw_ = 100;
  uint32_t keyLowRaw_ = 0;
  // Set when its screen is shown anew until the visit's first samples come:
  // the buffer's head counter, shared with other elements, still counts the
  // records of the visit before.
  bool awaitsSamples_ = false;
  std::vector<int32_t> xs_;
  uint8_t showTime_ = 0;
  uint8_t showDate_ = 0;
  uint8_t timeFormat_ = 0;
  uint8_t dateFormat_ = 0;
  GfxScrollBar bar_{};
  uint8_t cursorMode_ = 0;
  uint32_t cursorIndex_ = 0;
  std::vector<uint16_t> words_;
  std::vector<uint8_t> stamps_;
  uint8_t showDTBar_ = 0;
  uint8_t scaleDock_ = 0;
  RECT plot_{};
  // The docked scale, laid out beside the plot; none without ScaleDock.
  std::unique_ptr<CGraphPart7Box> scale_;
  uint32_t scaleStyle_ = 0;
  uint32_t scaleColour_ = 0;
  uint32_t scaleFont_ = 0;
  uint32_t scaleFontColour_ = 0;
  double curveMin_ = 0.0;
  double curveMax_ = 0.0;
  uint16_t scaleWidth_ = 0;
  uint8_t mainScale_ = 0;
  uint8_t subScale_ = 0;
  uint8_t capDTBar_ = 0;
  uint8_t highMode_ = 0;
  uint8_t lowMode_ = 0;
  uint32_t highRaw_ = 100;
  uint32_t lowRaw_ = 0;
  uint32_t highColour_ = 0;
  uint32_t lowColour_ = 0;
  uint8_t intNum_ = 0;
  uint8_t dotNum_ = 0;
  uint8_t memLen_ = 0;
  uint32_t sampleCount_ = 0;
  uint32_t penDown_ = 0;

 protected:
  // The samples, asked at every refresh: the date of what the trend shows.
  PanelRead<Answer> samplesRead_{Reads()};
  // The curve switches and limits. A panel may leave these questions
  // unanswered with its link in no doubt: until it answers them on a visit
  // the project's own switches and limits show, as old as nothing the panel
  // said; once it has, they are its values and date the picture too.
  PanelRead<Switches> switchesRead_{Reads(), ReadAnswer::kOptional};
};

/*
 * Plots recorded panel samples as one polyline per enabled curve, with a header for stamps and
 * cursor values, an optional docked scale, a date and time strip, limit lines and a scroll bar.
 * Project keys build the state: ReadBuffer fixes the plot rectangle and window size, and nField
 * sizes the curve, position, word and stamp arrays from them, so ReadBuffer has to come first.
 * Refresh takes finished answers into those arrays, then asks for the records at the scroll
 * position. Paint reads the arrays and the record total in the shared HistoryBuffers entry, and
 * lays out the bar whose position feeds the next request. A pen outside the bar sets cursorMode_,
 * which pauses Refresh until the pen lifts or a new visit starts.
 */
#include "vistell/elements/history_trend_box.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/byte_io.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/history_service.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/panel_stamp.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/series.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/value_text.h"

namespace {

// Rows at the top of the plot kept for the stamp and cursor values. Curves scale over the rest, so
// a plot of 200 rows leaves them 180.
constexpr int kHeaderRows = 20;
// Pixels between neighbouring samples when the buffer is too long to be spread over the plot.
constexpr int kSampleSpacing = 5;
constexpr int kBarRows = 20;
// Values as they arrive from MemFmt and LocalMemFmt. A number without a name here, such as 5,
// falls to the default branches: offset 0 in ScaledOffset, plain signed text in CursorValueText.
constexpr uint8_t kFormatBcd = 1, kFormatDecimal = 2, kFormatUnsigned = 3, kFormatHex = 4, kFormatFloat = 6,
                  kFormatSignedBcd = 7;
// Marks a sample that spans two words. A float is read as two words whatever its memLen says.
constexpr uint8_t kMemLenDouble = 3;
constexpr size_t kValueText = 48;
// The docked scale: the scale element (Type 10, SubType 7), labels shown.
constexpr uint32_t kDockedScaleCode = 0x7000A;
constexpr uint8_t kScaleLabelsOn = 0x08;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }
// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0f, not
// 1065353216.0f.
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

bool StartsWith(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

// The curve number at the end of a per-curve key, 0 when there is none.
long CurveNumber(const char* key, const char* prefix) {
  if (!StartsWith(key, prefix)) return -1;
  const char* digits = key + std::strlen(prefix);
  // A bare prefix gives -1. Without this test strtol would give 0 for the empty text, and the key
  // would pass as a curve key.
  if (*digits == '\0') return -1;
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  // The whole tail has to be a number: "MemPos12" gives 12, "MemPos1a" gives -1.
  return *end == '\0' ? n : -1;
}

// A value's offset between min and max, scaled to h rows and truncated, in the
// format's arithmetic; 0 for formats without one.
int32_t ScaledOffset(uint8_t format, uint32_t value, uint32_t minimum, uint32_t maximum, int32_t h) {
  // With h 180 and limits 0 and 100, a value of 25 gives 45. Values outside the limits are held at
  // the nearer one.
  if (h <= 0) return 0;
  double part = 0;
  if (format == kFormatBcd || format == kFormatUnsigned || format == kFormatHex) {
    if (maximum == minimum) return 0;
    // std::clamp needs ordered bounds, but the project may give a maximum below the minimum, so
    // they are sorted first.
    const uint32_t v = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
    // Widened before subtracting, because unsigned 32-bit arithmetic would wrap when the value
    // lies below the minimum. Reversed limits work since both differences turn negative: minimum
    // 100, maximum 0, value 25 and h 180 give -75 * 180 / -100, which is 135.
    part = static_cast<double>(int64_t{v} - minimum) * h / (static_cast<double>(maximum) - minimum);
  } else if (format == kFormatDecimal || format == kFormatSignedBcd) {
    // The same 32 bits read as signed, so 0xFFFFFFF6 counts as -10 here.
    const auto lo = static_cast<int32_t>(minimum), hi = static_cast<int32_t>(maximum);
    if (lo == hi) return 0;
    const int32_t v = std::clamp(static_cast<int32_t>(value), std::min(lo, hi), std::max(lo, hi));
    part = static_cast<double>(int64_t{v} - lo) * h / (static_cast<double>(hi) - lo);
  } else if (format == kFormatFloat) {
    const float lo = AsFloat(minimum), hi = AsFloat(maximum), v = AsFloat(value);
    if (!(hi != lo) || std::isnan(v)) return 0;
    const float held = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    part = (static_cast<double>(held) - lo) * h / (static_cast<double>(hi) - lo);
  } else {
    return 0;
  }
  // Written as a negated comparison so that NaN, which NaN or infinite float limits can produce,
  // also ends as 0. Casting NaN to an integer would be undefined.
  if (!(part >= -h) || part > h) return 0;
  return static_cast<int32_t>(part);
}

}  // namespace

CHistoryPart1Box::~CHistoryPart1Box() = default;

void CHistoryPart1Box::Init() {
  CElement::Init();
  // With no curves, Paint leaves out the whole graph until nField makes some.
  curves_.clear();
  enables_.clear();
  keyEnables_.clear();
  awaitsSamples_ = false;
  xs_.clear();
  words_.clear();
  stamps_.clear();
  bar_ = GfxScrollBar{};
  bar_.barFlags = kGfxScrollHorizontal;
  cursorMode_ = 0;
  showDTBar_ = 0;
  scaleDock_ = 0;
  scaleStyle_ = scaleColour_ = scaleFont_ = scaleFontColour_ = 0;
  curveMin_ = curveMax_ = 0.0;
  scaleWidth_ = 0;
  mainScale_ = subScale_ = capDTBar_ = 0;
  plot_ = RECT{};
  scale_.reset();
  lowMode_ = highMode_ = 0;
  // The key copies hold the project's limits, so that StartVisit can put them back after the panel
  // has replaced the working ones.
  highRaw_ = keyHighRaw_ = 100;
  lowRaw_ = keyLowRaw_ = 0;
  memFormat_ = 0;
  intNum_ = dotNum_ = memLen_ = 0;
}

// Null when no buffer is selected or the index lies past the configured buffers, so callers have
// to test it. ReadBuffer counts from 1, which makes 0 the index -1 and thus no buffer.
const HistoryBuffer* CHistoryPart1Box::Buffer() const {
  if (bufferIndex_ < 0 || static_cast<size_t>(bufferIndex_) >= HistoryBuffers.buffers.size()) return nullptr;
  return &HistoryBuffers.buffers[static_cast<size_t>(bufferIndex_)];
}

uint16_t CHistoryPart1Box::WordsPerSample() const {
  const HistoryBuffer* b = Buffer();
  return b ? b->sample.count : 0;
}

uint32_t CHistoryPart1Box::BufferSamples() const {
  const HistoryBuffer* b = Buffer();
  return b ? b->ringLength : 0;
}

// True when the whole buffer fits at the fixed spacing. A plot 501 pixels wide takes 100 samples
// (500 pixels); 101 would need 505, so that buffer is shown through a scrolling window.
// MakeCurves, CursorIndexAt and the cursor line all branch on this, so they agree on where a
// sample stands.
bool CHistoryPart1Box::SpreadToWidth() const {
  const int64_t w = plot_.right - plot_.left + 1;
  return int64_t{BufferSamples()} * kSampleSpacing <= w;
}

// Runs while ReadBuffer is parsed and uses the date, time, bar and scale dock settings as they
// stand then. Those keys have to precede ReadBuffer, as later values don't move the plot.
void CHistoryPart1Box::LayOut(int32_t buffer) {
  RECT turned{};
  const float cx = (rect_.left + rect_.right) / 2.0f, cy = (rect_.top + rect_.bottom) / 2.0f;
  // Turns the element's rectangle back by its angle, so that plot_ is laid out in unrotated
  // coordinates starting at 0,0. Pen turns its point the same way.
  GfxRotateRect(&rect_, &turned, cx, cy, -static_cast<int>(angle_));
  plot_ = RECT{0, 0, turned.right - turned.left, turned.bottom - turned.top};
  plot_.bottom -= kBarRows;
  // The strip needs 30 rows for time above date and 20 for a single line. PaintDateTimeBar uses
  // the same two heights, so change them together.
  if (showDTBar_) plot_.bottom -= showTime_ && showDate_ ? 30 : 20;
  scale_.reset();
  if (scaleDock_ != 0) {
    scale_ = std::make_unique<CGraphPart7Box>();
    scale_->SetTypeCode(kDockedScaleCode);
    scale_->Init();
    scale_->AddState(0);
    // Dock 2 takes the scale's width off the right, any other nonzero value off the left. With
    // plot_.right 300 and a width of 40, the plot ends at 260 and the scale covers 262 to 300.
    if (scaleDock_ == 2) {
      const int32_t right = plot_.right;
      plot_.right -= scaleWidth_;
      // The 20 rows skip the header, so the scale stands level with the band the curves are drawn
      // in.
      scale_->Place(RECT{plot_.right + 2, plot_.top + 20, right, plot_.bottom});
      scale_->SetStyleWord(0);
    } else {
      const int32_t left = plot_.left;
      plot_.left += scaleWidth_;
      scale_->Place(RECT{left, plot_.top + 20, plot_.left - 2, plot_.bottom});
      scale_->SetStyleWord(2);
    }
    scale_->SetScaleStyle(kScaleLabelsOn);
  }
  // Has to be set, like plot_, before SpreadToWidth and BufferSamples are used below, since both
  // depend on it.
  bufferIndex_ = buffer - 1;
  bar_.hPosition = 0;
  // The thumb starts 20 pixels in and ends 20 before the far end, which fills the track while no
  // record total is known.
  bar_.hThumbX = 20;
  const int32_t w = plot_.right - plot_.left + 1;
  bar_.hThumbLength = std::max(0, w - 40);
  // The extra one counts both ends: 301 pixels at a spacing of 5 hold 61 samples, at 0, 5 and so
  // on up to 300.
  sampleCount_ = SpreadToWidth() ? BufferSamples() : static_cast<uint32_t>(std::max(0, w) / kSampleSpacing + 1);
  bar_.hPage = static_cast<uint16_t>(sampleCount_);
}

// Builds the curves and the arrays sized by sampleCount_, so LayOut has to have run. A curve
// copies the element's format, digits and length here; changing those keys afterwards doesn't
// reach it, and a second nField discards what the per-curve keys had set.
void CHistoryPart1Box::MakeCurves(uint8_t count) {
  curves_.assign(count, Curve{});
  enables_.assign(count, 1);
  keyEnables_ = enables_;
  for (Curve& c : curves_) {
    if (globalLimits_) c.rawMaximum = curveMaxRaw_, c.rawMinimum = curveMinRaw_;
    c.intNum = intNum_, c.dotNum = dotNum_, c.memLen = memLen_, c.format = memFormat_;
  }
  xs_.assign(sampleCount_, 0);
  const int64_t w = plot_.right - plot_.left + 1;
  for (uint32_t i = 0; i < sampleCount_; ++i) {
    if (SpreadToWidth()) {
      // A single sample has no span to divide; the divisor 1 puts it at 0 and avoids dividing by
      // zero.
      const int64_t divisor = sampleCount_ > 1 ? sampleCount_ - 1 : 1;
      // Spreads the samples from 0 to w: four samples over 300 pixels stand at 0, 100, 200 and
      // 300.
      xs_[i] = static_cast<int32_t>(w * i / divisor);
    } else {
      xs_[i] = static_cast<int32_t>(kSampleSpacing * i);
    }
  }
  // Samples lie one after another, each with all its words, so sample j starts at j *
  // WordsPerSample().
  words_.assign(static_cast<size_t>(sampleCount_) * WordsPerSample(), 0);
  // Without a time or date to show, stamps_ stays empty, and the painting code tests for that
  // before reading a stamp.
  if (showTime_ || showDate_) stamps_.assign(static_cast<size_t>(sampleCount_) * kHistoryStampBytes, 0);
}

// Tries the shared key table first, then the numbered keys of single curves, then the base class.
// Returning 1 means the key was taken. Several values are converted with a format read earlier, so
// the order of keys matters.
int CHistoryPart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  const int32_t v = ProjectNumber(value);
  const auto byte = static_cast<uint8_t>(v);
  const auto word = static_cast<uint32_t>(v);
  // Keys of one curve: ignored for a curve outside the ones made by nField.
  auto curve = [this, key](const char* prefix) -> Curve* {
    // Keys count curves from 1: "CurveColor1" reaches curves_[0], and with three curves a 4 gives
    // null.
    const long n = CurveNumber(key, prefix);
    return n >= 1 && static_cast<size_t>(n) <= curves_.size() ? &curves_[static_cast<size_t>(n - 1)] : nullptr;
  };
  auto isCurveKey = [key](const char* prefix) { return CurveNumber(key, prefix) >= 0; };
  static constexpr ElementKeys<CHistoryPart1Box>::Take take0 = [](CHistoryPart1Box& self, const KeyArgs& a) {
    // The two keys first differ at index 6, "CurveMin" having 'i' there and "CurveMax" 'a'.
    const bool isMax = a.key[6] == 'a';
    // Parsed in memFormat_, so MemFmt has to come before the limits.
    GfxTextToValue(self.memFormat_, a.value, isMax ? &self.curveMaxRaw_ : &self.curveMinRaw_);
    double d =
        self.memFormat_ == kFormatHex ? static_cast<double>(std::strtoul(a.value, nullptr, 16)) : std::atof(a.value);
    // The docked scale wants the number as displayed, while the raw limit has no decimal point:
    // 1250 with two decimals becomes 12.5. A float already carries its point.
    if (self.memFormat_ != kFormatFloat) d /= std::pow(10.0, self.dotNum_);
    (isMax ? self.curveMax_ : self.curveMin_) = d;
  };
  using Box = CHistoryPart1Box;
  using Keys = ElementKeys<Box>;
  // Built once and shared by all elements of this class, which is why the handlers get the element
  // as self instead of capturing this.
  static const Keys keys{
      {"GridNumber", [](Box& self, const KeyArgs& a) { self.gridLines_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
      {"GridColor", Keys::Store<&Box::gridColour_>},
      {element_keys::kShowTime, [](Box& self, const KeyArgs& a) { self.showTime_ = a.Flag(); }},
      {element_keys::kShowDate, [](Box& self, const KeyArgs& a) { self.showDate_ = a.Flag(); }},
      {element_keys::kTimeFmt, Keys::Store<&Box::timeFormat_>},
      {element_keys::kDateFmt, Keys::Store<&Box::dateFormat_>},
      {"ReadBuffer", [](Box& self, const KeyArgs& a) { self.LayOut(a.Number()); }},
      {"MemLen", Keys::Store<&Box::memLen_>},
      {"MemFmt", Keys::Store<&Box::memFormat_>},
      {"IntNum", Keys::Store<&Box::intNum_>},
      {"DotNum", Keys::Store<&Box::dotNum_>},
      {"GlobeMinMax",
       [](Box& self, const KeyArgs& a) {
         self.globalLimits_ = a.Flag();
         // Sets the length whatever the flag says; a MemLen key that follows replaces it.
         self.memLen_ = 2;
       }},
      {"CurveMin", take0},
      {"CurveMax", take0},
      {"nField",
       [](Box& self, const KeyArgs& a) {
         const auto byte = static_cast<uint8_t>(a.Number());
         // A count of 0 leaves the curves made so far untouched.
         if (byte != 0) self.MakeCurves(byte);
       }},
      {"CapDTBar", Keys::Store<&Box::capDTBar_>},
      {"ShowDTBar",
       [](Box& self, const KeyArgs& a) {
         self.showDTBar_ = static_cast<uint8_t>(a.Number());
         // Two labels, one at each end, unless a later CapDTBar key gives another number. A
         // CapDTBar read earlier is overwritten.
         if (self.showDTBar_) self.capDTBar_ = 2;
       }},
      {"ScaleDock", Keys::Store<&Box::scaleDock_>},
      {"ScaleWidth", Keys::Store<&Box::scaleWidth_>},
      {"ScaleStyle", Keys::Store<&Box::scaleStyle_>},
      {"ScaleFontSize", Keys::Store<&Box::scaleFont_>},
      {"ScaleFontColor", Keys::Store<&Box::scaleFontColour_>},
      {"ScaleColor", Keys::Store<&Box::scaleColour_>},
      {"MainScale", Keys::Store<&Box::mainScale_>},
      {"SubScale", Keys::Store<&Box::subScale_>},
      {"CurveLowValue",
       [](Box& self, const KeyArgs& a) {
         // Mode 2 draws the line at the project's value. Mode 1, set by the CurveLowVar key, lets
         // TakeSwitches replace that value with the panel's, and mode 0 draws no line.
         // CurveHighValue and CurveHighVar work alike.
         self.lowMode_ = 2;
         GfxTextToValue(self.memFormat_, a.value, &self.lowRaw_);
         self.keyLowRaw_ = self.lowRaw_;
       }},
      {"CurveHighValue",
       [](Box& self, const KeyArgs& a) {
         self.highMode_ = 2;
         GfxTextToValue(self.memFormat_, a.value, &self.highRaw_);
         self.keyHighRaw_ = self.highRaw_;
       }},
      {"CurveLowVar", [](Box& self, const KeyArgs&) { self.lowMode_ = 1; }},
      {"CurveHighVar", [](Box& self, const KeyArgs&) { self.highMode_ = 1; }},
      {"CurveLowColor", Keys::Store<&Box::lowColour_>},
      {"CurveHighColor", Keys::Store<&Box::highColour_>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  // Only a curve's keys end in a digit.
  const size_t length = std::strlen(key);
  if (length == 0 || key[length - 1] < '0' || key[length - 1] > '9') return CElement::ParseProperty(cursor, key, value);
  if (Curve* c = curve("CurveEnable")) {
    const auto i = static_cast<size_t>(c - curves_.data());
    // keyEnables_ keeps the project's choice, since enables_ is overwritten by the panel's answers
    // and restored in StartVisit.
    enables_[i] = keyEnables_[i] = byte;
    return 1;
  }
  if (Curve* c = curve("LocalCurveAddr")) {
    // An address instead of 1 or 0: shown, and the panel's answer to
    // request 72 decides from then on.
    const uint8_t e = !std::strcmp(value, "1") ? 1 : !std::strcmp(value, "0") ? 0 : 16;
    const auto i = static_cast<size_t>(c - curves_.data());
    enables_[i] = keyEnables_[i] = e;
    return 1;
  }
  if (Curve* c = curve("MemPos")) {
    // The word within a sample at which this curve's value starts, counted from 0.
    c->position = byte;
    return 1;
  }
  if (Curve* c = curve("CurveWidth")) {
    c->width = byte;
    return 1;
  }
  if (Curve* c = curve("CurveColor")) {
    c->colour = word;
    return 1;
  }
  if (Curve* c = curve("LineCurveMin")) {
    // Converted in the curve's own format, so LocalMemFmt has to precede it. Under global limits
    // the value is dropped, but the key still counts as taken.
    if (!globalLimits_) GfxTextToValue(c->format, value, &c->rawMinimum);
    return 1;
  }
  if (Curve* c = curve("LineCurveMax")) {
    if (!globalLimits_) GfxTextToValue(c->format, value, &c->rawMaximum);
    return 1;
  }
  if (Curve* c = curve("LocalMemLen")) {
    c->memLen = byte;
    return 1;
  }
  if (Curve* c = curve("LocalIntNum")) {
    c->intNum = byte;
    return 1;
  }
  if (Curve* c = curve("LocalDotNum")) {
    c->dotNum = byte;
    return 1;
  }
  if (Curve* c = curve("LocalMemFmt")) {
    c->format = byte;
    return 1;
  }
  // The number 0 ends here too, as curves count from 1. Taking the key keeps it from reaching the
  // base class.
  if (isCurveKey("CurveEnable") || isCurveKey("LocalCurveAddr") || isCurveKey("MemPos") || isCurveKey("CurveWidth") ||
      isCurveKey("CurveColor") || isCurveKey("LineCurveMin") || isCurveKey("LineCurveMax") ||
      isCurveKey("LocalMemLen") || isCurveKey("LocalIntNum") || isCurveKey("LocalDotNum") ||
      isCurveKey("LocalMemFmt")) {
    // A curve beyond nField.
    return 1;
  }
  return CElement::ParseProperty(cursor, key, value);
}

// ---- refresh ----

void CHistoryPart1Box::Refresh() {
  // Held still under the cursor it is not the panel's now; let go, it is as old
  // as the answers it shows.
  samplesRead_.Hold(cursorMode_ != 0);
  switchesRead_.Hold(cursorMode_ != 0);
  // While the cursor is held, neither array changes and nothing new is asked, so the value shown
  // stays that of the sample under the pen.
  if (cursorMode_) return;
  if (!Buffer()) {
    // A trend without a buffer shows nothing of the panel.
    samplesRead_.Forget();
    switchesRead_.Forget();
    return;
  }
  if (const std::optional<Answer> samples = samplesRead_.Take()) {
    // A block not read whole leaves the samples of the last whole one.
    if (samples->result > 0)
      TraceUnreadReply(kDebugNetwork, "History1 samples", TakeSamples(samples->bytes.data(), samples->bytes.size()));
    // Tells the read whether the panel replied at all, apart from whether the block could be used.
    samplesRead_.Answered(samples->answered);
  }
  if (const std::optional<Switches> switches = switchesRead_.Take()) {
    TakeSwitches(*switches);
    // One reply out of the two is enough to count as answered.
    switchesRead_.Answered(switches->enables.answered || switches->limits.answered);
  }
  const auto store = [](Answer& into, int result, const ReplyBuffer& reply) {
    // Reports on the latest exchange, so it has to be read before another request goes out.
    into.answered = PanelAnsweredLast();
    into.result = result;
    // result doubles as the reply's length. The bytes are copied because the ReplyBuffer is local
    // to the request and ends with it.
    if (result > 0 && reply) into.bytes.assign(reply.get(), reply.get() + result);
  };
  // Each is asked again once its answer was taken.
  const uint32_t n = std::min(sampleCount_, BufferSamples());
  // The requests count buffers and records from 1, while bufferIndex_ and hPosition count from 0.
  const auto buffer = static_cast<uint16_t>(bufferIndex_ + 1);
  const uint32_t first = bar_.hPosition + 1;
  const uint16_t stamped = showDate_ || showTime_ ? 1 : 0;
  // Captures plain values and not the element, so a request carried out later still asks for the
  // window as it stood when it was queued.
  samplesRead_.Ask([buffer, first, n, stamped, store](Answer& next) {
    ReplyBuffer reply;
    store(next, FetchHistoryRecords(buffer, first, n, stamped, reply.Out()), reply);
  });
  const uint16_t screen = ScreenNumber();
  const uint32_t element = id_;
  switchesRead_.Ask([screen, element, store](Switches& next) {
    ReplyBuffer reply;
    store(next.enables, ReadHistoryCurveEnable(screen, element, reply.Out()), reply);
    store(next.limits, ReadHistoryCurveLimits(screen, element, reply.Out()), reply);
  });
}

void CHistoryPart1Box::StartVisit() {
  // As when it was made: no samples until this visit's first answer (the
  // read drops those asked for on the visit before), the project's curve
  // switches and limits, the window at the newest records and no cursor.
  awaitsSamples_ = true;
  // Zeroed, not cleared: MakeCurves fixed the sizes, and TakeSamples writes into the existing
  // elements without growing them.
  std::fill(words_.begin(), words_.end(), uint16_t{0});
  std::fill(stamps_.begin(), stamps_.end(), uint8_t{0});
  // Drops what the panel sent on the visit before, in favour of the copies kept while parsing.
  enables_ = keyEnables_;
  lowRaw_ = keyLowRaw_;
  highRaw_ = keyHighRaw_;
  cursorMode_ = 0;
  bar_.capture = 0;
  bar_.hTotal = 0;
  bar_.hPosition = 0;
  bar_.hThumbX = 20;
  bar_.hThumbLength = std::max(0, static_cast<int>(plot_.right - plot_.left + 1) - 40);
  SetDirty();
}

void CHistoryPart1Box::TakeSwitches(const Switches& switches) {
  const std::vector<uint8_t>& on = switches.enables.bytes;
  // Two bytes precede the switches, so byte 2 belongs to the first curve. Curves beyond the end of
  // a short reply keep their state.
  if (switches.enables.result > 0)
    for (size_t i = 0; i < enables_.size() && 2 + i < on.size(); ++i) enables_[i] = on[2 + i];
  const std::vector<uint8_t>& limits = switches.limits.bytes;
  platform::ByteReader bounds(limits);
  // Two little-endian 32-bit values, low limit first; the sample words in TakeSamples are
  // big-endian.
  const uint32_t low = bounds.U32LE();
  const uint32_t high = bounds.U32LE();
  // Both values are read before the check, so a reply too short for the pair changes neither
  // limit.
  if (switches.limits.result > 0 && bounds.ok()) {
    if (lowMode_ == 1) lowRaw_ = low;
    if (highMode_ == 1) highRaw_ = high;
  }
}

// Reads a head, then all stamps, then all sample words. The checks come before the first write, so
// a refused or short block leaves the earlier samples in place.
platform::ReadResult CHistoryPart1Box::TakeSamples(const uint8_t* reply, size_t length) {
  platform::ByteReader in(reply, reply ? length : 0);
  HistoryReplyHead head;
  if (const platform::ReadResult r = ReadHistoryHead(in, &head); !r) return r;
  const bool stamped = head.stamped;
  const uint32_t records = head.count;
  // The arrays hold sampleCount_ records, so a larger block would not fit.
  if (records > sampleCount_) {
    DebugPrint("History1 data %d > %d\n", static_cast<int>(records), static_cast<int>(sampleCount_));
    return platform::ReadResult::Refused();
  }
  const uint16_t wps = WordsPerSample();
  // Counted in 64 bits so that a large announced record count can't overflow and slip past the
  // length check.
  const uint64_t stampBytes = stamped ? uint64_t{records} * kHistoryStampBytes : 0;
  const uint64_t wordCount = uint64_t{records} * wps;
  // A reply shorter than the records it announces is no panel's answer.
  if (stampBytes + wordCount * 2 > in.remaining()) return platform::ReadResult::PastEnd();
  // The total goes to the shared buffer entry, where PaintGraph reads it for the scroll range and
  // the number of points.
  if (Buffer()) HistoryBuffers.buffers[static_cast<size_t>(bufferIndex_)].headCounter = head.total;
  const std::string_view stamps = in.Take(static_cast<size_t>(stampBytes));
  // The stamps are taken from the reader even when they aren't stored, because the sample words
  // start right after them. The copy fits, since records was checked against sampleCount_.
  if (stamped && !stamps_.empty()) std::copy(stamps.begin(), stamps.end(), stamps_.begin());
  // A block with fewer records than the window overwrites the front; the words behind it keep
  // their old values.
  for (uint64_t k = 0; k < wordCount && k < words_.size(); ++k) words_[k] = in.U16BE();
  awaitsSamples_ = false;
  return platform::ReadResult::Valid(records);
}

// ---- values ----

uint32_t CHistoryPart1Box::RawSample(const Curve& c, uint32_t j) const {
  const size_t wps = WordsPerSample();
  // With three words a sample, position 1 of sample 4 is word 13.
  const size_t at = j * wps + c.position;
  const bool wide = c.memLen == kMemLenDouble || c.format == kFormatFloat;
  // A position outside the sample would read into the next one, so it gives 0, as does an index
  // past the window.
  if (c.position >= wps || at >= words_.size()) return 0;
  uint32_t v = words_[at];
  // The second word is the high half: 0x5678 followed by 0x1234 gives 0x12345678. A wide curve
  // placed on the sample's last word has no second one and keeps the low half alone.
  if (wide && c.position + 1u < wps) v |= uint32_t{words_[at + 1]} << 16;
  return v;
}

// Rows count downwards, so the scaled offset is taken off the bottom row. A value at the maximum
// has offset h and lands on the header's bottom line, one row above the band.
int32_t CHistoryPart1Box::CurveY(size_t i, uint32_t j) const {
  const Curve& c = curves_[i];
  const int32_t h = plot_.bottom - plot_.top + 1 - kHeaderRows;
  int32_t offset = 0;
  // Equal limits leave no range to scale over; the curve then runs flat along the top row of the
  // band.
  if (c.rawMaximum == c.rawMinimum) {
    offset = h - 1;
  } else {
    uint32_t v = RawSample(c, j);
    const uint8_t size = c.memLen == kMemLenDouble || c.format == kFormatFloat ? kMemLenDouble : 2;
    GfxConvertBcdValue(v, &v, size, c.format, 0x31);
    offset = ScaledOffset(c.format, v, c.rawMinimum, c.rawMaximum, h);
  }
  return plot_.bottom - offset;
}

// Writes the value as digits without a point, trims them to the configured count and then puts the
// point in. Floats return early, as they are formatted with their decimals at once.
std::string CHistoryPart1Box::CursorValueText(size_t i, uint32_t j) const {
  const Curve& c = curves_[i];
  const bool wide = c.memLen == kMemLenDouble;
  const uint32_t raw = RawSample(c, j);
  char text[kValueText] = {};
  switch (c.format) {
    case kFormatFloat: {
      const double rounded = GfxRoundDecimals(AsFloat(raw), c.dotNum);
      return FixedText(rounded, c.intNum, c.dotNum);
    }
    case kFormatSignedBcd: {
      // A top hex digit F marks a negative number: the word 0xF125 reads "-125". Any other top
      // digit falls through and prints like plain BCD.
      const uint32_t sign = wide ? 0xF0000000u : 0xF000u;
      if ((raw & sign) == sign) {
        std::snprintf(text, sizeof text, "-%X", wide ? raw & ~sign : raw & 0x0FFFu);
        break;
      }
      [[fallthrough]];
    }
    case kFormatBcd:
    case kFormatHex:
      // Hex output shows BCD digits as they stand, so 0x0125 prints as 125.
      std::snprintf(text, sizeof text, "%X", raw);
      break;
    case kFormatUnsigned:
      std::snprintf(text, sizeof text, "%u", raw);
      break;
    case kFormatDecimal:
      // A single word is sign-extended from 16 bits first, so 0xFFF6 prints -10 and not 65526.
      std::snprintf(text, sizeof text, "%d", wide ? static_cast<int32_t>(raw) : int32_t{static_cast<int16_t>(raw)});
      break;
    default:
      std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(raw));
      break;
  }
  // The minus sign isn't a digit and must not count against the configured width.
  const int digits = static_cast<int>(std::strlen(text)) - (text[0] == '-' ? 1 : 0);
  const int wanted = c.intNum + c.dotNum;
  // With three integer digits and one decimal, 12345 has one digit too many, so one leading digit
  // goes. The count is capped because it is passed as a byte.
  if (digits > wanted) GfxDropLeadingDigits(text, static_cast<uint8_t>(std::min(digits - wanted, 255)));
  if (c.dotNum != 0) GfxInsertDecimalPoint(text, sizeof text, c.dotNum);
  return text;
}

std::vector<uint32_t> CHistoryPart1Box::DateTimeLabelSamples(uint32_t points) const {
  std::vector<uint32_t> out;
  if (sampleCount_ == 0) return out;
  for (uint32_t k = 0; k < capDTBar_; ++k) {
    // A single label stands at the first sample (there is no span to divide).
    const uint32_t index = capDTBar_ > 1 ? (sampleCount_ - 1) * k / (capDTBar_ - 1u) : 0;
    // The indexes don't decrease, so the first one without a recorded sample ends the list.
    if (index >= points) break;
    out.push_back(index);
  }
  return out;
}

uint32_t CHistoryPart1Box::CursorIndexAt(int32_t penX) const {
  // Fixed spacing rounds down to the sample at or left of the pen: 23 gives 4. A pen left of the
  // plot counts as sample 0.
  if (!SpreadToWidth()) return penX < 0 ? 0 : static_cast<uint32_t>(penX / kSampleSpacing);
  uint32_t i = 0;
  while (i < xs_.size() && penX > xs_[i]) ++i;
  // In a spread window this is the first sample at or right of the pen. Past the last one it
  // equals xs_.size(), so the caller has to compare it with the samples shown before using it.
  return i;
}

// ---- painting ----

int CHistoryPart1Box::TextFont() const { return IsSeriesB() ? 2 : 1; }

uint32_t CHistoryPart1Box::DateTimeMode() const {
  return GfxDateTimeMode(showTime_ != 0, showDate_ != 0, timeFormat_, dateFormat_);
}

void CHistoryPart1Box::Paint(GfxContext* ctx) {
  const int w = drawingWidth_, h = drawingHeight_;
  const ElementState& state = PaintState(*this);
  GfxFillRect(ctx, 0, 0, w - 1, h - 1, Colour(state.foreColour));
  if (!curves_.empty()) PaintGraph(ctx);
  if (scale_) {
    // There is one scale for all curves, so it reads in the first curve's format.
    scale_->SetReadFormat(curves_.empty() ? memFormat_ : curves_[0].format);
    scale_->SetRange(curveMin_, curveMax_);
    scale_->SetDigits(intNum_, dotNum_);
    scale_->SetDivisions(mainScale_, subScale_);
    scale_->SetLooks(scaleColour_, static_cast<int32_t>(scaleFont_), scaleFontColour_);
    scale_->Draw(ctx);
  }
  // Comes after PaintGraph, which lays out the thumb that is drawn here.
  PaintScrollBar(ctx, plot_.left, plot_.top + 1);
  GfxSetPenColour(ctx, Colour(borderColour_));
  GfxSetLineWidth(ctx, 1);
  GfxDrawBoxOutline(ctx, 0, 0, w - 1, h - 1);
}

void CHistoryPart1Box::PaintGraph(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const int x0 = plot_.left, y0 = plot_.top;
  const int wp = plot_.right - plot_.left + 1, hp = plot_.bottom - plot_.top + 1;
  // a is the header with the texts, b the band below it for grid, curves and limit lines.
  const RECT a{x0, y0, x0 + wp - 1, y0 + kHeaderRows - 1};
  const RECT b{a.left, a.bottom + 1, a.right, y0 + hp - 1};
  GfxFillRect(ctx, x0, y0, x0 + wp, y0 + hp, Colour(state.backColour));
  GfxSetPenColour(ctx, Colour(borderColour_));
  GfxSetLineWidth(ctx, 1);
  GfxDrawHLine(ctx, a.left, a.right, a.bottom);
  GfxDrawHorizontalTicks(ctx, b.left, b.top, b.right, b.bottom, gridLines_, Colour(gridColour_));
  const HistoryBuffer* buffer = Buffer();
  // The shared entry may still hold a total from before this visit, so it counts as 0 until
  // TakeSamples has accepted a block.
  const uint32_t head = buffer && !awaitsSamples_ ? buffer->headCounter : 0;
  if (head == 0) {
    // Resets the bar once when the records are gone; with the total already at 0 the layout
    // stands.
    if (bar_.hTotal != 0) {
      bar_.hTotal = 0;
      GfxLayoutHorizontalScrollBar(wp, hp, &bar_, 0, x0, y0);
    }
    return;
  }
  // Kept still under the cursor, as the samples are: the shared total may move on when another
  // element reads the same buffer.
  if (!cursorMode_) bar_.hTotal = head;
  // At the right end, where it starts, the window follows the newest records.
  // Elsewhere it keeps its record number counted from the oldest, which each
  // refresh asks the panel from: once the buffer is full, the records that
  // now stand there show. An arrow moves it one record a click.
  GfxLayoutHorizontalScrollBar(wp, hp, &bar_, 0, x0, y0);
  uint32_t points = 0;
  if (cursorMode_) {
    points = std::min(bar_.hTotal, sampleCount_);
    // Pen stores just the position; it becomes a sample index here, on each paint.
    cursorIndex_ = CursorIndexAt(bar_.penX);
  } else {
    points = std::min(head, sampleCount_);
  }
  if (points == 0) return;
  const int font = TextFont();
  GfxSetFont(ctx, font);
  // The panel's total may exceed the window this element holds: the cursor
  // only ever names a sample the window has.
  const uint32_t total = bar_.hTotal > bar_.hPosition ? bar_.hTotal - bar_.hPosition : 0;
  // total counts the records from the window's left edge on: 500 records at position 480 leave 20,
  // even if the window could hold 61.
  const uint32_t shown = std::min(total, points);
  int column = kSampleSpacing;
  if ((showTime_ || showDate_) && !stamps_.empty()) {
    GfxSetPenColour(ctx, Colour(state.fontColour));
    // The header shows the cursor's sample, or else the last one in the window. Neither head nor
    // sampleCount_ can be 0 here, so the subtraction doesn't wrap.
    const uint32_t at = cursorMode_ && cursorIndex_ < shown ? cursorIndex_ : std::min(head, sampleCount_) - 1;
    const PanelStamp stamp = StampAt(stamps_, at);
    char text[64] = {};
    GfxFormatDateTime(DateTimeMode(), stamp.dateTime, stamp.year, text, sizeof text);
    GfxDrawText(ctx, a.left + 5, a.top + 2, text);
    column = GfxGetTextWidth(text, 0, font) + kSampleSpacing;
  }
  const bool cursorShown = cursorMode_ && cursorIndex_ + 1 < total && cursorIndex_ < shown;
  std::vector<int32_t> px(points), py(points);
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (enables_[i] == 0) continue;
    const Curve& c = curves_[i];
    GfxSetLineWidth(ctx, c.width);
    GfxSetPenColour(ctx, Colour(c.colour));
    for (uint32_t j = 0; j < points; ++j) px[j] = x0 + xs_[j], py[j] = CurveY(i, j);
    GfxDrawPolyline(ctx, px.data(), py.data(), static_cast<int>(points));
    if (!cursorShown) continue;
    // Indexing xs_ holds because cursorShown keeps cursorIndex_ below shown, which is at most
    // sampleCount_.
    const int cx = x0 + (SpreadToWidth() ? xs_[cursorIndex_] : kSampleSpacing * static_cast<int>(cursorIndex_));
    GfxSetLineWidth(ctx, 2);
    // The inverted background bits set the cursor line off from the background.
    GfxSetPenColour(ctx, Colour(~state.backColour));
    GfxDrawVLine(ctx, cx, b.top, b.bottom);
    const std::string value = CursorValueText(i, cursorIndex_);
    GfxSetPenColour(ctx, Colour(c.colour));
    GfxDrawText(ctx, a.left + column + 5, a.top + 2, value.c_str());
    // Moves on by the text's width, so the curves' values line up side by side behind the stamp.
    column += GfxGetTextWidth(value.c_str(), 0, font) + 5;
  }
  GfxSetLineWidth(ctx, 1);
  // Drawn after the curves, so the limit lines lie on top of them.
  if (lowMode_ != 0) PaintLimit(ctx, b, lowRaw_, lowColour_);
  if (highMode_ != 0) PaintLimit(ctx, b, highRaw_, highColour_);
  if (showDTBar_) PaintDateTimeBar(ctx, points);
}

// Uses the first curve's limits as the scale with the element's own format. A limit outside that
// range is held at the edge of the band.
void CHistoryPart1Box::PaintLimit(GfxContext* ctx, const RECT& band, uint32_t raw, uint32_t colour) const {
  if (curves_.empty()) return;
  const Curve& first = curves_[0];
  uint32_t v = raw;
  GfxConvertBcdValue(raw, &v, kMemLenDouble, memFormat_, 0x31);
  const int32_t offset = ScaledOffset(memFormat_, v, first.rawMinimum, first.rawMaximum, band.bottom - band.top + 1);
  GfxSetPenColour(ctx, Colour(colour));
  GfxDrawHLine(ctx, band.left, band.right, band.bottom - offset);
}

void CHistoryPart1Box::PaintDateTimeBar(GfxContext* ctx, uint32_t points) {
  if (stamps_.empty() || points == 0) return;
  const ElementState& state = PaintState(*this);
  const bool both = showTime_ && showDate_;
  // Starts right under the plot, in the rows LayOut took off its bottom.
  const int top = plot_.bottom + 1, bottom = top + (both ? 30 : 20) - 1;
  const int x0 = plot_.left;
  auto stampText = [this](uint32_t index, bool time, bool date) {
    const PanelStamp s = StampAt(stamps_, index);
    GfxDateTime dt{};
    GfxUnpackDateTime(&dt, s.dateTime, s.year);
    char text[64] = {};
    if (time && date) {
      GfxFormatDateTime(DateTimeMode(), s.dateTime, s.year, text, sizeof text);
    } else if (time) {
      GfxFormatTime(dt, text, timeFormat_);
    } else {
      GfxFormatDate(dt, text, dateFormat_);
    }
    return std::string(text);
  };
  const int font = 2;
  const std::vector<uint32_t> labels = DateTimeLabelSamples(points);
  // One width, measured on the first sample's text, serves all labels; with two lines it is the
  // wider of them.
  const int boxWidth = both ? std::max(GfxGetTextWidth(stampText(0, true, false).c_str(), 0, font),
                                       GfxGetTextWidth(stampText(0, false, true).c_str(), 0, font))
                            : GfxGetTextWidth(stampText(0, showTime_, showDate_).c_str(), 0, font);
  GfxSetPenColour(ctx, Colour(state.fontColour));
  GfxSetLineWidth(ctx, 1);
  for (size_t k = 0; k < labels.size(); ++k) {
    const int x = x0 + xs_[labels[k]];
    int left = x - boxWidth / 2;
    // The first label starts at its sample and the last ends at it, so neither hangs over the
    // plot's side. Those between are centred and get a tick.
    if (k == 0) {
      left = x;
    } else if (k + 1 == capDTBar_) {
      left = x - boxWidth;
    } else {
      GfxDrawVLine(ctx, x, top, top + 4);
    }
    const GfxColour colour = Colour(state.fontColour);
    if (both) {
      GfxDrawTextBox(ctx, left, top, left + boxWidth, bottom, font, colour, 0x12, 0, 0,
                     stampText(labels[k], true, false).c_str(), 0, 0);
      GfxDrawTextBox(ctx, left, top, left + boxWidth, bottom, font, colour, 0x42, 0, 0,
                     stampText(labels[k], false, true).c_str(), 0, 0);
    } else {
      GfxDrawTextBox(ctx, left, top, left + boxWidth, bottom, font, colour, 0x22, 0, 0,
                     stampText(labels[k], showTime_, showDate_).c_str(), 0, 0);
    }
  }
}

void CHistoryPart1Box::PaintScrollBar(GfxContext* ctx, int x, int y) {
  const int wp = plot_.right - plot_.left + 1;
  const int s = g_GfxScrollBarWidth;
  // Measured from the element's height and not from plot_.bottom, because the date and time strip
  // may lie between the plot and the bar.
  const int top = y + drawingHeight_ - 1 - kBarRows + 1, bottom = top + s - 1;
  GfxFillRect(ctx, x, top, x + wp - 1, bottom, g_GfxLightColour);
  auto button = [ctx](int l, int t, int r, int b, int direction) {
    GfxFillRect(ctx, l, t, r, b, g_GfxLightColour);
    DrawBorder(ctx, l, t, r, b, 5);
    RECT arrow{l, t, r, b};
    GfxFillArrow(ctx, &arrow, direction, g_GfxBlackColour, 0, 0);
  };
  button(x, top, x + s - 1, bottom, 2);
  button(x + wp - s, top, x + wp - 1, bottom, 3);
  // A plot of 40 pixels or less can leave no thumb length, and then just the buttons are drawn.
  if (bar_.hThumbLength > 0) {
    const int l = x + bar_.hThumbX;
    GfxFillRect(ctx, l, top, l + bar_.hThumbLength - 1, bottom, g_GfxLightColour);
    DrawBorder(ctx, l, top, l + bar_.hThumbLength - 1, bottom, 5);
  }
}

// ---- pen ----

int CHistoryPart1Box::Pen(int x, int y, uint16_t event) {
  // Turns the touch back by the element's angle, so the bar and the curves can be tested in the
  // unrotated coordinates they are laid out in.
  POINT in{x, y}, turned{};
  GfxRotatePoint(&in, &turned, (rect_.left + rect_.right) / 2, (rect_.top + rect_.bottom) / 2,
                 -static_cast<int>(angle_));
  bar_.penEvent = event;
  // Measured from the plot's left edge, as xs_ and CursorIndexAt expect, so a docked scale on the
  // left doesn't shift the cursor.
  bar_.penX = turned.x - rect_.left - plot_.left;
  bar_.penY = turned.y - rect_.top;
  const int hit = GfxHandleScrollBarPen(0, 0, plot_.right - plot_.left + 1, drawingHeight_, &bar_);
  // No part of the bar took the pen, so it becomes the cursor. The mode is set here but not
  // cleared: sliding onto the bar keeps the cursor until PenUp.
  if ((hit & 0xFFFF) == 0) cursorMode_ = 1;
  return 1;
}

int CHistoryPart1Box::PenDown(int x, int y) {
  penDown_ = 1;
  SetCapturedElement(this);
  return Pen(x, y, kGfxPenDown);
}

int CHistoryPart1Box::PenMove(int x, int y) {
  // A move without a preceding PenDown on this element is taken but changes nothing.
  if (!penDown_) return 1;
  return Pen(x, y, kGfxPenMove);
}

int CHistoryPart1Box::PenUp(int, int) {
  // Another element may have taken the capture meanwhile, and its capture must stay.
  if (GetCapturedElement() == this) ReleaseCapturedElement();
  penDown_ = 0;
  // Ends the hold, so the next Refresh takes answers and asks again.
  cursorMode_ = 0;
  bar_.capture = 0;
  return 1;
}

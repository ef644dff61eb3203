#include "vistell/variants/sample_curve_box.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/screen.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

constexpr size_t kRecordHeader = 3;

bool StartsWith(const char* key, const char* prefix) { return !std::strncmp(key, prefix, std::strlen(prefix)); }

// Reads n little-endian values; true when any of them changed.
bool TakeValues(std::vector<int32_t>& held, platform::ByteReader& in, uint32_t n) {
  bool changed = held.size() != n;
  held.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t v = in.I32LE();
    if (held[k] != v) {
      held[k] = v;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void CCurvePart4Box::Init() {
  CElement::Init();
  {
    platform::MutexLock hold(sampleLock_);
    count_ = 0;
    x_.clear();
    y_.assign(fields_, {});
    valid_ = 0;
  }
  columnGrid_ = 0;
  cursorActive_ = 0;
  cursorX_ = cursorY_ = 0;
}

int CCurvePart4Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CCurvePart4Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"GridNumber", [](Box& self, const KeyArgs& a) { self.gridLines_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
      {"GridColor", Keys::Store<&Box::gridColour_>},
      {"ColumnGrid", Keys::Store<&Box::columnGrid_>},
      {"nField",
       [](Box& self, const KeyArgs& a) {
         platform::MutexLock hold(self.sampleLock_);
         self.fields_ = static_cast<uint8_t>(a.Number());
         self.settingsIndex_ = 0;
         self.widths_.assign(self.fields_, 0);
         self.colours_.assign(self.fields_, 0);
         self.y_.assign(self.fields_, std::vector<int32_t>(self.count_, 0));
       }},
      // The panel sends the samples as pixels: the PC needs none of these.
      {"ReadMemType", IgnoreKey<Box>},
      {element_keys::kReadVar, IgnoreKey<Box>},
      {"SampleFlag", IgnoreKey<Box>},
      {"MaxSampleNumber", IgnoreKey<Box>},
      {"SampleNumber", IgnoreKey<Box>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  const int32_t v = ProjectNumber(value);
  if (StartsWith(key, "CurveType")) {
    curveType_ = static_cast<uint8_t>(v);
    return 1;
  }
  if (StartsWith(key, "CurveWidth")) {
    if (settingsIndex_ < fields_) widths_[settingsIndex_] = static_cast<uint8_t>(v);
    return 1;
  }
  if (StartsWith(key, "CurveColor")) {
    if (settingsIndex_ < fields_) colours_[settingsIndex_] = static_cast<uint32_t>(v);
    if (settingsIndex_ < 0xFF) ++settingsIndex_;
    return 1;
  }
  if (StartsWith(key, "CurveMin") || StartsWith(key, "CurveMax")) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

platform::ReadResult CCurvePart4Box::ApplyRecord(const uint8_t* record, size_t length) {
  platform::ByteReader in(record, record ? length : 0);
  in.Skip(1);
  const uint32_t n = in.U16LE();
  in.Seek(kRecordHeader);
  // A record shorter than its counts promise is the panel's fault: the
  // samples shown stay as they were.
  if (!in.ok()) return platform::ReadResult::Short();
  if (!in.Has(size_t{4} * n * (size_t{fields_} + 1))) return platform::ReadResult::PastEnd();
  platform::MutexLock hold(sampleLock_);
  bool changed = n != count_;
  changed |= TakeValues(x_, in, n);
  y_.resize(fields_);
  for (size_t j = 0; j < fields_; ++j) changed |= TakeValues(y_[j], in, n);
  if (changed) SetDirty();
  count_ = n;
  valid_ = 1;
  return platform::ReadResult::Valid(n);
}

void CCurvePart4Box::Refresh() {
  // The record may take the panel a while: it is fetched after the view
  // lock is let go and taken at the next refresh, which asks for the next
  // one, so that every refresh asks once.
  if (recordRead_.Asking()) {
    const std::optional<RecordAnswer> answer = recordRead_.Take();
    if (!answer) return;
    // The record marks the element itself when it changes the samples.
    recordRead_.Answered(answer->answered);
    // No reply leaves the samples as they were, silently; a record not read
    // whole leaves them the same way, with a word in the trace.
    const std::vector<uint8_t>& record = answer->record;
    const platform::ReadResult read = ApplyRecord(record.data(), record.size());
    if (!record.empty()) TraceUnreadReply(kDebugNetwork, "Sample curve", read);
  }
  const uint16_t screen = ScreenNumber();
  const uint32_t element = id_;
  recordRead_.Ask([screen, element](RecordAnswer& next) {
    ReplyBuffer reply;
    const int length = FetchCurveSamples(screen, element, reply.Out());
    next.answered = PanelAnsweredLast();
    if (length > 0 && reply) next.record.assign(reply.get(), reply.get() + length);
  });
}

void CCurvePart4Box::StartVisit() {
  // Neither samples nor a record asked for on an earlier visit show again (the
  // read drops it); this visit's first record brings them.
  platform::MutexLock hold(sampleLock_);
  valid_ = 0;
  SetDirty();
}

void CCurvePart4Box::MoveCursor(int x, int y) {
  const POINT in{x, y};
  POINT out = in;
  GfxRotatePoint(&in, &out, (rect_.left + rect_.right) / 2, (rect_.top + rect_.bottom) / 2, -static_cast<int>(angle_));
  cursorX_ = out.x;
  cursorY_ = out.y;
}

void CCurvePart4Box::SendPen(uint32_t event, int x, int y) {
  if (!screen_) return;
  POINT point{x, y};
  WindowClientToPanelPoint(screen_->GetOwner(), point);
  SendTouchEvent(event, screen_->GetId(), point.x, point.y);
}

int CCurvePart4Box::PenDown(int x, int y) {
  SetCapturedElement(this);
  cursorActive_ = 1;
  MoveCursor(x, y);
  SendPen(kTouchPenDown, x, y);
  return 1;
}

int CCurvePart4Box::PenMove(int x, int y) {
  if (!cursorActive_) return 1;
  MoveCursor(x, y);
  SendPen(kTouchPenMove, x, y);
  return 1;
}

int CCurvePart4Box::PenUp(int x, int y) {
  if (GetCapturedElement() == this) ReleaseCapturedElement();
  cursorActive_ = 0;
  cursorX_ = cursorY_ = 0;
  SendPen(kTouchPenUp, x, y);
  return 1;
}

void CCurvePart4Box::BarSpan(int32_t left, int32_t right, uint32_t n, uint32_t k, int32_t* x1, int32_t* x2) {
  // The step is single precision; the products are not rounded back to it,
  // so three bars of 33.333332 end at 99, not 100.
  const double step = static_cast<float>(right - left + 1) / static_cast<float>(n);
  *x1 = left + static_cast<int32_t>(static_cast<double>(k) * step);
  *x2 = left + static_cast<int32_t>(static_cast<double>(k + 1) * step);
}

int32_t CCurvePart4Box::CursorSample(int32_t px, int32_t right) const {
  platform::MutexLock hold(sampleLock_);
  return NearestSample(px, right);
}

int32_t CCurvePart4Box::NearestSample(int32_t px, int32_t right) const {
  // Positions come from the panel as any 32-bit values: the spans between
  // them and the band edges need 64 bits.
  for (uint32_t k = 0; k < count_ && k < x_.size(); ++k) {
    const int64_t x = x_[k];
    const int64_t span = (k + 1 < count_ && k + 1 < x_.size() ? int64_t{x_[k + 1]} : int64_t{right}) - x;
    // Halved rounding down, as the panel does it.
    const int64_t half = span >= 0 ? span / 2 : -((-span + 1) / 2);
    if (x - half <= px && px < x + half) return static_cast<int32_t>(k);
  }
  return -1;
}

void CCurvePart4Box::Paint(GfxContext* ctx) {
  const ElementState* state = GetState();
  const GfxColour back = static_cast<GfxColour>(state ? state->backColour : 0);
  RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  if (frameStyle_) {
    GfxSetPenColour(ctx, g_GfxBlackColour);
    GfxSetFillColour(ctx, static_cast<GfxColour>(borderColour_));
    GfxDrawRect(ctx, 0, 0, drawingWidth_, drawingHeight_);
    GfxDeflateRect(&r, 5, 5);
    GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, back);
    DrawBorder(ctx, r.left, r.top, r.right, r.bottom, frameStyle_ == kFrameStyleOf1 ? kFrameStyleOf1 : kFrameStyleOf2);
  } else {
    GfxSetPenColour(ctx, static_cast<GfxColour>(borderColour_));
    GfxSetFillColour(ctx, back);
    GfxDrawRect(ctx, 0, 0, drawingWidth_, drawingHeight_);
  }
  GfxSetLineWidth(ctx, 1);
  if (frameStyle_) GfxDeflateRectSides(&r, 2, 0, 2, 0);
  const GfxColour grid = static_cast<GfxColour>(gridColour_);
  GfxDrawHorizontalTicks(ctx, r.left, r.top, r.right, r.bottom, gridLines_, grid);
  platform::MutexLock hold(sampleLock_);
  if (!valid_ || count_ == 0) return;
  const auto n = static_cast<int>(count_);
  for (size_t j = 0; j < fields_ && j < y_.size(); ++j) {
    GfxSetLineWidth(ctx, j < widths_.size() ? widths_[j] : 1);
    const GfxColour colour = static_cast<GfxColour>(j < colours_.size() ? colours_[j] : 0);
    GfxSetPenColour(ctx, colour);
    if (curveType_ != 0) {
      for (uint32_t k = 0; k < count_; ++k) {
        int32_t x1 = 0, x2 = 0;
        BarSpan(r.left, r.right, count_, k, &x1, &x2);
        GfxFillRect(ctx, x1, y_[j][k], x2, r.bottom, colour);
      }
    } else {
      GfxDrawPolylineWithDots(ctx, x_.data(), y_[j].data(), n);
    }
  }
  GfxSetLineWidth(ctx, 1);
  GfxDrawHorizontalTicks(ctx, r.left, r.top, r.right, r.bottom, gridLines_, grid);
  if (columnGrid_ == 1)
    GfxDrawVerticalTicks(ctx, r.left, r.top, r.right, r.bottom, static_cast<uint8_t>(std::min(n - 1, 255)), grid);
  if (!cursorActive_) return;
  const int32_t k = NearestSample(cursorX_ - rect_.left, r.right);
  if (k < 0) return;
  const int dashFlag = ctx->dashed;
  const int dashLength = ctx->dashLength;
  GfxSetDashed(ctx, 1);
  GfxSetDashLength(ctx, 3);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, static_cast<GfxColour>(~(state ? state->backColour : 0) & 0xFFFF));
  GfxSetBackColour(ctx, back);
  GfxDrawVLine(ctx, x_[static_cast<size_t>(k)], r.top, r.bottom);
  GfxSetDashed(ctx, dashFlag);
  GfxSetDashLength(ctx, dashLength);
}

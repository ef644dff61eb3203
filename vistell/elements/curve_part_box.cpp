/*
 * Draws curve elements from what the panel sends: two plot records of points themselves, the third
 * copies picture bands into an off-screen cache. Each Refresh takes what the request queued
 * earlier has brought, then queues the next one once that is done. For the point curves the bytes
 * go through ParseCurveRecord into samples_, which Refresh replaces and PaintCurves reads under
 * dataLock_. The panel-rendered curve has no such record: its place in the picture lives in
 * rowIndex_, moreStrips_ and lastFetch_, and Paint merely copies the cache.
 */
#include "vistell/elements/curve_part_box.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/move_picture_box.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr size_t kRecordHead = 3;
constexpr uint32_t kStripWaitMs = 3000;

bool StartsWith(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }
GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }

// The reply comes in by reference, so it is read only after the fetch, itself an argument of the
// same call, has filled it. A result of zero or less leaves the bytes empty but is still recorded,
// as the panel may have answered with nothing.
void StoreAnswer(CurveAnswer& answer, int result, const ReplyBuffer& reply) {
  answer.answered = PanelAnsweredLast();
  answer.result = result;
  if (result > 0 && reply) answer.bytes.assign(reply.get(), reply.get() + result);
}

}  // namespace

// Checks the full length before any array is allocated, and writes *out only on success, so a bad
// record leaves the caller's samples alone. Two curves of two points with shared X need 4 x 2 x (1
// + 2) = 24 bytes after the head, 27 in all. A count of 0 is valid and gives empty arrays.
platform::ReadResult ParseCurveRecord(const uint8_t* record, size_t length, CurveLayout layout, uint8_t curves,
                                      CurveSamples* out) {
  // A null record is read as one of length zero and so ends as Short.
  platform::ByteReader in(record, record ? length : 0);
  if (!in.Has(kRecordHead)) return platform::ReadResult::Short();
  in.U8();
  const uint32_t count = in.U16LE();
  const size_t xArrays = layout == CurveLayout::kSharedX ? 1 : curves;
  // At most 4 x 65535 x (255 + 255) = 133,691,400 bytes, so the product cannot overflow.
  const uint64_t need = uint64_t{4} * count * (xArrays + curves);
  // Bytes left over behind the arrays are accepted and ignored.
  if (need > in.remaining()) return platform::ReadResult::PastEnd();
  CurveSamples made;
  made.count = count;
  auto readArray = [&in, count] {
    std::vector<int32_t> values(count);
    for (auto& v : values) v = in.I32LE();
    return values;
  };
  // Every call moves the one reader on, so the X arrays must be read before the Y arrays, as they
  // lie in the record.
  for (size_t i = 0; i < xArrays; ++i) made.xs.push_back(readArray());
  for (size_t i = 0; i < curves; ++i) made.ys.push_back(readArray());
  *out = std::move(made);
  return platform::ReadResult::Valid(count);
}

// ---- trend and X-Y curves ----

void CCurveBox::Init() {
  CElement::Init();
  platform::MutexLock hold(dataLock_);
  samples_ = CurveSamples{};
  dataValid_ = 0;
  std::fill(projections_.begin(), projections_.end(), 0);
}

// Widths and colours go by the order of the keys, not by the number in their names: a width goes
// to the curve at keyCounter_, a colour goes there too and then moves the counter on. CurveColor1
// followed by CurveWidth1 therefore sets the width of the second curve. nField has to come first,
// since it sizes the arrays; entries beyond them are dropped, yet still count as handled.
int CCurveBox::ParseCurveKey(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CCurveBox>;
  static const Keys keys{
      {"GridColor", Keys::Store<&CCurveBox::gridColour_>},
      {"nField",
       [](CCurveBox& self, const KeyArgs& a) {
         // Kept in eight bits, so 256 becomes 0. A repeated nField starts the per-curve values
         // afresh.
         self.fieldCount_ = static_cast<uint8_t>(a.Number());
         self.keyCounter_ = 0;
         self.widths_.assign(self.fieldCount_, 0);
         self.colours_.assign(self.fieldCount_, 0);
         self.projections_.assign(self.fieldCount_, 0);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  const int32_t v = ProjectNumber(value);
  if (StartsWith(key, "CurveWidth")) {
    if (keyCounter_ < fieldCount_) widths_[keyCounter_] = static_cast<uint8_t>(v);
  } else if (StartsWith(key, "CurveColor")) {
    if (keyCounter_ < fieldCount_) colours_[keyCounter_] = static_cast<uint32_t>(v);
    ++keyCounter_;
  } else if (StartsWith(key, "Project")) {
    // The number counts from 1: Project2 sets projections_[1]. Project0, or a key without digits,
    // gives 0 and is dropped.
    const long n = std::strtol(key + std::strlen("Project"), nullptr, 10);
    if (n >= 1 && n <= fieldCount_) projections_[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(v);
  } else {
    return 0;
  }
  return 1;
}

void CCurveBox::Refresh() {
  if (recordRead_.Asking()) {
    const std::optional<CurveAnswer> answer = recordRead_.Take();
    // The request is still on its way; leaving here keeps a second one from being queued beside
    // it.
    if (!answer) return;
    CurveSamples taken;
    bool changed = false;
    // No record, or one shorter than it claims: the last curves stay.
    if (answer->result > 0 &&
        ParseCurveRecord(answer->bytes.data(), answer->bytes.size(), Layout(), fieldCount_, &taken)) {
      platform::MutexLock hold(dataLock_);
      // Compared before the move below empties the taken record. A record equal to the one shown
      // causes no repaint.
      changed = !dataValid_ || taken.count != samples_.count || taken.xs != samples_.xs || taken.ys != samples_.ys;
      samples_ = std::move(taken);
      dataValid_ = 1;
    }
    // Reported even when the record was unusable: a panel that answers with no record still dates
    // the curves, while silence leaves them as old as they were.
    recordRead_.Answered(answer->answered);
    if (changed) SetDirty();
  }
  // Copied into the lambda because the request runs later, and then needs nothing from the
  // element.
  const uint16_t screen = ScreenNumber();
  const uint32_t element = id_;
  recordRead_.Ask([screen, element](CurveAnswer& next) {
    ReplyBuffer reply;
    StoreAnswer(next, FetchCurveSamples(screen, element, reply.Out()), reply);
  });
}

void CCurveBox::StartVisit() {
  // The curves of an earlier visit are not shown again, nor a record asked
  // for then (the read drops it with the new visit): the first record of
  // this visit brings them.
  platform::MutexLock hold(dataLock_);
  // samples_ keeps its old arrays, but PaintCurves looks at this flag first. The cleared flag also
  // makes the next record count as a change, even if it equals the old one.
  dataValid_ = 0;
  SetDirty();
}

RECT CCurveBox::PaintBackground(GfxContext* ctx, bool shrinkAllSides) const {
  const int w = drawingWidth_, h = drawingHeight_;
  RECT r{0, 0, w - 1, h - 1};
  const ElementState& state = PaintState(*this);
  const int side = shrinkAllSides ? 1 : 0;
  if (frameStyle_ == kFrameStyleOf3) {
    // There is no background in this style: pixels that neither a curve nor the grid covers keep
    // the transparent key.
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
    GfxClearContext(ctx, g_GfxTransparentKey);
    GfxDeflateRectSides(&r, 1, side, 1, side);
  } else if (frameStyle_ == kFrameStyleOf1 || frameStyle_ == kFrameStyleOf2) {
    GfxSetPenColour(ctx, g_GfxBlackColour);
    GfxSetFillColour(ctx, Colour(borderColour_));
    GfxDrawRect(ctx, 0, 0, w, h);
    GfxDeflateRect(&r, 5, 5);
    GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, Colour(state.backColour));
    DrawBorder(ctx, r.left, r.top, r.right, r.bottom, frameStyle_ == kFrameStyleOf1 ? 5 : 10);
  } else {
    GfxSetPenColour(ctx, Colour(borderColour_));
    GfxSetFillColour(ctx, Colour(state.backColour));
    GfxDrawRect(ctx, 0, 0, w, h);
  }
  // Without shrinkAllSides two of the four insets are zero, so the grid box narrows on one pair of
  // sides only.
  if (frameStyle_ != 0) GfxDeflateRectSides(&r, 2, 2 * side, 2, 2 * side);
  return r;
}

// Filled kinds need a closed shape, so the points go to slots 1 to n and slots 0 and n + 1 take
// the closing corners. With kind 1 and a height of 40, the points (10,10), (30,30), (50,10) gain
// (10,39) and (50,39), which fills the area down to the bottom row. Kind 0 draws a line or dots,
// and any kind above 2 draws nothing.
void CCurveBox::PaintCurves(GfxContext* ctx, bool connect) const {
  const uint32_t n = samples_.count;
  // The empty case must leave here, as the code below reads the first and last point of each
  // curve.
  if (!dataValid_ || n == 0) return;
  std::vector<int32_t> px(n + 2), py(n + 2);
  const int bottom = static_cast<int>(height_) - 1;
  for (size_t i = 0; i < fieldCount_ && i < samples_.ys.size(); ++i) {
    const std::vector<int32_t>& xs = samples_.xs.size() == 1 ? samples_.xs[0] : samples_.xs[i];
    const std::vector<int32_t>& ys = samples_.ys[i];
    const GfxColour colour = Colour(colours_[i]);
    GfxSetLineWidth(ctx, widths_[i]);
    GfxSetPenColour(ctx, colour);
    const uint8_t kind = projections_[i];
    if (kind == 0) {
      if (connect) {
        GfxDrawPolyline(ctx, xs.data(), ys.data(), static_cast<int>(n));
      } else {
        for (uint32_t j = 0; j < n; ++j) GfxDrawPoint(ctx, xs[j], ys[j]);
      }
      continue;
    }
    if (kind != 1 && kind != 2) continue;
    std::copy(xs.begin(), xs.end(), px.begin() + 1);
    std::copy(ys.begin(), ys.end(), py.begin() + 1);
    if (kind == 1) {
      px[0] = xs[0], py[0] = bottom;
      px[n + 1] = xs[n - 1], py[n + 1] = bottom;
    } else if (Layout() == CurveLayout::kSharedX) {
      // The curve closed by the line from its last point to its first.
      px[0] = xs[0], py[0] = ys[0];
      px[n + 1] = xs[n - 1], py[n + 1] = ys[n - 1];
    } else {
      // The area between the curve and the left edge.
      px[0] = 0, py[0] = ys[0];
      px[n + 1] = 0, py[n + 1] = ys[n - 1];
    }
    GfxSetFillColour(ctx, colour);
    GfxDrawPolygon(ctx, px.data(), py.data(), static_cast<int>(n + 2));
  }
}

int CCurvePart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CCurvePart1Box;
  static const ElementKeys<Box> keys{
      // Eight bits: GridNumber 0 wraps to 255 lines, as the panel draws it.
      {"GridNumber", [](Box& self, const KeyArgs& a) { self.gridLines_ = static_cast<uint8_t>(int64_t{a.Number()} - 1); }},
      {"ReadMemType", IgnoreKey<Box>},
      {element_keys::kReadVar, IgnoreKey<Box>},
      {"SampleFlag", IgnoreKey<Box>},
      {"MaxSampleNumber", IgnoreKey<Box>},
      {"SampleNumber", IgnoreKey<Box>},
  };
  if (keys.Parse(*this, cursor, key, value) || ParseCurveKey(cursor, key, value)) return 1;
  // Claimed without being stored: the points arrive in pixels, so drawing needs no value range.
  if (StartsWith(key, "CurveMin") || StartsWith(key, "CurveMax")) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CCurvePart1Box::Paint(GfxContext* ctx) {
  const RECT r = PaintBackground(ctx, false);
  {
    platform::MutexLock hold(dataLock_);
    PaintCurves(ctx, true);
  }
  // PaintCurves leaves the width of the last curve it drew in the context. The grid comes after
  // the curves and so lies over them.
  GfxSetLineWidth(ctx, 1);
  GfxDrawHorizontalTicks(ctx, r.left, r.top, r.right, r.bottom, gridLines_, Colour(gridColour_));
}

int CCurvePart2Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CCurvePart2Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"Connect", Keys::Store<&Box::connect_>},
      {"HorizLine", Keys::Store<&Box::horizontalLines_>},
      {"VertLine", Keys::Store<&Box::verticalLines_>},
      {"ReadMemTypeX", IgnoreKey<Box>},
      {"ReadVarX", IgnoreKey<Box>},
      {"ReadMemTypeY", IgnoreKey<Box>},
      {"ReadVarY", IgnoreKey<Box>},
      {"SampleFlag", IgnoreKey<Box>},
      {"MaxSampleNumber", IgnoreKey<Box>},
      {"SampleNumber", IgnoreKey<Box>},
  };
  if (keys.Parse(*this, cursor, key, value) || ParseCurveKey(cursor, key, value)) return 1;
  for (const char* prefix : {"HorizMin", "HorizMax", "VertMin", "VertMax"})
    if (StartsWith(key, prefix)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CCurvePart2Box::Paint(GfxContext* ctx) {
  const RECT r = PaintBackground(ctx, true);
  platform::MutexLock hold(dataLock_);
  // connect_ matters only for curves of kind 0; the filled kinds are drawn the same either way.
  PaintCurves(ctx, connect_ != 0);
  GfxSetLineWidth(ctx, 1);
  GfxDrawHorizontalTicks(ctx, r.left, r.top, r.right, r.bottom, horizontalLines_, Colour(gridColour_));
  GfxDrawVerticalTicks(ctx, r.left, r.top, r.right, r.bottom, verticalLines_, Colour(gridColour_));
}

// ---- panel-rendered curve ----

void CCurvePart3Box::Init() {
  CElement::Init();
  rowIndex_ = 0;
  lastFetch_ = GfxRequestTickCount();
  // Lets the first Refresh ask at once instead of sitting out the pause.
  moreStrips_ = 1;
}

int CCurvePart3Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CCurvePart3Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"GridColor", Keys::Store<&Box::gridColour_>},
      {"HorizLine", Keys::Store<&Box::horizontalLines_>},
      {"VertLine", Keys::Store<&Box::verticalLines_>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// Unlike PaintBackground this has no transparent case: any style other than 0 gets the frame,
// drawn between the border fill and the background fill.
void CCurvePart3Box::PaintGrid(GfxContext* ctx) const {
  const int w = drawingWidth_, h = drawingHeight_;
  RECT g{0, 0, w, h + 2};
  const ElementState& state = PaintState(*this);
  if (frameStyle_ == 0) {
    GfxSetPenColour(ctx, Colour(borderColour_));
    GfxSetFillColour(ctx, Colour(state.backColour));
    GfxDrawRect(ctx, 0, 0, w, h);
    GfxDeflateRect(&g, 1, 1);
  } else {
    GfxFillRect(ctx, g.left, g.top, g.right, g.bottom, Colour(borderColour_));
    GfxDeflateRect(&g, 5, 5);
    DrawBorder(ctx, g.left, g.top, g.right, g.bottom, frameStyle_ == kFrameStyleOf1 ? 5 : 10);
    GfxDeflateRect(&g, 4, 4);
    GfxFillRect(ctx, g.left, g.top, g.right, g.bottom, Colour(state.backColour));
  }
  GfxDrawHorizontalTicks(ctx, g.left, g.top, g.right, g.bottom, horizontalLines_, Colour(gridColour_));
  GfxDrawVerticalTicks(ctx, g.left, g.top, g.right, g.bottom, verticalLines_, Colour(gridColour_));
}

bool CCurvePart3Box::Apply(const PassStrip& band) {
  const uint32_t height = static_cast<uint32_t>(drawingHeight_);
  // The pause counts from when the band was fetched, not from the refresh that draws it.
  lastFetch_ = band.fetchTick;
  // The band that reaches the bottom completes the picture; a pause follows.
  moreStrips_ = band.row + band.rows < height;
  if (band.result == -1) {
    // The panel is busy: the element shows its empty grid until a band comes.
    PaintGrid(cache_.get());
    pass_.ClearRows(height);
    SetDirty();
  }
  // A band the panel did not give is asked again, after the pause when it
  // was the last of the pass.
  if (band.result <= 0) {
    rowIndex_ = band.row;
    return false;
  }
  std::vector<uint8_t> picture;
  // A band that does not decode leaves its rows as they were and is not reported as drawn, but the
  // pass still moves on past it.
  if (DecodePanelPicture(band.bytes.data(), band.bytes.size(), CurrentPanelSeries() == PanelSeries::kCE, &picture)) {
    GfxDrawPicture(cache_.get(), 0, static_cast<int>(band.row), reinterpret_cast<const GfxPicture*>(picture.data()));
    pass_.Drew(band);
    SetDirty();
  }
  // Wraps to the top after the last band: with 70 rows, the band at 64 has 6 rows and (64 + 6) %
  // 70 is 0.
  rowIndex_ = (band.row + band.rows) % height;
  return true;
}

void CCurvePart3Box::Refresh() {
  // Also keeps the height that Apply divides by from being zero.
  if (drawingWidth_ <= 0 || drawingHeight_ <= 0) return;
  for (const PassStrip& band : pass_.Take()) {
    if (!cache_) break;
    Apply(band);
    // Comes after Apply, which tells pass_ through Drew or ClearRows what the rows now show.
    pass_.Dated(band);
  }
  // Bands are drawn as they come, even with the pass still running; a new pass is queued only once
  // it has ended.
  if (pass_.Asking()) return;
  const uint32_t now = GfxRequestTickCount();
  if (!moreStrips_) {
    // The unsigned difference stays right when the tick count wraps: from 4294967196 to 100 is 200
    // ms.
    if (now - lastFetch_ < kStripWaitMs) return;
    moreStrips_ = 1;
  }
  lastFetch_ = now;
  if (!cache_) {
    cache_ = GfxMakeContext(drawingWidth_, drawingHeight_);
    // Nothing is asked for without a cache to draw into; moreStrips_ is set by now, so the next
    // Refresh tries again without a pause.
    if (!cache_) return;
    PaintGrid(cache_.get());
    pass_.ClearRows(static_cast<uint32_t>(drawingHeight_));
    SetDirty();
  }
  const uint32_t height = static_cast<uint32_t>(drawingHeight_);
  const uint16_t screen = ScreenNumber();
  const uint32_t element = id_;
  const int32_t right = drawingWidth_ + 1;
  const RECT place = rect_;
  // The bands of the pass go one after the other, the rest of the pass
  // from where the last one ended.
  pass_.Ask(rowIndex_, height, kCurveStripRows, [screen, element, right, place](PassStrip& band) {
    // Both rows are inclusive: a band at row 32 with 32 rows runs from 32 to 63.
    const int32_t top = static_cast<int32_t>(band.row), bottom = top + static_cast<int32_t>(band.rows) - 1;
    ReplyBuffer reply;
    // Rows here count from the top of the element, while the fall-back adds the element's place on
    // the screen: for an element at Y 50, rows 0 to 31 become 50 to 81. Only a result of 0 leads
    // there; -1 is kept, as Apply clears the picture on it.
    int result = FetchElementImage(screen, element, 0, top, right, bottom, reply.Out());
    // A panel that does not render element parts renders the same band of
    // its screen.
    if (result == 0)
      result = FetchPanelImage(place.left, place.top + top, place.right + 1, place.top + bottom, reply.Out());
    // Speaks of whichever of the two fetches ran last.
    band.answered = PanelAnsweredLast();
    band.result = result;
    if (result > 0 && reply) band.bytes.assign(reply.get(), reply.get() + result);
  });
}

void CCurvePart3Box::StartVisit() {
  // Bands of an earlier visit are not joined to this one's, and the pass on
  // its way asks no further band.
  pass_.StartVisit();
  // The next Refresh makes a new cache with the empty grid; until then Paint leaves its target
  // untouched.
  cache_.reset();
  rowIndex_ = 0;
  lastFetch_ = GfxRequestTickCount();
  moreStrips_ = 1;
  SetDirty();
}

void CCurvePart3Box::Paint(GfxContext* ctx) {
  if (!cache_) return;
  GfxCopyContextRegion(ctx, cache_.get(), 0, 0, drawingWidth_, drawingHeight_, 0, 0);
}

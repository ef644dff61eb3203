#include "vistell/elements/move_picture_box.h"

#include <cstdlib>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_picture_format.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr uint32_t kPassSpacingMs = 100;
constexpr size_t kBmpHeaderBytes = 26;
constexpr size_t kBmpWidthAt = 18, kBmpHeightAt = 22;
// The panel's screen is at most 1024 pixels wide; a band wider or higher
// than this is no answer of a panel.
constexpr int32_t kLargestSide = 1024;

}  // namespace

platform::ReadResult DecodePanelPicture(const uint8_t* reply, size_t length, bool seriesCE,
                                        std::vector<uint8_t>* picture) {
  using platform::ReadResult;
  if (!reply || length == 0 || !picture) return ReadResult::Short();
  if (seriesCE && length >= 2 && reply[0] == 'B' && reply[1] == 'M') {
    if (length < kBmpHeaderBytes) return ReadResult::Short();
    platform::ByteReader in(reply, length);
    in.Seek(kBmpWidthAt);
    const int32_t w = in.I32LE();
    in.Seek(kBmpHeightAt);
    const int64_t h = std::abs(static_cast<int64_t>(in.I32LE()));
    if (!in.ok()) return ReadResult::Short();
    if (w <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide) return ReadResult::Refused();
    const std::int64_t bytes = GfxGetPictureBytes(0, 0, w - 1, static_cast<int>(h) - 1);
    if (bytes <= 0) return ReadResult::Refused();
    std::vector<uint8_t> made(static_cast<size_t>(bytes));
    if (GfxBmpToPicture(reply, length, made.data(), made.size()) <= 0) return ReadResult::Refused();
    if (!GfxPictureFits(made.data(), made.size())) return ReadResult::Refused();
    *picture = std::move(made);
    return ReadResult::Valid();
  }
  if (length < static_cast<size_t>(kGfxPictureHeaderBytes)) return ReadResult::Short();
  if (!GfxPictureFits(reply, length)) return ReadResult::PastEnd();
  picture->assign(reply, reply + length);
  return ReadResult::Valid();
}

void CMovePart7Box::Init() {
  CElement::Init();
  rowIndex_ = 0;
  lastPass_ = GfxRequestTickCount();
}

void CMovePart7Box::StartVisit() {
  // Rows of an earlier visit are not joined to this one's (the read drops
  // the row on its way with the new visit): the screen shows through until
  // the rows come, as when the element was made.
  cache_.reset();
  rowIndex_ = 0;
  SetDirty();
}

void CMovePart7Box::Apply(const Band& band) {
  std::vector<uint8_t> picture;
  if (DecodePanelPicture(band.reply.data(), band.reply.size(), CurrentPanelSeries() == PanelSeries::kCE,
                         &picture)) {
    GfxDrawPicture(cache_.get(), 0, static_cast<int>(rowIndex_), picture.data());
    rowRead_.DrewRows(rowIndex_, 1);
    rowIndex_ = (rowIndex_ + 1) % static_cast<uint32_t>(drawingHeight_);
  }
  // A failed or unusable answer keeps the rows already shown; the same row
  // is asked for again after the next wait. The wait counts from the answer,
  // as a pass that asks the panel itself ends when the answer is in.
  lastPass_ = band.arrived;
}

void CMovePart7Box::Refresh() {
  if (drawingWidth_ <= 0 || drawingHeight_ <= 0) return;
  if (!cache_) {
    cache_ = GfxMakeContext(drawingWidth_, drawingHeight_);
    if (!cache_) return;
    rowRead_.ClearRows(static_cast<uint32_t>(drawingHeight_));
    // Until the first rows arrive the screen shows through.
    GfxSetTransparentColour(cache_.get(), g_GfxTransparentKey);
    GfxClearContext(cache_.get(), g_GfxTransparentKey);
  }
  if (rowRead_.Asking()) {
    const std::optional<Band> band = rowRead_.Take();
    if (!band) return;
    Apply(*band);
    rowRead_.Answered(band->answered);
  }
  if (GfxRequestTickCount() - lastPass_ <= kPassSpacingMs) return;
  const int32_t x0 = rect_.left, y0 = rect_.top + static_cast<int32_t>(rowIndex_);
  const int32_t x1 = rect_.right, y1 = y0 + 1;
  rowRead_.Ask([x0, y0, x1, y1](Band& band) {
    ReplyBuffer reply;
    const int length = FetchPanelImage(x0, y0, x1, y1, reply.Out());
    band.answered = PanelAnsweredLast();
    band.arrived = GfxRequestTickCount();
    if (length > 0 && reply) band.reply.assign(reply.get(), reply.get() + length);
  });
}

void CMovePart7Box::Paint(GfxContext* ctx) {
  if (!cache_) return;
  GfxCopyContextRegion(ctx, cache_.get(), 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, 0, 0);
}

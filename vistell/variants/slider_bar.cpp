/*
 * Turns a panel value into the place of a button on a bar and passes pen input on to the panel.
 * Refresh stores the polled value, ButtonCentre scales it by the minimum and range from the
 * project, and PaintSlider draws from that result. The pen methods never change value_; they only
 * keep the capture and the drag flag and send touches. Parsing depends on key order: the read
 * format has to be known before the bounds, the minimum before the maximum, and the button
 * picture's record before its fields.
 */
#include "vistell/variants/slider_bar.h"

#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/value_text.h"

namespace {

// The dots of the default button repeat every four pixels.
constexpr int kDotPitch = 4;

}  // namespace

CSliderBar::~CSliderBar() {
  // Releases the capture only if it is this slider's own, so destroying one slider does not take
  // the pen from another element.
  if (GetCapturedElement() == this) ReleaseCapturedElement();
}

int CSliderBar::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CSliderBar;
  using Keys = ElementKeys<Box>;
  // Converts a bound with the read format in force at that moment; a format that changes later
  // does not convert it again.
  static constexpr auto parsed = [](const Box& self, const char* text) {
    uint32_t raw = 0;
    GfxTextToValue(self.readFormat_, text, &raw);
    return raw;
  };
  // "BtnTransEffect" makes the button picture's record; keys before it go.
  static constexpr auto buttonField = [](Box& self, const char* text, auto field) {
    if (self.button_) (*self.button_).*field = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  };
  static const Keys keys{
      {"ShowStyle", Keys::Store<&Box::vertical_>},
      {"StartStyle", Keys::Store<&Box::fromFarEnd_>},
      {"ButtonLength", Keys::Store<&Box::buttonLength_>},
      {"BarLength", Keys::Store<&Box::barLength_>},
      {"MinValue", [](Box& self, const KeyArgs& a) { self.minimum_ = parsed(self, a.value); }},
      {"MaxValue",
       [](Box& self, const KeyArgs& a) {
         self.maximum_ = parsed(self, a.value);
         // The range is fixed when the maximum is read, so a minimum that follows would not be
         // counted in. Bounds of 100 and 200 give 100. Equal bounds would give 0, and ButtonCentre
         // divides by the range, hence the 1.
         self.range_ = static_cast<int32_t>(self.maximum_ - self.minimum_);
         if (self.range_ == 0) self.range_ = 1;
       }},
      {"BtnTransEffect",
       [](Box& self, const KeyArgs& a) {
         // A repeated key keeps the existing record and the fields already set in it, and changes
         // only the flag.
         if (!self.button_) self.button_ = std::make_unique<GfxPictureRef>();
         self.button_->colourFlag = a.Number();
       }},
      {"BtnTransColor", [](Box& self, const KeyArgs& a) { buttonField(self, a.value, &GfxPictureRef::colour); }},
      {"BtnPictureOffset", [](Box& self, const KeyArgs& a) { buttonField(self, a.value, &GfxPictureRef::key); }},
      {"BtnPictureCoordX", [](Box& self, const KeyArgs& a) { buttonField(self, a.value, &GfxPictureRef::x); }},
      {"BtnPictureCoordY", [](Box& self, const KeyArgs& a) { buttonField(self, a.value, &GfxPictureRef::y); }},
      {"BtnPictureAlign", [](Box& self, const KeyArgs& a) { buttonField(self, a.value, &GfxPictureRef::alignment); }},
      {"BtnUsePictureCoord", IgnoreKey<Box>},
  };
  // The panel's loader reports the slider's own keys as not taken.
  if (keys.Parse(*this, cursor, key, value)) return 0;
  return CElement::ParseProperty(cursor, key, value);
}

void CSliderBar::Refresh() {
  uint8_t buffer[4] = {};
  // A failed read keeps the last value, so the button stays where it was.
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  value_ = FirstItemValue(buffer, sizeof(buffer), readItem_.memLen);
}

int CSliderBar::ButtonCentre() const {
  const int left = 0, top = 0, right = drawingWidth_ - 1, bottom = drawingHeight_ - 1;
  const int half = buttonLength_ / 2;
  // The centre can travel the length minus the button. For a width of 100 and a button of 20 the
  // track is 99 - 0 - 20 = 79; half the range gives 39.5, cut to 39, and the centre lands at 0 +
  // 10 + 39 = 49.
  const int track = vertical_ ? bottom - top - buttonLength_ : right - left - buttonLength_;
  // Measured from the minimum, as the range is; a value below it rests at
  // the start. One above the maximum goes beyond the end, as on the panel.
  double from = 0;
  // Decimal values and bounds are signed, all other formats unsigned. Subtracting as doubles keeps
  // a value below the minimum negative instead of wrapping round to a large number.
  if (readFormat_ == kGfxKindDecimal) {
    from = static_cast<double>(static_cast<int32_t>(value_)) - static_cast<int32_t>(minimum_);
  } else {
    from = static_cast<double>(value_) - static_cast<double>(minimum_);
  }
  if (from < 0) from = 0;
  // The range is read back as unsigned, so a span above 2147483647, which is negative in int32_t,
  // still divides correctly.
  const double share = from / static_cast<double>(static_cast<uint32_t>(range_));
  const int d = static_cast<int>(TruncateToWord(track * share));
  if (vertical_) return fromFarEnd_ ? top + half + d : bottom - half - d;
  return fromFarEnd_ ? right - half - d : left + half + d;
}

void CSliderBar::PaintSlider(GfxContext* ctx, int x, int y) {
  if (!ctx) return;
  const ElementState& state = PaintState(*this);
  GfxSetLineWidth(ctx, 1);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  const RECT box{x, y, x + drawingWidth_ - 1, y + drawingHeight_ - 1};
  const int half = buttonLength_ / 2;
  // ButtonCentre counts from the element's own edge, so the paint offset is added along the bar's
  // axis only.
  const int centre = ButtonCentre() + (vertical_ ? y : x);
  const RECT button = vertical_ ? RECT{box.left, centre - half, box.right, centre + half}
                                : RECT{centre - half, box.top, centre + half, box.bottom};
  // Without a state picture the bar shows the value by its two colours. With one, no bar is drawn
  // and the button alone marks the place.
  if (state.pictureOffset == -1) {
    const int midX = (box.left + box.right) >> 1, midY = (box.top + box.bottom) >> 1;
    // Half the thickness lies on each side of the middle line, so the bar is an odd number of
    // pixels thick: 10 gives 5 + 1 + 5 = 11.
    const int bh = barLength_ / 2;
    RECT bar = vertical_ ? RECT{midX - bh, box.top, midX + bh, box.bottom}
                         : RECT{box.left, midY - bh, box.right, midY + bh};
    GfxSetPenColour(ctx, static_cast<GfxColour>(borderColour_));
    GfxDrawBoxOutline(ctx, bar.left, bar.top, bar.right, bar.bottom);
    // Shrinking by one keeps the two fills off the border just drawn.
    GfxDeflateRect(&bar, 1, 1);
    const auto fg = static_cast<GfxColour>(state.foreColour), bg = static_cast<GfxColour>(state.backColour);
    if (vertical_) {
      // The filled part runs from the value's start end to the centre.
      GfxFillRect(ctx, bar.left, bar.top, bar.right, centre, fromFarEnd_ ? fg : bg);
      GfxFillRect(ctx, bar.left, centre, bar.right, bar.bottom, fromFarEnd_ ? bg : fg);
    } else {
      GfxFillRect(ctx, bar.left, bar.top, centre, bar.bottom, fromFarEnd_ ? bg : fg);
      GfxFillRect(ctx, centre, bar.top, bar.right, bar.bottom, fromFarEnd_ ? fg : bg);
    }
  } else {
    GfxDrawPictureRef(ctx, box.left, box.top, box.right, box.bottom, StatePictureRef(state), 0, 0);
  }
  // The button comes after the bar or picture because it has to cover the seam between the two
  // colours; the state's text goes over everything.
  if (button_) {
    GfxDrawPictureRef(ctx, button.left, button.top, button.right, button.bottom, *button_, 0, 0);
  } else {
    PaintDefaultButton(ctx, button);
  }
  DrawStateTextPicture(ctx, box, state);
}

// The rectangle is taken by value, so shrinking it here leaves the caller's button untouched.
void CSliderBar::PaintDefaultButton(GfxContext* ctx, RECT r) {
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawBoxOutline(ctx, r.left, r.top, r.right, r.bottom);
  GfxDeflateRect(&r, 1, 1);
  GfxSetPenColour(ctx, g_GfxWhiteColour);
  GfxDrawHLine(ctx, r.left, r.right, r.top);
  GfxDrawVLine(ctx, r.left, r.top, r.bottom);
  // Only the left and top sides move in, which saves the white highlight lines from the face fill.
  GfxDeflateRectSides(&r, 1, 1, 0, 0);
  GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, g_GfxShadowColour);
  const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
  // Each pass draws four rows, each shifted one pixel to the right of the one above, with white
  // and black alternating, which gives diagonals. The row checks stop the last pass at the bottom
  // edge when the height is not a multiple of four.
  for (int row = t; row <= b; row += kDotPitch) {
    GfxSetPenColour(ctx, g_GfxWhiteColour);
    for (int col = l; col <= rt; col += kDotPitch) GfxDrawPixel(ctx, col, row);
    if (row + 2 <= b)
      for (int col = l + 2; col <= rt; col += kDotPitch) GfxDrawPixel(ctx, col, row + 2);
    GfxSetPenColour(ctx, g_GfxBlackColour);
    if (row + 1 <= b)
      for (int col = l + 1; col <= rt; col += kDotPitch) GfxDrawPixel(ctx, col, row + 1);
    if (row + 3 <= b)
      for (int col = l + 3; col <= rt; col += kDotPitch) GfxDrawPoint(ctx, col, row + 3);
  }
}

void CSliderBar::SendPen(uint32_t event, int x, int y) const {
  POINT point{x, y};
  // The point is converted in place, so the touch carries panel coordinates. A slider without a
  // screen passes a null owner.
  WindowClientToPanelPoint(screen_ ? screen_->GetOwner() : nullptr, point);
  SendTouchEvent(event, ScreenNumber(), point.x, point.y);
}

int CSliderBar::PenDown(int x, int y) {
  SetCapturedElement(this);
  dragging_ = 1;
  SendPen(kTouchPenDown, x, y);
  return 1;
}

int CSliderBar::PenMove(int x, int y) {
  // A move without a preceding PenDown sends nothing, yet still returns 1.
  if (dragging_) SendPen(kTouchPenMove, x, y);
  return 1;
}

int CSliderBar::PenUp(int x, int y) {
  // The capture may have gone to another element during the drag; that one is left alone, while
  // the flag is cleared and the pen-up sent in either case.
  if (GetCapturedElement() == this) ReleaseCapturedElement();
  dragging_ = 0;
  SendPen(kTouchPenUp, x, y);
  return 1;
}

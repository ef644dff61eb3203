/*
 * Forwards a press and a release on a project-placed key to the panel as touches, and paints the
 * key pressed from PenDown until PenUp by way of pressed_.
 */
#include "vistell/elements/keypad_button.h"

#include "vistell/core/element_keys.h"
#include "vistell/core/hmi_view.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"

namespace {

constexpr int kFaceInset = 4;

}  // namespace

void CKeypadButton::Init() {
  CElement::Init();
  pressed_ = 0;
  asciiValue_ = 0;
}

int CKeypadButton::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CKeypadButton>;
  static const Keys keys{{"ASCIIValue", Keys::Store<&CKeypadButton::asciiValue_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CKeypadButton::PenDown(int x, int y) {
  // Taken before the touch is sent, so that the release comes back to this key even when the pen
  // has moved off it.
  SetCapturedElement(this);
  SendElementTouch(*this, kTouchPenDown, x, y);
  pressed_ = 1;
  return 1;
}

int CKeypadButton::PenUp(int x, int y) {
  // Only the holder gives the capture back; if another element has taken it since, that capture
  // stays.
  if (GetCapturedElement() == this) ReleaseCapturedElement();
  SendElementTouch(*this, kTouchPenUp, x, y);
  pressed_ = 0;
  return 1;
}

void CKeypadButton::Paint(GfxContext* context) {
  const ElementState state = TouchState(*this);
  RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  GfxFillRect(context, r.left, r.top, r.right, r.bottom, static_cast<GfxColour>(state.foreColour));
  DrawFacePicture(context, r, state);
  // Style 1 has two borders: this outer one never changes, the inner one follows pressed_.
  if (frameStyle_ == kFrameStyleOf1) {
    DrawBorder(context, r.left, r.top, r.right, r.bottom, kFrameStyleOf1);
    GfxDeflateRect(&r, kFaceInset, kFaceInset);
  }
  DrawBorder(context, r.left, r.top, r.right, r.bottom, pressed_ ? kFrameStyleOf2 : kFrameStyleOf1);
  GfxDeflateRect(&r, kFaceInset, kFaceInset);
  DrawStateTextPicture(context, r, state);
}

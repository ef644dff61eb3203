/*
 * Refresh takes a button's state from its read item and, for the types with a window, lets
 * FollowFocus open, move or close that window as the panel's input focus comes and goes. The pen
 * methods change the capture and pressed_ and pass the touch on; Paint draws from the fields that
 * the last Refresh and pen event left. SubType, the high half of typeCode_, picks the path in the
 * button and the function key, while the aux key compares the whole code. Both kin reuse
 * FollowFocus and supply their own window through the virtual OpenWindow.
 */
#include "vistell/elements/hmi_button.h"

#include <cstring>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/element_windows.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/value_text.h"

namespace {

constexpr uint16_t kRoundStyle = 9;
constexpr int kFaceInset = 4;
constexpr uint32_t kFunctionKeyTypeBits = 0xC;
constexpr uint32_t kAuxKeypadCode = 0x60001;
constexpr uint32_t kAuxPasswordTableCode = 0x2000C;
constexpr const char* kCeLoginWindow = "CPwdKeypadWinCE";

BlinkClock g_buttonBlink;

bool Named(const char* text, const char* name) { return std::strcmp(text, name) == 0; }

uint16_t StyleOfText(const char* value) {
  if (Named(value, "1")) return kFrameStyleOf1;
  if (Named(value, "2")) return kRoundStyle;
  if (Named(value, "3")) return kFrameStyleOf3;
  return 0;
}

// A low byte of 1, 2 or 3 decides alone and the high byte is dropped: 0x0502 gives kRoundStyle.
// With another low byte only bits 8 to 15 are kept, so 0x0504 gives 0x0500.
uint16_t StyleOfNumber(int32_t number) {
  switch (number & 0xFF) {
    case 1:
      return kFrameStyleOf1;
    case 2:
      return kRoundStyle;
    case 3:
      return kFrameStyleOf3;
    default:
      return static_cast<uint16_t>(number & 0xFF00);
  }
}

}  // namespace

void CHMIButton::Init() {
  CElement::Init();
  goToScreen_ = 1;
  intNum_ = 4;
  dotNum_ = 0;
  dispAsterisk_ = 0;
  maxValue_ = 100;
  minValue_ = 0;
  // Only forgets the pointer; closing a window is the work of FollowFocus.
  window_ = nullptr;
  invalidState_ = 0;
}

// The button's own keys are tried first and the rest go to CElement. Handlers act at once, in
// project order, so MaxValue and MinValue are converted with whatever writeFormat_ holds when they
// arrive.
int CHMIButton::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // The number is the length of a macro body, which is skipped so that its contents are not read
  // as keys.
  static constexpr ElementKeys<CHMIButton>::Take take0 = [](CHMIButton&, const KeyArgs& a) {
    a.cursor.SkipBlock(a.Number());
  };
  static const ElementKeys<CHMIButton> keys{
      {element_keys::kStyle,
       [](CHMIButton& self, const KeyArgs& a) {
         // Bit 0 selects the text form, as in 0x60001; otherwise both function key bits select the
         // number form, as in 0x2000C. A type with neither keeps the frameStyle_ it has.
         if (self.typeCode_ & 1)
           self.frameStyle_ = StyleOfText(a.value);
         else if ((self.typeCode_ & kFunctionKeyTypeBits) == kFunctionKeyTypeBits)
           self.frameStyle_ = StyleOfNumber(a.Number());
       }},
      {"MaxValue",
       [](CHMIButton& self, const KeyArgs& a) { GfxTextToValue(self.writeFormat_, a.value, &self.maxValue_); }},
      {"MinValue",
       [](CHMIButton& self, const KeyArgs& a) { GfxTextToValue(self.writeFormat_, a.value, &self.minValue_); }},
      {"IntNum", [](CHMIButton& self, const KeyArgs& a) { self.intNum_ = static_cast<uint8_t>(a.Number()); }},
      {"DotNum", [](CHMIButton& self, const KeyArgs& a) { self.dotNum_ = static_cast<uint8_t>(a.Number()); }},
      {"DispAsterisk",
       [](CHMIButton& self, const KeyArgs& a) { self.dispAsterisk_ = static_cast<uint32_t>(a.Number()); }},
      {"GoToScreen", [](CHMIButton& self, const KeyArgs& a) { self.goToScreen_ = static_cast<int16_t>(a.Number()); }},
      {"ButtonOnMacroLen", take0},
      {"ButtonOffMacroLen", take0},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// Types 1 to 5 take a state from the read item; type 6 only follows the focus. When the read
// fails, the state, the invalid mark and the pressed look stay as the last good read left them.
void CHMIButton::Refresh() {
  const uint16_t sub = SubType();
  const size_t bytes = ItemSizeOfMemLen(readItem_.memLen) * readItem_.count;
  if (sub <= 5 && bytes != 0) {
    std::vector<uint8_t> buffer(bytes, 0);
    if (ReadItemValues(ScreenNumber(), id_, readItem_, buffer.data(), buffer.size())) {
      bool chosen = true;
      if (sub >= 1 && sub <= 4) {
        // The first byte alone is the state here, whatever the size of the item.
        stateValue_ = buffer[0];
      } else if (sub == 5) {
        // A state number fits a word: of a double word only the low word
        // counts, so BCD 0x00010002 is state 2.
        platform::ByteReader in(buffer);
        const uint32_t first = TakeItemValue(in, ItemSizeOfMemLen(readItem_.memLen) == 1 ? 1 : 2);
        uint32_t converted = 0;
        // The conversion must come before the state is compared: BCD 0x12 is state 12, not 18.
        GfxConvertBcdValue(first, &converted, readItem_.memLen, readFormat_, 0x31);
        stateValue_ = static_cast<uint16_t>(converted);
      } else {
        chosen = false;
      }
      if (chosen) {
        // States count from 0, so with a stateCount_ of 4 the value 3 is valid and 4 makes Paint
        // show the invalid face.
        invalidState_ = stateValue_ >= stateCount_;
        if (stateValue_ != stateIndex_) SelectState(stateValue_);
        // For types 3 and 4 the panel decides the pressed look, with 0 as released. The pen
        // methods leave pressed_ alone for them.
        if (sub == 3 || sub == 4) pressed_ = stateValue_;
      }
    }
  }
  if (sub != 6) return;
  uint16_t screen = 0;
  uint32_t element = 0;
  GetInputFocus(&screen, &element, nullptr);
  const bool here = screen == ScreenNumber() && element == id_;
  SetStateTwinkle(state_, here);
  FollowFocus(here, false);
}

// Runs on every refresh, so a window_ that is already set is moved, or left in place with
// keepPosition, and not opened again. If OpenWindow opens nothing, window_ stays null and the next
// refresh with the focus tries again.
bool CHMIButton::FollowFocus(bool focusHere, bool keepPosition) {
  if (!focusHere) {
    CloseElementWindow(window_);
    return false;
  }
  if (!window_)
    OpenWindow();
  else if (!keepPosition)
    FollowPanelWindowPosition(window_);
  return true;
}

void CHMIButton::OpenWindow() { OpenKeypadWindow(); }

void CHMIButton::OpenKeypadWindow() {
  // The keypad kind follows writeFormat_, the same format in which the limits were parsed.
  const ElementWindowKind kind = RangeKeypadKind(writeFormat_);
  const KeypadSetup setup = RangeKeypadSetup(minValue_, maxValue_, writeFormat_, dotNum_, dispAsterisk_ != 0);
  window_ = OpenElementWindow(kind, PanelWindowRect(kind, 0), &setup);
}

// Takes the capture first, then gives it back for a locked level, for type 6 and for types 3 and
// 4. Type 10 keeps the capture without looking pressed. The pen down is sent in each of these
// cases.
int CHMIButton::ButtonPenDown(int x, int y) {
  SetCapturedElement(this);
  const uint16_t sub = SubType();
  if (LevelLocked(level_) || sub == 6) {
    ReleaseCapturedElement();
  } else if (sub == 3 || sub == 4) {
    ReleaseCapturedElement();
  } else if (sub != 10) {
    pressed_ = 1;
  }
  SendElementTouch(*this, kTouchPenDown, x, y);
  return 1;
}

int CHMIButton::PenDown(int x, int y) { return ButtonPenDown(x, y); }

int CHMIButton::PenUp(int x, int y) {
  // Comes before the level test, so a button that becomes locked while held still lets go of the
  // capture.
  if (GetCapturedElement() == this) ReleaseCapturedElement();
  if (LevelLocked(level_)) return 1;
  const uint16_t sub = SubType();
  if (sub != 3 && sub != 4) pressed_ = 0;
  SendElementTouch(*this, kTouchPenUp, x, y);
  return 1;
}

int CHMIButton::PenMove(int x, int y) {
  // Holding the capture marks a press in progress; types that gave it back on pen down stop here.
  // The edges count as inside, so the press holds at rect_.right and ends one pixel beyond.
  if (GetCapturedElement() != this) return 0;
  if (x >= rect_.left && x <= rect_.right && y >= rect_.top && y <= rect_.bottom) return 0;
  // Released where the pen left. The capture goes with it, so the pen up
  // still to come is the screen's, as any pen up no element takes.
  PenUp(x, y);
  return 0;
}

void CHMIButton::PaintInvalidState(GfxContext* context, int x, int y, int w, int h) {
  // The corners are inclusive, hence the - 1: a w of 100 covers x to x + 99.
  GfxFillRect(context, x, y, x + w - 1, y + h - 1, g_GfxBlackColour);
  DrawBorder(context, x, y, x + w - 1, y + h - 1, kFrameStyleOf1);
}

void CHMIButton::Paint(GfxContext* context) {
  if (!state_) return;
  const int w = drawingWidth_, h = drawingHeight_;
  if (invalidState_) {
    PaintInvalidState(context, 0, 0, w, h);
    return;
  }
  const ElementState state = TouchState(*this);
  const GfxColour face = static_cast<GfxColour>(state.foreColour);
  RECT r{0, 0, w - 1, h - 1};
  // Fills the whole drawing with the transparent key first, so pixels that no later step covers
  // keep that colour.
  GfxSetPenAndFillColour(context, g_GfxTransparentKey);
  GfxDrawRect(context, 0, 0, w, h);
  const int frame = pressed_ ? kFrameStyleOf2 : kFrameStyleOf1;
  // The outer border stays the same and only the inner one follows pressed_. The two insets take 4
  // each from every side, so a 100 by 50 button leaves 8,8 to 91,41 for the padlock and the text.
  if (frameStyle_ == kFrameStyleOf1) {
    GfxFillRect(context, r.left, r.top, r.right, r.bottom, face);
    DrawFacePicture(context, r, state);
    DrawBorder(context, r.left, r.top, r.right, r.bottom, kFrameStyleOf1);
    GfxDeflateRect(&r, kFaceInset, kFaceInset);
    DrawBorder(context, r.left, r.top, r.right, r.bottom, frame);
    GfxDeflateRect(&r, kFaceInset, kFaceInset);
  } else if (frameStyle_ == kRoundStyle) {
    PaintRoundFace(context, r, w, h, state, pressed_ != 0);
  } else if (frameStyle_ == kFrameStyleOf3) {
    // Neither a face fill nor a border is drawn here, so the frame chosen from pressed_ is not
    // used.
    GfxSetTransparentColour(context, g_GfxTransparentKey);
    DrawFacePicture(context, r, state);
  } else {
    GfxFillRect(context, r.left, r.top, r.right, r.bottom, face);
    DrawFacePicture(context, r, state);
    DrawBorder(context, r.left, r.top, r.right, r.bottom, frame);
    GfxDeflateRect(&r, kFaceInset, kFaceInset);
  }
  if (LevelLocked(level_)) DrawFacePadlock(context, r, w, h);
  DrawStateTextPicture(context, r, state);
  // Comes last because the blink applies to the finished drawing.
  if (state.twinkle) g_buttonBlink.Apply(context, w, h);
}

// ---- function key ----

void CFunctionKey::Refresh() {
  const uint16_t sub = SubType();
  if (sub != 2 && sub != 3) return;
  uint16_t screen = 0;
  uint32_t element = 0;
  GetInputFocus(&screen, &element, nullptr);
  const bool here = screen == ScreenNumber() && element == id_;
  // Twinkling is only switched off here; gaining the focus does not switch it on, as it does for a
  // type 6 button.
  if (!here) SetStateTwinkle(state_, false);
  // The CE login window stays where the panel first put it.
  const bool keep = window_ && std::strcmp(window_->GetTypeName(), kCeLoginWindow) == 0;
  FollowFocus(here, keep);
}

// Types 1 to 4 report the touch without capture or pressed look, so a later PenMove finds no
// capture and does nothing. Types 6 and 11 consume the touch and send nothing.
int CFunctionKey::PenDown(int x, int y) {
  switch (SubType()) {
    case 1:
    case 2:
    case 3:
    case 4:
      SendElementTouch(*this, kTouchPenDown, x, y);
      return 1;
    case 6:
    case 11:
      return 1;
    default:
      return ButtonPenDown(x, y);
  }
}

void CFunctionKey::OpenWindow() {
  const uint16_t sub = SubType();
  if (sub != 2 && sub != 3) return;
  const ElementWindowKind kind = sub == 2 ? ElementWindowKind::kPasswordTable : ElementWindowKind::kPasswordKeypad;
  window_ = OpenElementWindow(kind, PanelWindowRect(kind, 0), nullptr);
}

// ---- aux key ----

int CHMiAuxkey::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CHMiAuxkey>;
  static const Keys keys{{"KeyID", Keys::Store<&CHMiAuxkey::keyId_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CHMIButton::ParseProperty(cursor, key, value);
}

void CHMiAuxkey::Refresh() {
  if (typeCode_ != kAuxKeypadCode && typeCode_ != kAuxPasswordTableCode) return;
  uint16_t screen = 0;
  uint32_t element = 0;
  GetInputFocus(&screen, &element, nullptr);
  // The focus names an aux key by screen 0 and its KeyID, not by the element's own screen number
  // and id_.
  FollowFocus(screen == 0 && element == keyId_, false);
}

void CHMiAuxkey::OpenWindow() {
  if (typeCode_ == kAuxPasswordTableCode) {
    window_ = OpenElementWindow(ElementWindowKind::kPasswordTable, PanelWindowRect(ElementWindowKind::kPasswordTable, 0),
                                nullptr);
    return;
  }
  // Refresh lets only two type codes through, so on that path this is the keypad code. Its limits
  // come from the inherited MinValue and MaxValue keys.
  OpenKeypadWindow();
}

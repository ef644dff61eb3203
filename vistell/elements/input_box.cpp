/*
 * Two input boxes, one for numbers and one for strings, show a panel item and mirror the panel's
 * own typing. Refresh reads the item, turns it into text and then checks the input focus: with the
 * focus here the box twinkles, picks up the typed text and, depending on active_, opens or moves a
 * keypad window; without it these are undone. Paint relies on what Refresh stored and treats the
 * twinkle as the sign that typing is going on. Both boxes share the keypad keys of the project,
 * the text masking and a frame drawn in two halves, PaintInputFace before the text and
 * FinishInputFrame after it.
 */
#include "vistell/elements/input_box.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/byte_io.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/element_font.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/key_face.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/number_format.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/value_text.h"

namespace {

// All number boxes share this clock and all string boxes the next one; Paint applies it only while
// the box twinkles.
BlinkClock g_numberBlink;
BlinkClock g_stringBlink;

constexpr uint8_t kKindSigned = 2;
constexpr uint8_t kKindFloat = 6;

// "Name" followed by a language number (none = 0) into entry n of the list.
bool ParseLanguageEntry(const char* key, const char* name, const char* value, std::vector<int32_t>& list) {
  // Only the start of the key has to match, and the rest is the language: CLRKeyTextOffset2 fills
  // entry 2 and a bare CLRKeyTextOffset entry 0. A number outside the list is dropped, yet the key
  // still counts as taken. The list must already have its size, which ResetKeypadKeys gives it.
  const size_t length = std::strlen(name);
  if (std::strncmp(key, name, length) != 0) return false;
  const int32_t n = key[length] ? ProjectNumber(key + length) : 0;
  if (n >= 0 && n < g_TotalLanguage && static_cast<size_t>(n) < list.size())
    list[static_cast<size_t>(n)] = ProjectNumber(value);
  return true;
}

// The keypad rectangle a project gives stays within the coordinates a panel
// window can have, whatever the project's numbers.
int32_t PanelCoordinate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }
// The sum is made in 64 bits, so it cannot overflow before it is clamped: a left of 32000 and a
// width of 2000 give 32767.
int32_t SaturatedSum(int32_t a, int32_t b) { return PanelCoordinate(int64_t{a} + b); }

// A limit item scaled as the value is, without any BCD conversion.
uint32_t ScaleLimit(uint32_t raw, const NumberFormat& f) {
  // With a neutral scale the raw bits go back untouched, which spares them the trip through
  // double.
  if (f.gain == 1.0 && f.offset == 0.0) return raw;
  double v = 0;
  if (f.kind == kKindFloat)
    v = GfxFloatBitsToDouble(raw);
  else if (f.kind == kKindSigned)
    v = static_cast<int32_t>(raw);
  else
    v = raw;
  double r = v * f.gain;
  // Rounding comes before the offset is added. An unsigned 257 with gain 0.1, offset 5 and
  // roundoff set becomes 25.7, then 26, then 31. Only floats keep decimals; other kinds round to
  // whole numbers.
  if (f.roundoff) r = GfxRoundDecimals(r, f.kind == kKindFloat ? f.dotNum : 0);
  r += f.offset;
  return f.kind == kKindFloat ? GfxDoubleToFloatBits(r) : TruncateToWord(r);
}

}  // namespace

// ---- keypad keys ----

int InputKeypadKeys::Parse(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = InputKeypadKeys;
  // Left and top must come before width and height in the project, because right and bottom are
  // computed from them on the spot: left 100 and width 300 give right 400. The numeric and ASCII
  // key captions share one field, as do their fonts, so the later key wins.
  static const ElementKeys<Keys> keys{
      {"RangeFontColor", [](Keys& k, const KeyArgs& a) { k.setup.rangeColour = static_cast<uint32_t>(a.Number()); }},
      {"KeypadBgColor", [](Keys& k, const KeyArgs& a) { k.setup.backColour = static_cast<uint32_t>(a.Number()); }},
      {"TitlebarFgColor",
       [](Keys& k, const KeyArgs& a) { k.setup.titleTextColour = static_cast<uint32_t>(a.Number()); }},
      {"TitlebarBgColor", [](Keys& k, const KeyArgs& a) { k.setup.titleColour = static_cast<uint32_t>(a.Number()); }},
      {"NumKeyFgColor", [](Keys& k, const KeyArgs& a) { k.setup.keyCaption = static_cast<uint32_t>(a.Number()); }},
      {"AscKeyFgColor", [](Keys& k, const KeyArgs& a) { k.setup.keyCaption = static_cast<uint32_t>(a.Number()); }},
      {"CLRKeyFgColor", [](Keys& k, const KeyArgs& a) { k.setup.clr.caption = static_cast<uint32_t>(a.Number()); }},
      {"CLRKeyBgColor", [](Keys& k, const KeyArgs& a) { k.setup.clr.face = static_cast<uint32_t>(a.Number()); }},
      {"DELKeyFgColor", [](Keys& k, const KeyArgs& a) { k.setup.del.caption = static_cast<uint32_t>(a.Number()); }},
      {"DELKeyBgColor", [](Keys& k, const KeyArgs& a) { k.setup.del.face = static_cast<uint32_t>(a.Number()); }},
      {"ENTERKeyFgColor", [](Keys& k, const KeyArgs& a) { k.setup.enter.caption = static_cast<uint32_t>(a.Number()); }},
      {"ENTERKeyBgColor", [](Keys& k, const KeyArgs& a) { k.setup.enter.face = static_cast<uint32_t>(a.Number()); }},
      {"ALTKeyFgColor", [](Keys& k, const KeyArgs& a) { k.setup.alt.caption = static_cast<uint32_t>(a.Number()); }},
      {"ALTKeyBgColor", [](Keys& k, const KeyArgs& a) { k.setup.alt.face = static_cast<uint32_t>(a.Number()); }},
      {"KeyPadLeft", [](Keys& k, const KeyArgs& a) { k.rect.left = PanelCoordinate(a.Number()); }},
      {"KeyPadTop", [](Keys& k, const KeyArgs& a) { k.rect.top = PanelCoordinate(a.Number()); }},
      {"KeyPadWidth", [](Keys& k, const KeyArgs& a) { k.rect.right = SaturatedSum(k.rect.left, a.Number()); }},
      {"KeyPadHeight", [](Keys& k, const KeyArgs& a) { k.rect.bottom = SaturatedSum(k.rect.top, a.Number()); }},
      {"TitlebarHeight", [](Keys& k, const KeyArgs& a) { k.setup.titleHeight = a.Number(); }},
      {"NumKeyfontIdx", [](Keys& k, const KeyArgs& a) { k.setup.keyFont = a.Number(); }},
      {"AscKeyfontIdx", [](Keys& k, const KeyArgs& a) { k.setup.keyFont = a.Number(); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  // These keys may end in a language number, so they are matched by prefix once the exact names
  // have failed. The first match ends the search.
  return ParseLanguageEntry(key, "TitlebarTextOffset", value, setup.titleTexts) ||
         ParseLanguageEntry(key, "CLRKeyTextOffset", value, setup.clr.texts) ||
         ParseLanguageEntry(key, "DELKeyTextOffset", value, setup.del.texts) ||
         ParseLanguageEntry(key, "ENTERKeyTextOffset", value, setup.enter.texts) ||
         ParseLanguageEntry(key, "ALTKeyTextOffset", value, setup.alt.texts);
}

// Merges two sources: the look comes from the project's keys, while limits, format, decimals, mask
// and length come from the box through base. A field added to KeypadSetup that depends on the box
// has to be copied here, or the value from setup stands.
KeypadSetup InputKeypadKeys::With(const KeypadSetup& base) const {
  KeypadSetup s = setup;
  s.minimum = base.minimum;
  s.maximum = base.maximum;
  s.format = base.format;
  s.decimals = base.decimals;
  s.passwordMask = base.passwordMask;
  s.maxLength = base.maxLength;
  s.projectLook = HasRect();
  return s;
}

namespace {

// Gives each text list one entry per language, set to -1 until a key fills it. It reads
// g_TotalLanguage, so that total must be known before a box's Init runs; with empty lists
// ParseLanguageEntry would drop each text.
void ResetKeypadKeys(InputKeypadKeys& keys) {
  keys = InputKeypadKeys{};
  for (std::vector<int32_t>* list : {&keys.setup.titleTexts, &keys.setup.clr.texts, &keys.setup.del.texts,
                                     &keys.setup.enter.texts, &keys.setup.alt.texts}) {
    list->assign(g_TotalLanguage, -1);
  }
}

// A rectangle from the project wins and is used as it is; extraHeight counts only when the panel's
// window rectangle is used.
RECT KeypadRect(const InputKeypadKeys& keys, ElementWindowKind kind, int extraHeight) {
  return keys.HasRect() ? keys.rect : PanelWindowRect(kind, extraHeight);
}

}  // namespace

// ---- shared face ----

std::string InputShownText(const char* text, size_t shown, bool masked) {
  // A null text becomes an empty one. The cut comes before the masking, so a masked text shows as
  // many asterisks as characters would have been shown: "12345" with shown 4 gives "****". The
  // length is counted in bytes.
  std::string s(text ? text : "");
  if (s.size() > shown) s.resize(shown);
  if (masked) s.assign(s.size(), '*');
  return s;
}

// Draws the ground under the text and returns the rectangle the text belongs in. The caller must
// hand that same rectangle to FinishInputFrame, which builds its bars around it.
RECT PaintInputFace(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h) {
  const GfxColour back = static_cast<GfxColour>(state.backColour);
  RECT r{0, 0, w - 1, h - 1};
  GfxSetPenAndFillColour(ctx, g_GfxTransparentKey);
  GfxDrawRect(ctx, 0, 0, w, h);
  switch (element.GetFrameStyle()) {
    case kFrameStyleOf1: {
      // The margins are a 32nd of the size, but the right side gives up a fifth for the strip that
      // FinishInputFrame draws. A 160 by 64 box gets 5,2 to 127,61.
      const int mx = w >> 5, my = h >> 5;
      r = RECT{mx, my, (w - 1) - w / 5, (h - 1) - my};
      GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, back);
      break;
    }
    case kFrameStyleOf2:
      GfxFillRect(ctx, 0, 0, w - 1, h - 1, back);
      CElement::DrawBorder(ctx, 0, 0, w - 1, h - 1, kFrameStyleOf2);
      break;
    case kFrameStyleOf3:
      GfxSetTransparentColour(ctx, g_GfxTransparentKey);
      break;
    default:
      GfxSetPenColour(ctx, static_cast<GfxColour>(element.GetBorderColour()));
      GfxSetFillColour(ctx, back);
      GfxDrawRect(ctx, 0, 0, w, h);
      break;
  }
  return r;
}

void FinishInputFrame(GfxContext* ctx, const CElement& element, const RECT& r, int w, int h) {
  // Only this style has a second half. It is drawn after the text so that the four bars cover any
  // text that runs out of the inner rectangle.
  if (element.GetFrameStyle() != kFrameStyleOf1) return;
  const RECT f{0, 0, w - 1, h - 1};
  const GfxColour border = static_cast<GfxColour>(element.GetBorderColour());
  GfxFillRect(ctx, f.left, f.top, f.right, r.top, border);
  GfxFillRect(ctx, f.left, r.bottom, f.right, f.bottom, border);
  GfxFillRect(ctx, f.left, r.top, r.left, r.bottom, border);
  GfxFillRect(ctx, r.right, r.top, f.right, r.bottom, border);
  CElement::DrawBorder(ctx, f.left, f.top, f.right, f.bottom, kFrameStyleOf1);
  CElement::DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kFrameStyleOf2);
  // The strip fills the wide right margin, narrowed at both sides by the same 32nd. In the 160 by
  // 64 box it runs from 132 to 154 across, and from 2 to 61 down.
  RECT strip{r.right, r.top, f.right, r.bottom};
  GfxDeflateRect(&strip, w >> 5, 0);
  CElement::DrawBorder(ctx, strip.left, strip.top, strip.right, strip.bottom, kFrameStyleOf1);
}

// ---- number input ----

void CInputNumberBox::Init() {
  CDisplayNumberBox::Init();
  typed_[0] = 0;
  window_ = nullptr;
  active_ = 0;
  dispAsterisk_ = 0;
  showOverRange_ = 0;
  fontOffset_ = -1;
  ResetKeypadKeys(keypad_);
}

int CInputNumberBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CInputNumberBox;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {element_keys::kReadVar,
       [](Box& self, const KeyArgs& a) {
         // The item spans three values in a row: the number, its low limit and its high limit. The
         // count must be set before the item is registered.
         self.readItem_.count = 3;
         ParseItemAddressText(a.value, self.readItem_.address);
         RegisterElementItem(self.ScreenNumber(), self.id_, self.readItem_);
       }},
      {"Active",
       [](Box& self, const KeyArgs& a) {
         const int32_t v = a.Number();
         // Values outside 0 to 3 fall back to 0, the setting that opens a keypad window. Any other
         // setting shows the typing in the box itself.
         self.active_ = v > 3 || v < 0 ? 0 : static_cast<uint8_t>(v);
       }},
      {"DispAsterisk", Keys::Store<&Box::dispAsterisk_>},
      {"ShowOverRange", [](Box& self, const KeyArgs& a) { self.showOverRange_ = a.Flag(); }},
      {"RangeFontIndex", Keys::Store<&Box::rangeFontIndex_>},
  };
  // The box's own keys come first, then the keypad's, then those of the display box, so a name
  // known to an earlier table never reaches a later one.
  if (keys.Parse(*this, cursor, key, value) || keypad_.Parse(cursor, key, value)) return 1;
  return CDisplayNumberBox::ParseProperty(cursor, key, value);
}

// A value equal to a limit is in range. The same 32 bits are compared as float, signed, BCD or
// unsigned by readFormat_: 0xFFFFFFFF is -1 when signed but the largest value when unsigned.
bool CInputNumberBox::OutOfRange(uint32_t value, uint32_t low, uint32_t high) const {
  const uint8_t kind = readFormat_;
  if (kind == kKindFloat) {
    const double v = GfxFloatBitsToDouble(value);
    return v > GfxFloatBitsToDouble(high) || v < GfxFloatBitsToDouble(low);
  }
  if (kind == kKindSigned) {
    const int32_t v = static_cast<int32_t>(value);
    return v > static_cast<int32_t>(high) || v < static_cast<int32_t>(low);
  }
  if (kind == 1 || kind == 7) {
    // The value is in BCD form, the fixed limits are binary: both sides
    // compare as the numbers they stand for.
    uint32_t binary = 0;
    GfxConvertBcdValue(value, &binary, readItem_.memLen, kind, 0x31);
    const int32_t v = static_cast<int32_t>(binary);
    return v > static_cast<int32_t>(high) || v < static_cast<int32_t>(low);
  }
  return value > high || value < low;
}

void CInputNumberBox::Refresh() {
  // Room for three values of four bytes each, the largest item read here. If the read fails, the
  // text, the twinkle and the keypad stay as they were.
  uint8_t buffer[12] = {};
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer, sizeof(buffer))) return;
  uint32_t items[3] = {};
  const bool usable = readItem_.memLen == 2 || readItem_.memLen == 3;
  platform::ByteReader in(buffer, sizeof buffer);
  // Only two-byte and four-byte items are decoded. For another memLen the value stays 0 and
  // neither scaling nor item limits apply.
  if (usable)
    for (uint32_t& item : items) item = TakeItemValue(in, readItem_.memLen == 2 ? 2 : 4);
  const NumberFormat format = GetFormat();
  uint32_t value = items[0];
  uint32_t low = 0, high = 0;
  if (usable && readItem_.count > 1) {
    GfxConvertBcdValue(items[1], &low, readItem_.memLen, readFormat_, 0x11);
    GfxConvertBcdValue(items[2], &high, readItem_.memLen, readFormat_, 0x11);
    // The limits get the same gain and offset as the value, since OutOfRange compares scaled
    // numbers.
    low = ScaleLimit(low, format);
    high = ScaleLimit(high, format);
    // OutOfRange converts a BCD value to binary but takes its limits as binary already, so limits
    // that came from the item are converted here.
    if (readFormat_ == 1 || readFormat_ == 7) {
      GfxConvertBcdValue(low, &low, readItem_.memLen, readFormat_, 0x31);
      GfxConvertBcdValue(high, &high, readItem_.memLen, readFormat_, 0x31);
    }
  }
  if (usable) {
    uint32_t scaled = 0;
    if (ScaleNumberValue(value, format, &scaled)) value = scaled;
  }
  // Text is remade only when the value changes, except that a last value of 0 always remakes it.
  // Without that, a first reading of 0 could pass for one already formatted.
  if (value != lastValue_ || lastValue_ == 0) {
    char text[kNumberTextSize] = {};
    FormatNumberValue(value, format, text, sizeof(text));
    const bool out = IsVariation() ? OutOfRange(value, low, high) : OutOfRange(value, minValue_, maxValue_);
    // With IsVariation the limits come from the item, otherwise from the project. An out-of-range
    // number keeps its length but shows only # signs, so "-12.5" becomes "#####".
    if (out) {
      const size_t n = std::strlen(text);
      std::memset(valueText_, '#', n);
      valueText_[n] = 0;
    } else {
      std::strcpy(valueText_, text);
    }
    lastValue_ = value;
    stateIndex_ = static_cast<int32_t>(value);
  }
  MirrorKeypad();
}

// Runs after each successful read. With the focus here it fetches the typed text and starts the
// twinkle that Paint tests; without it both stop. Only an active_ of 0 uses a window, so only then
// is one opened, moved or closed.
void CInputNumberBox::MirrorKeypad() {
  uint16_t screen = 0;
  uint32_t element = 0;
  GetInputFocus(&screen, &element, nullptr);
  if (screen == ScreenNumber() && element == id_) {
    ReadPanelTypedText(typedRead_, typed_, sizeof(typed_), active_ != 0);
    SetStateTwinkle(state_, true);
    if (active_ != 0) return;
    if (!window_)
      OpenKeypad();
    else
      FollowPanelWindowPosition(window_);
    return;
  }
  StopPanelTypedText(typedRead_);
  SetStateTwinkle(state_, false);
  if (active_ == 0) CloseElementWindow(window_);
}

CHmiView* CInputNumberBox::OpenKeypad() {
  const ElementWindowKind kind = RangeKeypadKind(writeFormat_);
  const KeypadSetup setup =
      keypad_.With(RangeKeypadSetup(minValue_, maxValue_, writeFormat_, dotNum_, dispAsterisk_ != 0));
  window_ = OpenElementWindow(kind, KeypadRect(keypad_, kind, 0), &setup);
  return window_;
}

// Nothing changes locally on a touch. The keypad appears when a later Refresh finds that the panel
// has moved its focus here.
int CInputNumberBox::PenDown(int x, int y) {
  SendElementTouch(*this, kTouchPenDown, x, y);
  return 1;
}

void CInputNumberBox::Paint(GfxContext* context) {
  const int w = drawingWidth_, h = drawingHeight_;
  const ElementState& state = PaintState(*this);
  const RECT r = PaintInputFace(context, *this, state, w, h);
  // Both conditions are needed: the twinkle says the focus is here, and active_ that the typing
  // shows in the box. Otherwise the formatted value is drawn. The mask covers either text.
  const bool typing = state.twinkle && active_ != 0;
  const std::string text = InputShownText(typing ? typed_ : valueText_, kInputNumberShown, dispAsterisk_ != 0);
  DrawDisplayText(context, r, state, fontOffset_, text.c_str());
  FinishInputFrame(context, *this, r, w, h);
  if (state.twinkle) g_numberBlink.Apply(context, w, h);
}

// ---- string input ----

void CInputStringBox::Init() {
  CElement::Init();
  stringLen_ = 0;
  text_.clear();
  dispAsterisk_ = 0;
  typed_[0] = 0;
  window_ = nullptr;
  fontOffset_ = -1;
  active_ = 0;
  ResetKeypadKeys(keypad_);
}

int CInputStringBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CInputStringBox;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"DispAsterisk", [](Box& self, const KeyArgs& a) { self.dispAsterisk_ = a.Flag(); }},
      {element_keys::kReadVar,
       [](Box& self, const KeyArgs& a) { ParseItemAddressText(a.value, self.readItem_.address); }},
      {"StringLen",
       [](Box& self, const KeyArgs& a) {
         self.stringLen_ = std::clamp<int32_t>(a.Number(), 0, kStringLenLimit);
         // One byte more than the length holds the closing zero. Refresh relies on this size
         // whenever text_ is not empty.
         self.text_.assign(static_cast<size_t>(self.stringLen_) + 1, 0);
         self.readItem_.count = static_cast<uint16_t>(self.stringLen_);
         self.readItem_.memLen = 255;
         // Registration waits for this key rather than the address key, because the item's count
         // comes from the length.
         RegisterElementItem(self.ScreenNumber(), self.id_, self.readItem_);
       }},
      {"Active",
       [](Box& self, const KeyArgs& a) {
         // Type 3 is always 1, whatever the project says. The test needs typeCode_ to be set by
         // now.
         self.active_ = (self.typeCode_ >> 16) == 3 ? 1 : static_cast<uint8_t>(a.Number());
       }},
      {"FontOffset", Keys::Store<&Box::fontOffset_>},
  };
  if (keys.Parse(*this, cursor, key, value) || keypad_.Parse(cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CInputStringBox::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (element_keys::kFontSize == key) return ParseFontSizeKey(state_, value);
  return CElement::ParseStateProperty(cursor, key, value);
}

void CInputStringBox::Refresh() {
  std::vector<uint8_t> buffer(static_cast<size_t>(stringLen_) + 1, 0);
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer.data(), static_cast<size_t>(stringLen_))) return;
  // text_ is empty until StringLen has been parsed. The zero written after the copy ends the
  // string even when the panel fills the whole length.
  if (!text_.empty()) {
    std::memcpy(text_.data(), buffer.data(), static_cast<size_t>(stringLen_));
    text_[static_cast<size_t>(stringLen_)] = 0;
  }
  // Type 3 follows the panel's alternate focus, which is asked for by a separate call.
  const bool alt = (typeCode_ >> 16) == 3;
  uint16_t screen = 0;
  uint32_t element = 0;
  if (alt)
    GetInputFocusAlt(&screen, &element, nullptr);
  else
    GetInputFocus(&screen, &element, nullptr);
  // Unlike the number box, this one also opens a window when active_ is 1, so typing then shows
  // both in the box and on the keypad.
  const bool windowed = active_ == 0 || active_ == 1;
  if (screen != ScreenNumber() || element != id_) {
    StopPanelTypedText(typedRead_);
    SetStateTwinkle(state_, false);
    if (windowed) CloseElementWindow(window_);
    return;
  }
  ReadPanelTypedText(typedRead_, typed_, sizeof(typed_), active_ != 0);
  SetStateTwinkle(state_, true);
  if (!windowed) return;
  RECT desk{};
  GetViewRect(desk, nullptr);
  const POINT p = SystemWindowPosition();
  // A window position beyond the view means there is nothing to show, so the keypad is closed
  // though the focus is still here. With a view from 0 to 799 an x of 800 is the first one
  // outside.
  if (p.x >= desk.right - desk.left + 1 || p.y >= desk.bottom - desk.top + 1) {
    CloseElementWindow(window_);
    return;
  }
  if (!window_)
    OpenKeypad();
  else
    FollowPanelWindowPosition(window_);
  // Done after both branches, so a window opened just now gets the panel's page as well as one
  // that was already there.
  SetElementKeypadPage(window_, PanelKeypadPage());
}

void CInputStringBox::OpenKeypad() {
  // A string has no range, so only the length and the mask are filled in. The other fields that
  // With copies from base keep their defaults.
  KeypadSetup base;
  base.maxLength = stringLen_;
  base.passwordMask = dispAsterisk_;
  const KeypadSetup setup = keypad_.With(base);
  // The title height is added only if the project gives no rectangle of its own.
  const RECT rect = KeypadRect(keypad_, ElementWindowKind::kAscii, ElementWindowTitleHeight());
  window_ = OpenElementWindow(ElementWindowKind::kAscii, rect, &setup);
}

int CInputStringBox::PenDown(int x, int y) {
  SendElementTouch(*this, kTouchPenDown, x, y);
  return 1;
}

// Typed text shows only while the box twinkles and active_ is not 0. Type 3 keeps showing the
// stored string until something has been typed, where the others show the empty entry at once.
const char* CInputStringBox::ShownText() const {
  if (!state_ || !state_->twinkle || active_ == 0) return GetString();
  if ((typeCode_ >> 16) == 3 && typed_[0] == 0) return GetString();
  return typed_;
}

void CInputStringBox::Paint(GfxContext* context) {
  const int w = drawingWidth_, h = drawingHeight_;
  const ElementState& state = PaintState(*this);
  const RECT r = PaintInputFace(context, *this, state, w, h);
  if (LevelLocked(level_)) {
    RECT lock = r;
    // A quarter is taken from each side, which leaves the icon about half the width and height,
    // centred. It is drawn before the text, so the text lies over it.
    GfxDeflateRect(&lock, (r.right - r.left) / 4, (r.bottom - r.top) / 4);
    GfxDrawLockIcon(context, lock.left, lock.top, lock.right, lock.bottom);
  }
  const bool typing = state.twinkle && active_ != 0;
  const std::string text = InputShownText(ShownText(), kInputStringShown, dispAsterisk_ != 0);
  // -1, the value set by Init, means that no FontOffset was given. Only this way of drawing is
  // told whether typing is going on.
  if (fontOffset_ == -1) {
    GfxDrawTextBox(context, r.left, r.top, r.right, r.bottom, state.textOffset, static_cast<GfxColour>(state.fontColour),
                   state.fontAlign, 0, typing ? 1 : 0, text.c_str(), 0, 0);
  } else {
    DrawDisplayText(context, r, state, fontOffset_, text.c_str());
  }
  // Has to follow the text, whose overflow it covers, and precede the blink, which takes in the
  // whole box.
  FinishInputFrame(context, *this, r, w, h);
  if (state.twinkle) g_stringBlink.Apply(context, w, h);
}

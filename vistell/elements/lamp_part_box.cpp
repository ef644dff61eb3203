/*
 * Reads a lamp's item from the driver, turns it into a state index and paints that state. Refresh
 * does the reading and selects the state; painting relies on what it left behind and reads nothing
 * itself. The first two lamps paint an element-sized face through PaintLampFace and then blink if
 * their state asks for it. The third draws straight into the screen's context, because it inverts
 * the pixels already there, and adds its text on top.
 */
#include "vistell/elements/lamp_part_box.h"

#include <cstring>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/series.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"

namespace {

constexpr uint16_t kRoundStyle = 9;
constexpr int kFaceInset = 4;

// One clock for each of the two blinking kinds, shared by all lamps of that kind.
BlinkClock g_lamp1Blink;
BlinkClock g_lamp2Blink;

bool Named(const char* text, const char* name) { return std::strcmp(text, name) == 0; }
bool StartsWith(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

// "Style" as lamps read it: "2" is the round face.
uint16_t LampStyle(const char* value) {
  // Any text other than "1", "2" or "3" gives 0.
  return Named(value, "1") ? kFrameStyleOf1 : Named(value, "2") ? kRoundStyle : Named(value, "3") ? kFrameStyleOf3 : 0;
}

// The item's values copied into a zero-filled 32-bit value, as many bytes as
// the item's size gives; false when the driver does not know the item.
bool ReadLampValue(uint16_t screen, uint32_t element, const ItemDescriptor& item, uint32_t* value) {
  // The zero fill matters for short items: with two bytes 34 12 read, the upper half stays 0 and
  // the value is 0x1234. When the read fails, *value is left as it was.
  uint8_t bytes[4] = {};
  if (!ReadItemValues(screen, element, item, bytes, sizeof(bytes))) return false;
  platform::ByteReader in(bytes, sizeof bytes);
  *value = in.U32LE();
  return true;
}

// The source's 0, 0 .. w-1, h-1 drawn at x, y: only the part that lands
// where ctx can still change is taken.
void PaintPicture(GfxContext* ctx, int x, int y, GfxContext* source, int w, int h) {
  RECT part{};
  if (!GfxPartLandingOn(ctx, x, y, w, h, &part)) return;
  std::vector<uint8_t> picture(static_cast<size_t>(GfxGetPictureBytes(part.left, part.top, part.right, part.bottom)));
  if (picture.empty()) return;
  GfxGetPicture(source, part.left, part.top, part.right, part.bottom, picture.data());
  // part is in the source's coordinates, so its corner is added to the target position: with x 100
  // and part.left 10 the piece lands at 110.
  GfxDrawPicture(ctx, x + part.left, y + part.top, picture.data());
}

}  // namespace

void PaintLampFace(GfxContext* ctx, const CElement& lamp, int w, int h) {
  const ElementState* state = lamp.GetState();
  if (!state) return;
  const GfxColour face = static_cast<GfxColour>(state->foreColour);
  RECT r{0, 0, w - 1, h - 1};
  // The whole context gets the transparent key first, so that pixels a face does not cover hold
  // that colour and not earlier contents.
  GfxSetPenAndFillColour(ctx, g_GfxTransparentKey);
  GfxDrawRect(ctx, 0, 0, w, h);
  // Each bordered style also shrinks r, which ends as the box for text and picture. Two borders in
  // style 1 take 8 pixels from each side, so a width of 100 leaves 8 to 91; the default's single
  // border takes 4.
  switch (lamp.GetFrameStyle()) {
    case kFrameStyleOf1:
      GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, face);
      DrawFacePicture(ctx, r, *state);
      CElement::DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kFrameStyleOf1);
      GfxDeflateRect(&r, kFaceInset, kFaceInset);
      CElement::DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kFrameStyleOf1);
      GfxDeflateRect(&r, kFaceInset, kFaceInset);
      break;
    case kRoundStyle:
      PaintRoundFace(ctx, r, w, h, *state, lamp.GetStateIndex() != 0);
      break;
    case kFrameStyleOf3:
      GfxSetTransparentColour(ctx, g_GfxTransparentKey);
      DrawFacePicture(ctx, r, *state);
      break;
    default:
      GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, face);
      DrawFacePicture(ctx, r, *state);
      CElement::DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kFrameStyleOf1);
      GfxDeflateRect(&r, kFaceInset, kFaceInset);
      break;
  }
  DrawStateTextPicture(ctx, r, *state);
}

// ---- value-chosen lamp ----

void CLampPart1Box::Init() {
  CElement::Init();
  highestState_ = 0;
  shownValue_ = -1;
}

int CLampPart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Lamp = CLampPart1Box;
  // nState is a count, while highestState_ is the last valid index: 4 states give 3. The
  // subtraction is done in 64 bits so that the smallest number cannot overflow.
  static const ElementKeys<Lamp> keys{
      {element_keys::kStyle, [](Lamp& self, const KeyArgs& a) { self.frameStyle_ = LampStyle(a.value); }},
      {"nState", [](Lamp& self, const KeyArgs& a) { self.highestState_ = static_cast<int16_t>(int64_t{a.Number()} - 1); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CLampPart1Box::Refresh() {
  uint32_t value = 0;
  if (!ReadLampValue(ScreenNumber(), id_, readItem_, &value)) return;
  // Sign-extended first and made unsigned afterwards, so a highestState_ of -1 becomes the largest
  // 32-bit value and the comparisons below reject nothing.
  const uint32_t highest = static_cast<uint32_t>(static_cast<int32_t>(highestState_));
  switch (readItem_.memLen) {
    case 1:
      // Only the lowest bit counts for this size code: 6 selects state 0, 7 selects state 1.
      value &= 1;
      break;
    case 2:
      // In these two formats the word is BCD and is converted to an index. A result beyond the
      // last state is not stopped here; ShowsUnknown finds it from shownValue_.
      if (readFormat_ == 1 || readFormat_ == 7) value = BcdStateIndex(value);
      break;
    case 4:
      // Too large a value keeps the selected state but marks the lamp unknown, so that Paint shows
      // the invalid look.
      if (value > highest) {
        shownValue_ = -1;
        return;
      }
      break;
    case 6:
      // Unlike size code 4, this one keeps both the state and shownValue_, so the lamp goes on
      // showing what it showed before.
      if (value > highest) return;
      break;
    default:
      break;
  }
  SelectState(static_cast<uint16_t>(value));
  shownValue_ = static_cast<int16_t>(value);
}

bool CLampPart1Box::ShowsUnknown() const {
  // Compared as unsigned 16-bit numbers, so the -1 set by Init counts as 65535 and lies beyond a
  // last state of 3, just as a value of 4 does. A lamp with size code 1 is never unknown.
  return static_cast<uint16_t>(shownValue_) > static_cast<uint16_t>(highestState_) && readItem_.memLen != 1;
}

void CLampPart1Box::Paint(GfxContext* context) {
  const int w = drawingWidth_, h = drawingHeight_;
  if (ShowsUnknown()) {
    // Returns before the blink: the invalid look stands still whatever the selected state says.
    PaintInvalidLook(context, w, h, !IsSeriesB());
    return;
  }
  PaintLampFace(context, *this, w, h);
  if (state_ && state_->twinkle) g_lamp1Blink.Apply(context, w, h);
}

// ---- word lamp ----

int CLampPart2Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Lamp = CLampPart2Box;
  static const ElementKeys<Lamp> keys{
      {element_keys::kStyle, [](Lamp& self, const KeyArgs& a) { self.frameStyle_ = LampStyle(a.value); }},
      {"nState", IgnoreKey<Lamp>},
      {"Variation", IgnoreKey<Lamp>},
      {element_keys::kReadVar,
       [](Lamp& self, const KeyArgs& a) {
         ParseItemAddressText(a.value, self.readItem_.address);
         // Size and count are fixed at one word here, and must be set before the item is
         // registered below.
         self.readItem_.memLen = 2;
         self.readItem_.count = 1;
         RegisterElementItem(self.ScreenNumber(), self.id_, self.readItem_);
       }},
  };
  // Every key that begins with "LimitValue" is accepted and dropped, whatever follows the prefix.
  if (keys.Parse(*this, cursor, key, value) || StartsWith(key, "LimitValue")) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CLampPart2Box::Refresh() {
  uint32_t value = 0;
  if (!ReadLampValue(ScreenNumber(), id_, readItem_, &value)) return;
  // The word is the state index itself, with no BCD step; an unchanged value selects nothing.
  if (static_cast<int32_t>(value) != stateIndex_) SelectState(static_cast<uint16_t>(value));
}

void CLampPart2Box::Paint(GfxContext* context) {
  PaintLampFace(context, *this, drawingWidth_, drawingHeight_);
  if (state_ && state_->twinkle) g_lamp2Blink.Apply(context, drawingWidth_, drawingHeight_);
}

// ---- inverting lamp ----

void CLampPart3Box::Init() {
  CElement::Init();
  cutDraw_ = 0;
  lastDrawnState_ = 0;
}

int CLampPart3Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Lamp = CLampPart3Box;
  static const ElementKeys<Lamp> keys{
      {element_keys::kStyle, [](Lamp& self, const KeyArgs& a) { self.frameStyle_ = LampStyle(a.value); }},
      {"CutDraw", [](Lamp& self, const KeyArgs& a) { self.cutDraw_ = a.Flag(); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CLampPart3Box::Refresh() {
  const size_t size = ItemSizeOfMemLen(readItem_.memLen) * readItem_.count;
  // At least one byte, so that buffer[0] exists even when the size code or the count gives 0.
  std::vector<uint8_t> buffer(size ? size : 1, 0);
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, buffer.data(), buffer.size())) return;
  // Only the first byte decides the state, however many items were read.
  if (buffer[0] != stateIndex_) SelectState(buffer[0]);
  // Made at the first successful refresh that finds a drawing size. Until then Draw leaves out the
  // inversion unless cutDraw_ is set.
  if (!snapshot_ && drawingWidth_ > 0 && drawingHeight_ > 0) snapshot_ = GfxMakeContext(drawingWidth_, drawingHeight_);
}

void CLampPart3Box::Draw(GfxContext* context) {
  if (!state_) return;
  const RECT& e = rect_;
  const int w = drawingWidth_, h = drawingHeight_;
  if (w <= 0 || h <= 0) return;
  if (cutDraw_) {
    if (stateIndex_ == 0)
      GfxSetTransparentColour(context, g_GfxTransparentKey);
    else
      GfxXorRegion(context, e.left, e.top, e.right, e.bottom, static_cast<GfxColour>(borderColour_));
  } else if (snapshot_) {
    // On a change of state the pixels under the lamp are taken, inverted and kept in snapshot_;
    // later draws in the same state repaint that copy. Taking them again after the lamp's own
    // drawing would apply the XOR twice and bring back the original pixels. A change to state 0
    // renews the copy but does not show it.
    if (stateIndex_ != lastDrawnState_) {
      std::vector<uint8_t> under(static_cast<size_t>(GfxGetPictureBytes(0, 0, w - 1, h - 1)));
      if (!under.empty()) {
        GfxGetPicture(context, e.left, e.top, e.left + w - 1, e.top + h - 1, under.data());
        GfxXorPicture(under.data(), static_cast<GfxColour>(borderColour_));
        GfxDrawPicture(snapshot_.get(), 0, 0, under.data());
        if (stateIndex_ != 0) GfxDrawPicture(context, e.left, e.top, under.data());
      }
      lastDrawnState_ = stateIndex_;
    } else if (stateIndex_ != 0) {
      PaintPicture(context, e.left, e.top, snapshot_.get(), w, h);
    }
  }
  if (angle_ == 0) {
    // Unturned, the text is made only where it lands on the target.
    const GfxScratchContext text(w, h, context, e.left, e.top);
    if (!text) return;
    DrawStateTextPicture(text.get(), RECT{0, 0, w - 1, h - 1}, *state_);
    PaintPicture(context, e.left, e.top, text.get(), w, h);
    return;
  }
  // Turned text needs the complete picture, since the rotation about the middle of rect_ can bring
  // any part of it onto the target.
  const GfxScratchContext text(w, h);
  if (!text) return;
  DrawStateTextPicture(text.get(), RECT{0, 0, w - 1, h - 1}, *state_);
  std::vector<uint8_t> picture(static_cast<size_t>(GfxGetPictureBytes(0, 0, w - 1, h - 1)));
  if (!picture.empty()) {
    GfxGetPicture(text.get(), 0, 0, w - 1, h - 1, picture.data());
    GfxDrawPictureRotated(context, e.left, e.top, (e.left + e.right) / 2, (e.top + e.bottom) / 2, picture.data(),
                          angle_);
  }
}

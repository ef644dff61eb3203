/*
 * Stands in on the PC for a keypad window of the panel: pen events go in, touches go out to the
 * panel, and the text it reads back is drawn. PenDown and PenUp take panel coordinates, deal with
 * the close button and title drag first, and hand the rest to the client handlers in client
 * coordinates, where keys are found by index. A touched key leaves the typed text alone; that text
 * changes when PollTypedText takes an answer. A read spans at least two polls, one asking and a
 * later one taking the answer, timed by a clock the caller passes in. The range functions at the
 * end turn raw limits into text and pick a font that fits.
 */
#include "vistell/syswin/keypad_window.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/series.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/theme_manager.h"

namespace {

// Takes panel coordinates, so callers holding client coordinates convert them first. The screen id
// is read afresh for each event.
void Touch(uint32_t event, int x, int y) { SendTouchEvent(event, g_CurrentScreenId.load(), x, y); }

// Nominal sizes of system fonts 0 to 21, which the range line shrinks along.
constexpr int kKeypadFontSizes[] = {8, 10, 12, 14, 18, 22, 28, 36, 48, 64, 72,
                                    16, 20, 24, 32, 40, 96, 128, 160, 192, 224, 300};
constexpr int kKeypadFontCount = static_cast<int>(sizeof kKeypadFontSizes / sizeof kKeypadFontSizes[0]);

// The font the range text is drawn in: a smaller one only when one fits.
int FitRangeFont(const CHmiWindow& window, int font, const std::string& text) {
  const RECT& r = window.GetRect();
  const int available = r.right - r.left;
  int current = font;
  // Each step moves to a strictly smaller nominal size at a lower index, so the loop ends.
  while (GfxGetTextWidth(text.c_str(), 0, current) > available) {
    const int next = NextSmallerKeypadFont(current);
    // If no font fits, the requested one comes back, not the last one tried, and the text keeps
    // its full size.
    if (next < 0) return font;
    current = next;
  }
  return current;
}

}  // namespace

// A view's colours default to light grey behind and white in front.
CKeypadWin::CKeypadWin(const RECT& rect, CHmiView* parent)
    : CHmiWindow(rect, parent), textColour_(g_GfxDarkBlueColour) {
  backColour_ = g_GfxLightColour;
  foreColour_ = g_GfxWhiteColour;
}

CKeypadWin::~CKeypadWin() {
  // keys_ holds the owning pointers, so a pointer from AddKey or GetKey must not outlive the
  // window.
  for (CButtonCtrl* key : keys_) delete key;
  // The panel may close its keypad while the title is held; the pen up then
  // reaches no window, and the desktop must not wait for the drag forever.
  if (dragging_) g_SysWinDragging = 0;
}

CButtonCtrl* CKeypadWin::AddKey(const RECT& rect, const char* caption, uint32_t colour) {
  // A key is owned by the window but is not one of its children: the window
  // hit-tests it in client coordinates and paints it into the client area.
  auto* key = new CButtonCtrl(rect, this);
  key->SetCaption(caption, colour);
  key->SetBackColor(g_GfxLightColour);
  // The order of AddKey calls fixes the index that KeyAt, PressKey, StyleKey and the command keys
  // use.
  keys_.push_back(key);
  return key;
}

void CKeypadWin::PlaceKey(CButtonCtrl* key, int left, int top, int right, int bottom) {
  // The edges passed in are inclusive while Move is given a width and height, hence the + 1: left
  // 10 and right 49 make a width of 40.
  key->Move(left, top, right - left + 1, bottom - top + 1);
}

void CKeypadWin::StyleKey(size_t i, const int32_t* ids, size_t count, uint32_t captionColour, uint32_t faceColour) {
  // The command keys start as SIZE_MAX, so on a keypad that never named its CLR, DEL or Enter key
  // the matching setter ends here without effect.
  if (i >= keys_.size()) return;
  keys_[i]->SetCaptionPictures(ids, count);
  keys_[i]->SetBackColor(faceColour);
  keys_[i]->SetForeColor(captionColour);
}

void CKeypadWin::StyleKeys(size_t first, size_t last, size_t skipEvery, int font, uint32_t captionColour,
                           uint32_t faceColour) {
  for (size_t i = first; i < last && i < keys_.size(); ++i) {
    // The count runs from key 0, not from first: with skipEvery 4, keys 3, 7 and 11 keep their
    // style whatever first is. Testing skipEvery before the remainder avoids a division by zero.
    if (skipEvery && (i + 1) % skipEvery == 0) continue;
    keys_[i]->SetFont(font);
    keys_[i]->SetBackColor(faceColour);
    keys_[i]->SetForeColor(captionColour);
  }
}

void CKeypadWin::SetClrKey(const int32_t* ids, size_t count, uint32_t caption, uint32_t face) {
  StyleKey(commandKeys_.clr, ids, count, caption, face);
}
void CKeypadWin::SetDelKey(const int32_t* ids, size_t count, uint32_t caption, uint32_t face) {
  StyleKey(commandKeys_.del, ids, count, caption, face);
}
void CKeypadWin::SetEnterKey(const int32_t* ids, size_t count, uint32_t caption, uint32_t face) {
  StyleKey(commandKeys_.enter, ids, count, caption, face);
}

// Only stores the flag. ShownText takes the masking as an argument and does not look at mask_, so
// the caller has to pass it on.
int CKeypadWin::SetPasswordMask(int flag) {
  const int previous = mask_;
  mask_ = flag;
  return previous;
}

int CKeypadWin::KeyAt(int x, int y) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    const RECT& r = keys_[i]->GetRect();
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return static_cast<int>(i);
  }
  return -1;
}

void CKeypadWin::PressKey(size_t i) {
  if (i >= keys_.size()) return;
  const RECT& r = keys_[i]->GetRect();
  // A key from 10 to 49 gives 59 >> 1 = 29. The point is then converted in place, because touches
  // are sent in panel coordinates.
  POINT p{(r.left + r.right) >> 1, (r.top + r.bottom) >> 1};
  ClientToPanelPoint(p);
  Touch(kTouchPenDown, p.x, p.y);
  Touch(kTouchPenUp, p.x, p.y);
}

// The first matching area wins, so a point in both the close button and the title bar closes
// instead of starting a drag.
void CKeypadWin::PenDown(uint32_t wparam, int x, int y) {
  if (!HoldsPoint(x, y)) return;
  if (HitCloseButton(x, y)) {
    // The panel closes its own window; the owner then removes the mirror.
    Touch(kTouchPenDown, x, y);
    if (behaviour_.closeUpOnCE && IsSeriesCE()) Touch(kTouchPenUp, x, y);
    return;
  }
  if (HitTitleBar(x, y)) {
    StartTitleDrag(x, y);
    return;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenDown(wparam, p.x, p.y);
}

void CKeypadWin::PenUp(uint32_t wparam, int x, int y) {
  dragging_ = 0;
  // The shared flag decides whether a drag has just ended; dragging_ only notes that this window
  // holds it, which the destructor needs.
  if (g_SysWinDragging.load() == 1) {
    g_SysWinDragging = 0;
    const RECT& d = dragRect_;
    // With a top of 100, a bottom of 300 and a title of 20, the panel is told 180, or 200 under
    // fullHeightReport.
    const int height = d.bottom - d.top - (behaviour_.fullHeightReport ? 0 : titleHeight_);
    platform::ByteWriter record;
    // The record is 19 bytes, little-endian: three zero bytes, then left, top, width and height in
    // 32 bits each. The order of these calls is the layout. A negative left or top goes out in
    // two's complement.
    record.U16LE(0);
    record.U8(0);
    record.U32LE(static_cast<uint32_t>(d.left));
    record.U32LE(static_cast<uint32_t>(d.top));
    record.U32LE(static_cast<uint32_t>(d.right - d.left));
    record.U32LE(static_cast<uint32_t>(height));
    SendWindowPosition(record.Release().data());
    // The window stays where the panel put it until the next poll moves it.
    dragRect_ = rect_;
  }
  // This part also runs after a drag, so a key under the pen still gets its pen up.
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenUp(wparam, p.x, p.y);
}

void CKeypadWin::ClientPenDown(uint32_t wparam, int x, int y) {
  const int i = KeyAt(x, y);
  if (i < 0) return;
  // The key takes client coordinates, so it is told before the point is converted. Down and up
  // then leave together, so holding a key here does not hold it on the panel.
  keys_[static_cast<size_t>(i)]->PenDown(wparam, x, y);
  POINT p{x, y};
  ClientToPanelPoint(p);
  Touch(kTouchPenDown, p.x, p.y);
  Touch(kTouchPenUp, p.x, p.y);
}

void CKeypadWin::ClientPenUp(uint32_t wparam, int x, int y) {
  const int i = KeyAt(x, y);
  // Nothing is sent from here: ClientPenDown already sent the pen up, and the panel would
  // otherwise get a second one.
  if (i >= 0) keys_[static_cast<size_t>(i)]->PenUp(wparam, x, y);
}

void CKeypadWin::SetTitleTexts(const int32_t* ids, size_t count) {
  // A custom title can be replaced but not taken away again, and having one also keeps DrawRange
  // from the "Max:" form.
  if (count == 0 || !ids) return;
  titleIds_.assign(ids, ids + count);
}

void CKeypadWin::PaintTitle(GfxContext* context) {
  if (titleIds_.empty()) return CHmiWindow::PaintTitle(context);
  const RECT& r = rect_;
  // The fill stays inside the theme's frame at the left, top and right, and must come before the
  // text, which it would cover.
  if (IsSeriesCE() && g_ThemeManager) {
    const int fw = g_ThemeManager->GetFrameWidth();
    GfxFillRect(context, r.left + fw, r.top + fw, r.right - fw, r.top + titleHeight_,
                static_cast<GfxColour>(titleColour_));
  }
  GfxDrawTextPicture(context, r.left + 4, r.top, r.right, r.top + titleHeight_, titleIds_, titleIds_.front(),
                     static_cast<GfxColour>(titleTextColour_), 0x21, 0, 0);
}

void CKeypadWin::PaintKeys(GfxContext* context) {
  for (CButtonCtrl* key : keys_) key->Paint(context);
}

bool CKeypadWin::ReadDue(KeypadReadClock& clock, uint32_t periodMs) {
  const uint32_t now = GfxRequestTickCount();
  // The first call sets last to now, so the difference is 0 and the first read waits a full
  // period.
  if (!clock.started) {
    clock.started = true;
    clock.last = now;
  }
  // The unsigned difference survives the counter's wrap: from 0xFFFFFF00 to 0x100 is 512, which is
  // due at a period of 500. Exactly 500 is not yet due.
  return now - clock.last > periodMs;
}

void CKeypadWin::MarkRead(KeypadReadClock& clock) { clock.last = GfxRequestTickCount(); }

std::optional<PanelReadAnswer> CKeypadWin::PollRead(KeypadReadClock& clock, uint32_t periodMs,
                                                     std::function<void(PanelReadAnswer&)> read) {
  // One question is out at a time. While it is, the period and the read passed in are ignored and
  // the call just looks for the answer.
  if (!read_.Asking()) {
    if (ReadDue(clock, periodMs))
      read_.Ask([read = std::move(read)](PanelReadAnswer& a) {
        read(a);
        // Noted within the same request and straight after the read, so that it speaks of this
        // read.
        a.fromPanel = PanelAnsweredLast();
      });
    return std::nullopt;
  }
  std::optional<PanelReadAnswer> answer = read_.Take();
  // The next period runs from the taking of the answer, so a slow panel is not asked again at
  // once.
  if (answer) MarkRead(clock);
  return answer;
}

void CKeypadWin::ShowStandIn() { read_.ShowsNoAnswer(); }

void CKeypadWin::DateByAnswer(const PanelReadAnswer& answer, bool replaced) {
  read_.Answered(answer.fromPanel && replaced);
}

void CKeypadWin::PollTypedText(KeypadReadClock& clock, size_t limit) {
  // The reading function works away from the view lock, so it captures nothing of the window and
  // returns everything through the answer.
  const std::optional<PanelReadAnswer> answer = PollRead(clock, 500, [](PanelReadAnswer& a) {
    ReplyBuffer buffer;
    a.result = ReadInputText(buffer.Out(), nullptr);
    if (a.result > 0 && buffer) a.bytes.assign(buffer.get(), buffer.get() + a.result);
  });
  if (!answer) return;
  // Both branches below replace typed_, a result under 1 by clearing it, so only fromPanel decides
  // the date.
  DateByAnswer(*answer, true);
  if (answer->result < 1 || answer->bytes.empty()) {
    typed_.clear();
  } else {
    typed_.assign(reinterpret_cast<const char*>(answer->bytes.data()), std::min(answer->bytes.size(), limit));
    // A zero inside the reply ends the text, as it ends the panel's string.
    typed_.resize(std::min(typed_.size(), typed_.find('\0')));
  }
}

std::string CKeypadWin::ShownText(bool masked) const { return masked ? std::string(typed_.size(), '*') : typed_; }

void CKeypadWin::DrawEntryBox(GfxContext* context, int x, int y, int width, int height) {
  GfxSetPenColour(context, static_cast<GfxColour>(textColour_));
  GfxSetFillColour(context, static_cast<GfxColour>(backColour_));
  GfxDrawRect(context, x, y, width, height);
  // The context keeps its fill colour, so the box's colour is taken out again or a later shape
  // would use it.
  GfxSetFillColour(context, static_cast<GfxColour>(-1));
}

void CKeypadWin::DrawEntryText(GfxContext* context, const std::string& text, int x, int textY, int cursorY, int font,
                               uint32_t colour) {
  // The cursor is a little narrower than a digit. With "8" 12 wide, x 10 and a text 60 wide, it
  // runs from 60 to 70; for an empty text, from 10 to 20.
  const int cw = GfxGetTextWidth("8", 0, font) - 2;
  const int tw = GfxGetTextWidth(text.c_str(), 0, font);
  GfxSetFont(context, font);
  GfxSetPenColour(context, static_cast<GfxColour>(colour));
  GfxDrawText(context, x, textY, text.c_str());
  GfxSetLineWidth(context, 2);
  if (text.empty())
    GfxDrawLine(context, x, cursorY, x + cw, cursorY);
  else
    GfxDrawLine(context, x + tw - cw, cursorY, x + tw, cursorY);
  GfxSetLineWidth(context, 1);
}

void CKeypadWin::DrawCeEntryText(GfxContext* context, const std::string& text, int font, uint32_t colour,
                                 int cursorBottom) {
  const int tw = text.empty() ? 0 : GfxGetTextWidth(text.c_str(), 0, font);
  GfxSetFont(context, font);
  GfxSetPenColour(context, static_cast<GfxColour>(colour));
  GfxDrawText(context, 0, 0, text.c_str());
  GfxSetLineWidth(context, 2);
  GfxDrawLine(context, tw, 4, tw, cursorBottom);
  GfxSetLineWidth(context, 1);
}

// ---- range line ----

CRangeKeypadWin::CRangeKeypadWin(const RECT& rect, CHmiView* parent, const KeypadRange& range)
    : CKeypadWin(rect, parent), range_(range), rangeColour_(g_GfxRedColour) {}

void CRangeKeypadWin::DrawRange(GfxContext* context, int width, int y, int font, bool ceLook) {
  const bool maxForm = !ceLook && IsSeriesA() && titleIds_.empty();
  // In the "Max:" form the line is red whatever SetRangeColor was given.
  DrawKeypadRangeLine(context, *this, range_, width, 0, y, font, maxForm ? g_GfxRedColour : rangeColour_, maxForm);
}

void FormatKeypadRange(const KeypadRange& range, std::string* minimum, std::string* maximum) {
  auto format = [&range](uint32_t v) {
    char text[64] = {};
    // The format decides how the same 32 bits read: 0xFFFFFFFF is 4294967295 under 3, FFFFFFFF
    // under 4 and -1 under the default.
    switch (range.format) {
      case 1:
      case 3:
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(v));
        break;
      case 4:
      case 5:
        std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(v));
        break;
      // The value is a float's bit pattern, not an integer to convert: 0x3F800000 with 2 decimals
      // shows 1.00.
      case 6: {
        // Fixed-point with the decimals, whatever the process's locale says.
        const double d = static_cast<double>(std::bit_cast<float>(v));
        // to_chars writes no terminator, so one byte is held back for it. A result over 63
        // characters, possible with many decimals, fails and gives an empty text.
        auto done = std::to_chars(text, text + sizeof text - 1, d, std::chars_format::fixed, range.decimals);
        *(done.ec == std::errc() ? done.ptr : text) = '\0';
        break;
      }
      default:
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<int32_t>(v)));
        break;
    }
    // Integer formats get their point put into the finished digits; hexadecimal has none, and
    // format 6 has written its own.
    if (range.decimals != 0 && range.format != 4 && range.format != 5 && range.format != 6)
      GfxInsertDecimalPoint(text, sizeof text, range.decimals);
    return std::string(text);
  };
  // Either output may be null when the caller wants just the other.
  if (minimum) *minimum = format(range.minimum);
  if (maximum) *maximum = format(range.maximum);
}

int NextSmallerKeypadFont(int font) {
  // Fonts beyond the table have no nominal size: the range keeps its font.
  if (font <= 0 || font >= kKeypadFontCount) return -1;
  // The table is not in order of size, so sizes are compared: font 11 (16) passes over fonts 10 to
  // 4 (72 to 18) and gives font 3 (14).
  for (int f = font - 1; f >= 0; --f)
    if (kKeypadFontSizes[f] < kKeypadFontSizes[font]) return f;
  return -1;
}

void DrawKeypadRangeLine(GfxContext* context, const CHmiWindow& window, const KeypadRange& range, int width, int x,
                         int y, int font, uint32_t colour, bool maxForm) {
  GfxSetPenColour(context, static_cast<GfxColour>(colour));
  std::string minimum, maximum;
  FormatKeypadRange(range, &minimum, &maximum);
  if (!maxForm) {
    const std::string text = minimum + " ~ " + maximum;
    GfxSetFont(context, FitRangeFont(window, font, text));
    GfxDrawText(context, x + 5, y, text.c_str());
    return;
  }
  const std::string high = "Max:" + maximum, low = "Min:" + minimum;
  // The maximum alone picks the font, and the minimum is drawn in the same one. With x 0 and width
  // 200 they start at 5 and 100.
  GfxSetFont(context, FitRangeFont(window, font, high));
  GfxDrawText(context, x + 5, y, high.c_str());
  GfxDrawText(context, x + (width >> 1), y, low.c_str());
}

/*
 * Builds a 19-key hexadecimal keypad that can turn into a binary one and mirrors the typed text
 * polled from the panel. Keys 0 to 15 carry the digit of their own index, which the layout, the
 * styling and the binary switch rely on, and the three command keys follow. The entry row and the
 * range line fill the top two of six rows, so the keys start at row 2. The CE class changes only
 * behaviour and painting.
 */
#include "vistell/syswin/hex_keypad_win.h"

#include "vistell/core/series.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/system_font.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr size_t kKeyCount = 19;
constexpr size_t kClr = 16, kDel = 17, kEnter = 18;
constexpr const char* kCaptions[kKeyCount] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                              "A", "B", "C", "D", "E", "F", "CLR", "DEL", "Enter"};
constexpr int kFont = 3;

}  // namespace

CHexKeypadWin::CHexKeypadWin(const RECT& rect, CHmiView* parent)
    : CRangeKeypadWin(rect, parent, KeypadRange{0, 100, 4, 0}) {
  // The panel's window keeps the base's type name "CHmiWindow".
  SetTitle("Hexadecimal keyPad");
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
  SetBehaviour({.closeUpOnCE = false, .fullHeightReport = false});
  SetCommandKeys({kClr, kDel, kEnter});
  RECT client{};
  GetClientRect(client);
  // For a client area of 224 x 204, kw is 40 and kh is 30. Key 6 falls in column 2, row 3, and
  // gets left 88 and top 3 * 34 + 1 = 103; Enter starts at 4 * 30 + 20 = 140 and is 60 high.
  const int kw = (client.right - client.left - 24) / 5, kh = (client.bottom - client.top - 24) / 6;
  for (size_t i = 0; i < kKeyCount; ++i) {
    RECT r{};
    if (i < kClr) {
      const int c = static_cast<int>(i % 4), row = 2 + static_cast<int>(i / 4);
      r.left = c * (kw + 4);
      r.top = row * (kh + 4) + 1;
      r.right = r.left + kw;
      r.bottom = r.top + kh;
    } else {
      r.left = 4 * kw + 16;
      r.right = r.left + kw;
      r.top = i == kEnter ? 4 * kh + 20 : static_cast<int>(i - kClr + 2) * (kh + 4);
      r.bottom = r.top + (i == kEnter ? 2 * kh : kh);
    }
    AddKey(r, kCaptions[i], i < kClr ? g_GfxDarkBlueColour : g_GfxRedColour);
  }
}

CHexKeypadWin::~CHexKeypadWin() = default;

// Needs the 19 keys the constructor added and moves them in place, so captions and colours stay.
// Move is given a width and a height here, where the constructor gave edges.
void CHexKeypadWin::SetTitleHeight(int height) {
  titleHeight_ = height;
  // The panel lays the keys out again one pixel wider and further right
  // than at construction; the mirror follows it.
  const int kw = (rect_.right - rect_.left - 24) / 5, kh = (rect_.bottom - rect_.top - titleHeight_ - 24) / 6;
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (i < kClr) {
      const int c = static_cast<int>(i % 4), row = 2 + static_cast<int>(i / 4);
      keys_[i]->Move(c * (kw + 4) + 1, row * (kh + 4) + 1, kw + 1, kh + 1);
    } else if (i == kEnter) {
      keys_[i]->Move(4 * kw + 17, 4 * kh + 20, kw + 1, 2 * kh + 1);
    } else {
      keys_[i]->Move(4 * kw + 17, static_cast<int>(i - kClr + 2) * (kh + 4), kw + 1, kh + 1);
    }
  }
}

void CHexKeypadWin::SetFormat(uint32_t minimum, uint32_t maximum, uint8_t format, uint8_t decimals) {
  range_.minimum = minimum;
  range_.maximum = maximum;
  // The old format is compared before it is overwritten below, so title and keys change only on
  // the step into format 5, and a repeated 5 skips this. Digits 2 to F are disabled, which leaves
  // 0, 1 and the command keys.
  if (format != range_.format && format == 5) {
    SetTitle("Binary Keypad");
    for (size_t i = 2; i < kClr; ++i) keys_[i]->SetStyle(kViewStyleDisabled);
  }
  range_.format = format;
  range_.decimals = decimals;
}

void CHexKeypadWin::SetKeyStyle(int font, uint32_t captionColour, uint32_t faceColour) {
  // Stops at kClr, so CLR, DEL and Enter keep their own colours.
  StyleKeys(0, kClr, 0, font, captionColour, faceColour);
}

void CHexKeypadWin::Refresh() { PollTypedText(g_HexKeypadRead, 255); }

void CHexKeypadWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top, row = h / 6;
  GfxFillRect(context, client.left, client.top, client.left + w, client.top + h - 1, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  DrawEntryBox(context, 0, 4, w - 1, row);
  const int th = GfxGetTextHeight("8", kFont) - 2;
  // Adding 4 moves the centred text down with the box, which starts at 4: with row 34 and th 14 it
  // runs from 14 to 28.
  DrawEntryText(context, ShownText(mask_ == 1), 5, 4 + ((row - th) >> 1), 4 + ((row + th) >> 1), kFont, textColour_);
  GfxDrawFrame3D(context, 0, 4, w - 2, 3 + row, 10);
  // Starts below the entry row. With h 204 that is 38, and the first digit keys begin at 69.
  DrawRange(context, w - 1, 4 + row, kFont, false);
}

CHexKeypadWinCE::CHexKeypadWinCE(const RECT& rect, CHmiView* parent) : CHexKeypadWin(rect, parent) {
  // Replaces the base constructor's behaviour; only fullHeightReport changes.
  SetBehaviour({.closeUpOnCE = false, .fullHeightReport = true});
}

void CHexKeypadWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top, row = h / 6;
  GfxFillRect(context, client.left, client.top, client.left + w, client.top + h - 1, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  // A flat white box stands in for the sunken frame, drawn after the keys and before the text that
  // lies on it.
  GfxFillRect(context, 0, 4, w - 2, row + 2, g_GfxWhiteColour);
  DrawCeEntryText(context, ShownText(mask_ == 1), kFont, textColour_, GfxGetTextHeight("8", kFont) - 1);
  DrawRange(context, w - 1, 4 + row, kFont, true);
}

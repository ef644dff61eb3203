/*
 * Draws a numeric keypad window and lays out its fifteen keys, with one look in the base class and
 * another in the CE subclass. The index of a key in keys_ follows the order of kCaptions, and
 * layout, colours and keyboard input rely on it. The client area is treated as four columns and
 * six rows, with the entry at the top and the digit keys from the third row down. Refresh polls
 * the typed text that the paint methods then show.
 */
#include "vistell/syswin/num_keypad_win.h"

#include "vistell/core/globals.h"
#include "vistell/core/panel_keys.h"
#include "vistell/core/series.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/system_font.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr size_t kKeyCount = 15;
constexpr size_t kPlusMinus = 9, kClr = 12, kDel = 13, kEnter = 14;
constexpr const char* kCaptions[kKeyCount] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "+/-", "0", ".", "CLR", "DEL", "ENTER"};

bool SmallPanel() { return g_PanelWidth == 320; }

}  // namespace

CNumKeypadWin::CNumKeypadWin(const RECT& rect, CHmiView* parent)
    : CRangeKeypadWin(rect, parent, KeypadRange{}) {
  SetTypeName("CNumKeypadWin");
  SetTitle("Numeric keyPad");
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
  SetBehaviour({.closeUpOnCE = true, .fullHeightReport = false});
  SetCommandKeys({kClr, kDel, kEnter});
  for (size_t i = 0; i < kKeyCount; ++i) {
    uint32_t colour = g_GfxDarkBlueColour;
    if (i == kPlusMinus) colour = g_GfxShadowColour;
    if (i >= kClr) colour = g_GfxRedColour;
    CButtonCtrl* key = AddKey({0, 0, 0, 0}, kCaptions[i], colour);
    key->SetFont(i == kEnter ? (SmallPanel() ? 1 : 3) : (SmallPanel() ? 2 : 3));
  }
  // The keys were made with empty rectangles; they get their places here, once titleHeight_ is set
  // and keys_ is full.
  LayOutKeys();
}

CNumKeypadWin::~CNumKeypadWin() = default;

void CNumKeypadWin::LayOutKeys() {
  const int w = rect_.right - rect_.left;
  const int h = rect_.bottom - rect_.top - titleHeight_;
  // Keys start kw + 4 apart. For w = 200, kw is 45 and the columns start at 1, 50, 99 and 148; the
  // last equals right below, 3 * kw + 13.
  const int kw = w / 4 - 5, kh = h / 6 - 4;
  auto cell = [&](size_t i, int column, int row) {
    const int left = column * (kw + 4) + 1, top = row * (kh + 4);
    PlaceKey(keys_[i], left, top, left + kw, top + kh);
  };
  for (size_t i = 0; i < 9; ++i) cell(i, static_cast<int>(i % 3), 2 + static_cast<int>(i / 3));
  cell(kPlusMinus, 0, 5);
  cell(10, 1, 5);
  cell(11, 2, 5);
  const int right = 3 * kw + 13;
  PlaceKey(keys_[kClr], right, 2 * (kh + 4), right + kw, 2 * (kh + 4) + kh);
  PlaceKey(keys_[kDel], right, 3 * (kh + 4), right + kw, 3 * (kh + 4) + kh);
  // ENTER covers two rows and the gap between them, so its bottom, 6 * kh + 20, is level with that
  // of the 0 key.
  PlaceKey(keys_[kEnter], right, 4 * (kh + 4), right + kw, 4 * (kh + 4) + 2 * kh + 4);
}

void CNumKeypadWin::SetTitleHeight(int height) {
  titleHeight_ = height;
  LayOutKeys();
}

void CNumKeypadWin::SetFormat(uint32_t minimum, uint32_t maximum, uint8_t format, uint8_t decimals) {
  range_ = {minimum, maximum, format, decimals};
  keys_[kPlusMinus]->SetForeColor(format == 2 || IsSeriesB() ? g_GfxDarkBlueColour : g_GfxShadowColour);
}

void CNumKeypadWin::SetKeyStyle(int font, uint32_t captionColour, uint32_t faceColour) {
  StyleKeys(0, kClr, 0, font, captionColour, faceColour);
}

void CNumKeypadWin::Refresh() { PollTypedText(g_NumKeypadRead, 127); }

void CNumKeypadWin::KeyDown(uint32_t key, uint32_t) {
  // Digit 5 presses index 4, since the captions begin with 1; 0 has its own place at index 10.
  // Delete presses the point key, while Backspace presses DEL.
  if (key >= panel_key::kDigit0 + 1 && key <= panel_key::kDigit0 + 9) return PressKey(key - panel_key::kDigit0 - 1);
  if (key == panel_key::kDigit0) return PressKey(10);
  if (key == panel_key::kDelete || key == panel_key::kPeriod) return PressKey(11);
  if (key == panel_key::kBackspace) return PressKey(kDel);
  if (key == panel_key::kEnter) return PressKey(kEnter);
}

CNumKeypadWin::Cells CNumKeypadWin::ClientCells() {
  RECT client{};
  GetClientRect(client);
  // The client rectangle includes its right and bottom edges, hence the + 1: a client from 0 to
  // 199 gives columns of 50.
  return {(client.right - client.left + 1) / 4, (client.bottom - client.top + 1) / 6, SmallPanel() ? 1 : 3};
}

void CNumKeypadWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const Cells c = ClientCells();
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  const std::string shown = ShownText(mask_ == 1);
  const int x = c.col, y = 4;
  DrawEntryBox(context, x, y, 3 * c.col, c.row);
  // Centres the text in the entry row: with a row of 40 and th = 14 it lies between 4 + 13 = 17
  // and 4 + 27 = 31.
  const int th = GfxGetTextHeight("8", c.font) - 2;
  DrawEntryText(context, shown, x + 5, 4 + ((c.row - th) >> 1), 4 + ((c.row + th) >> 1), c.font, textColour_);
  GfxDrawFrame3D(context, x, y, x + 3 * c.col - 1, y + c.row - 1, 10);
  DrawRange(context, 3 * c.col, 4 + c.row, c.font, false);
}

CNumKeypadWinCE::CNumKeypadWinCE(const RECT& rect, CHmiView* parent) : CNumKeypadWin(rect, parent) {
  // Runs after the base constructor, so these settings replace the ones made there.
  SetBehaviour({.closeUpOnCE = true, .fullHeightReport = true});
}

void CNumKeypadWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const Cells c = ClientCells();
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  GfxFillRect(context, 0, 4, 4 * c.col - 1, c.row + 2, g_GfxWhiteColour);
  const int th = GfxGetTextHeight("8", c.font) - 2;
  DrawCeEntryText(context, ShownText(mask_ == 1), c.font, textColour_, th + 1);
  DrawRange(context, 4 * c.col, 4 + c.row, c.font, true);
}

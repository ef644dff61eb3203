/*
 * Builds a 52-key text keypad in four rows of thirteen and mirrors what the panel's own keypad
 * shows. The constructor adds the keys with page 0 captions, and one key index ties together the
 * caption tables, the layout, the styling and the PC key mapping. SetPage swaps captions without
 * moving keys, while Refresh polls the typed text that painting then shows above them. The CE
 * class inherits all of this, the read clock included, and changes only behaviour, text colour and
 * painting.
 */
#include "vistell/syswin/asc_keypad_win.h"

#include <cstring>

#include "vistell/core/panel_keys.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/system_font.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr size_t kKeyCount = 52;
constexpr size_t kColumns = 13;
// These are the cells of column 12, the ones IsSpecial picks out. They and the fixed indices in
// KeyOfPcKey follow the order of kPages, so a caption that moves there must move here too.
constexpr size_t kAlt = 12, kClr = 25, kDel = 38, kEnterKey = 51;
constexpr int kFont = 3;

// Two pages of 52 captions; cell 13 x row + column captions that key.
constexpr const char* kPages[2][kKeyCount] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "ALT",
     "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "CLR",
     "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "DEL",
     "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "\\", " ", "ENT"},
    {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "-", "+", "ALT",
     "q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "{", "}", "CLR",
     "a", "s", "d", "f", "g", "h", "j", "k", "l", ":", "\"", "~", "DEL",
     "z", "x", "c", "v", "b", "n", "m", "<", ">", "?", "|", " ", "ENT"},
};

bool IsSpecial(size_t i) { return i % kColumns == kColumns - 1; }

}  // namespace

CAscKeypadWin::CAscKeypadWin(const RECT& rect, CHmiView* parent)
    : CKeypadWin(rect, parent) {
  SetTypeName("CAsckeypadWin");
  SetTitle("ASCII-KEY");
  SetCollapseButton(0);
  // LayOutKeys subtracts this height and indexes keys_, so both the height and all 52 keys must be
  // in place before it runs.
  titleHeight_ = GetSysWinTitleHeight();
  SetBehaviour({.closeUpOnCE = true, .fullHeightReport = false});
  SetCommandKeys({kClr, kDel, kEnterKey});
  for (size_t i = 0; i < kKeyCount; ++i)
    AddKey({0, 0, 0, 0}, kPages[0][i], IsSpecial(i) ? GetAscKeypadSpecialKeyColor() : g_GfxDarkBlueColour);
  LayOutKeys();
}

CAscKeypadWin::~CAscKeypadWin() = default;

// Each column step gives up one pixel, and the special column takes the thirteen back at its right
// edge. With w = 398, cs is 390 * 100 / 13 - 100 = 2900: key 0 spans 1 to 29 and ALT spans 349 to
// 390, which is w - 8.
void CAscKeypadWin::LayOutKeys() {
  const int w = rect_.right - rect_.left;
  const int h = rect_.bottom - rect_.top - titleHeight_;
  const int d = h / 5 - 4;
  const int x0 = 1, y0 = d + 7;
  // Steps in hundredths of a pixel, so that thirteen columns fill the width.
  const int cs = (w - 8) * 100 / 13 - 100;
  const int rs = (h - d - 12) * 100 / 4;
  for (size_t i = 0; i < kKeyCount; ++i) {
    const int k = static_cast<int>(i / kColumns), j = static_cast<int>(i % kColumns);
    // Multiplying before dividing by 100 keeps the rounding from adding up over the rows, and each
    // bottom lies one pixel above the next row's top.
    const int top = y0 + k * rs / 100, bottom = y0 + (k + 1) * rs / 100 - 1;
    if (IsSpecial(i))
      PlaceKey(keys_[i], x0 + 12 * cs / 100, top, x0 + 13 * cs / 100 + 12, bottom);
    else
      PlaceKey(keys_[i], x0 + j * cs / 100, top, x0 + (j + 1) * cs / 100 - 1, bottom);
  }
}

void CAscKeypadWin::SetTitleHeight(int height) {
  titleHeight_ = height;
  LayOutKeys();
}

void CAscKeypadWin::SetPage(uint32_t page) {
  page &= 0xFF;
  // Page 0x101 is taken as 1, whereas 0x102 becomes 2 and leaves captions and page_ as they were.
  if (page == page_ || page >= 2) return;
  for (size_t i = 0; i < kKeyCount; ++i) keys_[i]->SetCaption(kPages[page][i], keys_[i]->GetForeColor());
  page_ = page;
}

void CAscKeypadWin::SetKeyStyle(int font, uint32_t captionColour, uint32_t faceColour) {
  StyleKeys(0, kKeyCount, kColumns, font, captionColour, faceColour);
}

void CAscKeypadWin::SetAltKey(const int32_t* ids, size_t count, uint32_t caption, uint32_t face) {
  StyleKey(kAlt, ids, count, caption, face);
}

void CAscKeypadWin::Refresh() { PollTypedText(g_AscKeypadRead, 255); }

// Digits map by arithmetic because the top row runs 1 to 9 and then 0: digit 1 gives index 0 and
// digit 0 gives 9. Letters are looked up, so Q gives 13. No PC key leads to ALT or CLR.
int CAscKeypadWin::KeyOfPcKey(uint32_t key) {
  using namespace panel_key;
  if (key >= kDigit0 + 1 && key <= kDigit0 + 9) return static_cast<int>(key - kDigit0 - 1);
  if (key == kDigit0) return 9;
  if (key >= kLetterA && key < kLetterA + 26) {
    // The letter key with that page-0 caption, whatever page is shown.
    const char letter[2] = {static_cast<char>('A' + (key - kLetterA)), 0};
    for (size_t i = kColumns; i < kKeyCount; ++i)
      if (std::strcmp(kPages[0][i], letter) == 0) return static_cast<int>(i);
    return -1;
  }
  switch (key) {
    case kMinus: return 10;
    case kEquals: return 11;
    case kOpenBracket: return 23;
    case kCloseBracket: return 24;
    case kSemicolon: return 35;
    case kQuote: return 36;
    case kGrave: return 37;
    case kComma: return 46;
    case kPeriod: return 47;
    case kSlash: return 48;
    case kBackslash: return 49;
    case kSpace: return 50;
    case kBackspace: return static_cast<int>(kDel);
    case panel_key::kEnter: return static_cast<int>(kEnterKey);
    default: return -1;
  }
}

void CAscKeypadWin::KeyDown(uint32_t key, uint32_t) {
  const int i = KeyOfPcKey(key);
  // The -1 must be dropped before the cast, which would turn it into a huge index.
  if (i >= 0) PressKey(static_cast<size_t>(i));
}

void CAscKeypadWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top, row = h / 5;
  GfxFillRect(context, 0, 0, w, h, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  DrawEntryBox(context, 0, 4, w, row - 4);
  // The text is centred in the entry row: with row 40 and th 14 it runs from 13 to 27.
  const int th = GfxGetTextHeight("8", kFont) - 2;
  DrawEntryText(context, ShownText(mask_ == 1), 5, (row - th) >> 1, (row + th) >> 1, kFont, textColour_);
  GfxDrawFrame3D(context, 0, 4, w, row, 10);
}

CAscKeypadWinCE::CAscKeypadWinCE(const RECT& rect, CHmiView* parent) : CAscKeypadWin(rect, parent) {
  textColour_ = g_GfxBlackColour;
  // Runs after the base constructor and so replaces the behaviour set there; only fullHeightReport
  // differs.
  SetBehaviour({.closeUpOnCE = true, .fullHeightReport = true});
}

void CAscKeypadWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top, row = h / 5;
  GfxFillRect(context, 0, 0, w, h, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  GfxFillRect(context, 0, 4, w - 1, row + 2, g_GfxWhiteColour);
  DrawCeEntryText(context, ShownText(mask_ == 1), kFont, textColour_, GfxGetTextHeight("8", kFont) - 2 + 1);
}

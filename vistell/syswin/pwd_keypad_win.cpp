/*
 * Draws two password windows: a keypad of hexadecimal digits that shows the typed text as mask
 * marks, and a table of passwords by level with its own keys. Both place their keys once, in the
 * constructor, from the client rectangle; the painting repeats the same divisions, so the two must
 * be changed together. The table's Refresh takes a finished read into table_, selected_ and edit_,
 * then asks for the next when it is due. LineText and PaintClient work from those copies.
 */
#include "vistell/syswin/pwd_keypad_win.h"

#include <cstdio>
#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/series.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/private_regions.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr const char* kHexDigits[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                        "8", "9", "A", "B", "C", "D", "E", "F"};
constexpr size_t kPasswordLength = 8;
constexpr size_t kEditLength = 11;

int KeyGap() { return IsSeriesB() ? 4 : 0; }
bool NarrowPanel() { return g_PanelWidth == 320 || g_PanelWidth == 480; }

// Both: no collapse button, system title height, the B series' blue title.
void SetUpPasswordWindow(CHmiWindow& window, const char* title) {
  window.SetTitle(title);
  window.SetCollapseButton(0);
  window.SetTitleHeight(GetSysWinTitleHeight());
  if (IsSeriesB()) window.SetTitleColor(g_GfxDarkBlueColour);
}

}  // namespace

// ---- password keypad ----

CPwdKeypadWin::CPwdKeypadWin(const RECT& rect, CHmiView* parent) : CKeypadWin(rect, parent) {
  SetTypeName("CPwdKeypadWin");
  SetUpPasswordWindow(*this, "Password Keypad");
  SetBehaviour({.closeUpOnCE = false, .fullHeightReport = false});
  RECT client{};
  GetClientRect(client);
  // The grid has four columns and six rows inside a margin of 4, and row 0 is left for the entry.
  // Digit A, i = 10, lands in row 3, column 2.
  const int kw = (client.right - client.left - 8) / 4, kh = (client.bottom - client.top - 8) / 6, g = KeyGap();
  for (int i = 0; i < 16; ++i) {
    const int j = 1 + i / 4, k = i % 4;
    const int left = k * kw + 4, top = j * kh + g + 4;
    AddKey({left, top, left + kw - g, top + kh - g}, kHexDigits[i], g_GfxDarkBlueColour);
  }
  const int top = 5 * kh + g + 4, bottom = 6 * kh + 4;
  // CLR and Enter are two columns wide, and their right edges line up with those of the second and
  // fourth digit columns.
  AddKey({4, top, 2 * kw - g + 4, bottom}, "CLR", g_GfxRedColour);
  AddKey({2 * kw + 4, top, 4 * kw - g + 4, bottom}, "Enter", g_GfxRedColour);
}

CPwdKeypadWin::~CPwdKeypadWin() = default;

void CPwdKeypadWin::Refresh() { PollTypedText(g_PwdKeypadRead, kPasswordLength); }

std::string CPwdKeypadWin::MaskedEntry() const { return std::string(typed_.size(), IsSeriesB() ? '*' : '#'); }

void CPwdKeypadWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int kw = (client.right - client.left - 8) / 4, kh = (client.bottom - client.top - 8) / 6;
  constexpr int kFont = 3;
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, static_cast<GfxColour>(backColour_));
  // The entry box begins one and a half keys in and ends near the right edge of the last column.
  // With kw = 50 it runs from 79 to 204, which is 4 * 50 + 4.
  const int x1 = static_cast<int>(kw * 1.5 + 4);
  const int x2 = x1 + static_cast<int>(kw * 2.5);
  const int y1 = 4, y2 = kh + 4;
  GfxSetPenColour(context, g_GfxBlackColour);
  GfxSetFillColour(context, g_GfxLightColour);
  GfxDrawRect(context, x1, y1, x2 - x1, y2 - y1);
  GfxSetFillColour(context, static_cast<GfxColour>(-1));
  const int th = GfxGetTextHeight("8", kFont) - 2;
  // The password itself never reaches the picture.
  DrawEntryText(context, MaskedEntry(), x1 + 5, 4 + ((kh - th) >> 1), 4 + ((kh + th) >> 1), kFont,
                g_GfxBlackColour);
  GfxDrawFrame3D(context, x1, y1, x2, y2, 10);
  PaintKeys(context);
}

// ---- password table ----

CPwdTableWin::CPwdTableWin(const RECT& rect, CHmiView* parent) : CKeypadWin(rect, parent) {
  SetTypeName("PwdTableWin");
  SetUpPasswordWindow(*this, "Password Table");
  SetBehaviour({.closeUpOnCE = false, .fullHeightReport = false});
  RECT client{};
  GetClientRect(client);
  // The keys take the left half and the list the right. For a client from 0 to 328, half is 160
  // and kw 40, so SAVE & Quit runs from 164 to 324, the same span as TableRect.
  const int half = (client.right - client.left - 8) / 2, kw = half / 4, kh = (client.bottom - client.top - 4) / 5;
  const int g = KeyGap();
  static constexpr const char* kLastRow[4] = {"\x1E", "\x1F", "CLR", "ENT"};
  for (int i = 0; i < 20; ++i) {
    const int row = i / 4, column = i % 4;
    const int left = column * kw, top = row * kh + g + 4;
    const char* caption = i < 16 ? kHexDigits[i] : kLastRow[i - 16];
    CButtonCtrl* key = AddKey({left, top, left + kw - g, top + kh - g}, caption, i < 18 ? g_GfxDarkBlueColour : g_GfxRedColour);
    if (NarrowPanel()) key->SetFont(0);
  }
  const int left = 4 * kw + 4, top = 4 * kh + g + 4;
  CButtonCtrl* save = AddKey({left, top, left + 4 * kw, top + kh - g}, "SAVE & Quit", g_GfxRedColour);
  if (NarrowPanel()) save->SetFont(1);
}

// PaintClient registers a region under this pointer, and it must not outlive the window.
CPwdTableWin::~CPwdTableWin() { GfxClearPrivateRegion(this); }

void CPwdTableWin::Refresh() {
  // Both reads wait for the panel away from the view lock, in this order,
  // and are taken at a later refresh; the next pair is asked a period after.
  if (std::optional<TableRead> answer = tableRead_.Take()) {
    // A failed read leaves the table as it was.
    if (answer->table > 0) std::memcpy(table_.data(), answer->bytes.data(), sizeof answer->bytes);
    // A length of 0 is a good answer and empties the edit text; a negative one keeps the level and
    // text shown.
    if (answer->text >= 0) {
      selected_ = static_cast<int32_t>(answer->level);
      edit_.assign(answer->typed, 0, std::min(answer->typed.size(), kEditLength));
      // Cuts at the first NUL; without one, find returns npos and min keeps the whole text.
      edit_.resize(std::min(edit_.size(), edit_.find('\0')));
    }
    tableRead_.Answered(answer->fromPanel);
    MarkRead(g_PwdTableRead);
  }
  if (tableRead_.Asking() || !ReadDue(g_PwdTableRead)) return;
  // The read starts from the table shown, which a short answer leaves in part.
  TableRead start;
  std::memcpy(start.bytes.data(), table_.data(), sizeof start.bytes);
  // The lambda works on its own copy of start and touches no member of the window, since the read
  // goes on away from the view lock.
  tableRead_.Ask([start](TableRead& a) {
    a = start;
    a.table = ReadPasswordTable(a.bytes.data());
    // Asked after each read, because the second read would hide the outcome of the first;
    // fromPanel stays true if both were answered.
    a.fromPanel = PanelAnsweredLast();
    ReplyBuffer buffer;
    a.text = ReadInputText(buffer.Out(), &a.level);
    a.fromPanel = a.fromPanel && PanelAnsweredLast();
    if (a.text > 0 && buffer) a.typed.assign(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(a.text));
  });
}

std::string CPwdTableWin::LineText(int level, bool* highlighted) const {
  const bool selected = level == selected_;
  if (highlighted) *highlighted = selected;
  // The order matters: the selected line shows the edit text whatever its level. Of the others,
  // levels above g_StartLevel are masked: with a start level of 3, levels 0 to 3 are readable and
  // 4 is not.
  if (selected) return edit_;
  if (level > static_cast<int>(g_StartLevel.load())) return std::string(kPasswordLength, IsSeriesB() ? '*' : '#');
  const auto& cell = table_[static_cast<size_t>(level)];
  // A password of full length has no NUL within its eight characters, so strnlen bounds the read.
  return std::string(cell.data(), strnlen(cell.data(), kPasswordLength));
}

RECT CPwdTableWin::TableRect() {
  RECT client{};
  GetClientRect(client);
  const int half = (client.right - client.left - 8) / 2, kh = (client.bottom - client.top - 4) / 5;
  return {half + 4, 4, 2 * half + 4, 4 * kh + 3};
}

void CPwdTableWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const RECT table = TableRect();
  // ClientToPanelRect changes its argument, so a copy is converted and table stays in client
  // coordinates for the drawing below.
  RECT shown = table;
  ClientToPanelRect(shown);
  GfxSetPrivateRegion(this, shown);
  const int font = NarrowPanel() ? 1 : 3;
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, static_cast<GfxColour>(backColour_));
  const int lh = GfxGetTextHeight("*", font) - 2;
  const int cw = GfxGetTextWidth(IsSeriesB() ? "888888888888" : "#########", 0, font);
  GfxDrawFrame3D(context, table.left, table.top, table.right, table.bottom, 6);
  GfxSetFont(context, font);
  for (int i = 0; i < kPasswordLevels; ++i) {
    const int y = 4 + i * lh + 3, x = table.left + 5;
    bool highlighted = false;
    const std::string text = LineText(i, &highlighted);
    if (highlighted && !text.empty()) {
      GfxFillRect(context, x, y, x + GfxGetTextWidth(text.c_str(), 0, font), y + lh, g_GfxBlackColour);
    }
    GfxSetPenColour(context, highlighted ? g_GfxWhiteColour : g_GfxBlackColour);
    GfxDrawText(context, x, y, text.c_str());
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(i));
    // Back to black, because the pen is white after the highlighted line and the level number
    // stands outside its bar.
    GfxSetPenColour(context, g_GfxBlackColour);
    GfxDrawText(context, x + cw, y, number);
  }
  PaintKeys(context);
}

/*
 * Draws the panel's LCD and audio settings windows as sliders and passes the pen to the panel,
 * which does the actual setting. Refresh goes through PollSettings, which fills settings_ from the
 * panel's answer, and PaintClient turns those bytes into knob positions. A dragged knob therefore
 * moves here once a later read brings the new value, not with the pen itself. The A and B look is
 * built from drawn shapes laid out by GetLayout, the CE look from system pictures placed by
 * CeSlider rectangles.
 */
#include "vistell/syswin/lcd_param_win.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/series.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/syswin/ce_pictures.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_sizes.h"

namespace {

// Both periods count from the last answer taken. They are far shorter than the keypads' 500 ms, so
// a knob follows a held pen more closely than typed text follows a key.
constexpr uint32_t kLcdReadPeriodMs = 100;
constexpr uint32_t kCeReadPeriodMs = 10;
constexpr GfxColour kCeKnobBackdrop = 0xF800;
constexpr int kCeTrackWidth = 318;

// GetPanelBpp is compared with a number of colours here, not with bits per pixel. These models get
// three rows and no contrast button.
bool TrueColourModel() { return GetPanelBpp(g_ModelId) == 65536; }

void DrawCeSlider(GfxContext* context, const CeSlider& s) {
  DrawCeSystemPicture(context, 61, 0x22, s.x1, s.y1, s.x2, s.y2);
  DrawCeSystemPicture(context, 60, 0x14, s.x1, s.y1 - 15, s.x2, s.y2 - 15);
  // The knob is drawn last, or the track pictures would cover it.
  const int c = CeSliderKnobCentre(s);
  DrawCeSystemPicture(context, 62, 0x22, c - s.knobHalfWidth, s.y1, c + s.knobHalfWidth, s.y2, kCeKnobBackdrop);
}

}  // namespace

CSliderSettingsWin::CSliderSettingsWin(const RECT& rect, CHmiView* parent, const char* typeName, const char* title)
    : CKeypadWin(rect, parent) {
  SetTypeName(typeName);
  SetTitle(title);
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
  // The settings shown before the panel's first answer are no panel's.
  ShowStandIn();
}

void CSliderSettingsWin::SendClientPoint(uint32_t event, int x, int y) {
  POINT p{x, y};
  ClientToPanelPoint(p);
  SendTouchEvent(event, g_CurrentScreenId.load(), p.x, p.y);
}

// Unlike the keypads' version, this sends no pen up along with the down: the panel's slider has to
// stay held for the moves that follow. Keys are not looked up either, so the contrast button works
// through the bare touch.
void CSliderSettingsWin::ClientPenDown(uint32_t, int x, int y) {
  SendClientPoint(kTouchPenDown, x, y);
  penHeld_ = 1;
}

void CSliderSettingsWin::ClientPenMove(uint32_t, int x, int y) {
  // Moves count only after a pen down in the client area, so a pen passing over sends nothing.
  if (penHeld_ == 1) SendClientPoint(kTouchPenMove, x, y);
}

// The panel gets every pen up, also one whose pen down went elsewhere: its
// own slider may hold the pen and must be let go.
void CSliderSettingsWin::ClientPenUp(uint32_t, int x, int y) {
  SendClientPoint(kTouchPenUp, x, y);
  penHeld_ = 0;
}

// ---- A and B look ----

CLcdParamWin::CLcdParamWin(const RECT& rect, CHmiView* parent)
    : CSliderSettingsWin(rect, parent, "CLcdParamWin", "LCD Modulate") {
  if (IsSeriesB()) {
    SetTitleColor(g_GfxDarkBlueColour);
    SetTitleFont(4);
  }
  if (TrueColourModel()) return;
  RECT client{};
  GetClientRect(client);
  const Layout l = GetLayout();
  CButtonCtrl* button = AddKey({0, 0, 0, 0}, "Set for default Contrast", g_GfxDarkBlueColour);
  // Three slider rows and four gaps lie above the button, which takes the remaining height. The
  // empty rectangle given to AddKey is replaced here.
  PlaceKey(button, 0, 3 * l.rh + 4 * l.uy, client.right - client.left, client.bottom);
}

CLcdParamWin::~CLcdParamWin() = default;

CLcdParamWin::Layout CLcdParamWin::GetLayout() const {
  RECT client{};
  const_cast<CLcdParamWin*>(this)->GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  Layout l{};
  l.rows = TrueColourModel() ? 3 : 4;
  // All measures derive from the client size at each call. For 480 by 240, ux and uy are 20, iw is
  // (480 - 120) / 5 = 72 and kw is 48.
  l.ux = w / 24;
  l.uy = h / 12;
  l.iw = (w - 6 * l.ux) / 5;
  // There is a gap above, below and between the rows: at a height of 240 with gaps of 20, four
  // rows get 35 each and three get 53.
  l.rh = (h - (l.rows + 1) * l.uy) / l.rows;
  l.kw = 2 * l.iw / 3;
  l.travel = 3 * l.ux + 4 * l.iw;
  l.xs = l.iw + 2 * l.ux + (l.kw >> 1);
  return l;
}

void CSliderSettingsWin::PollSettings(KeypadReadClock& clock, uint32_t periodMs, int (*read)(uint8_t*),
                                      uint8_t* settings, size_t size) {
  // The read starts from what shows, overwritten only when the panel answers.
  std::vector<uint8_t> shown(settings, settings + size);
  // The request holds its own copy of the bytes and never the settings pointer, since it runs away
  // from the view lock. If the read leaves the bytes alone, the shown values come back unchanged.
  const std::optional<PanelReadAnswer> answer = PollRead(clock, periodMs, [read, shown](PanelReadAnswer& a) {
    a.bytes = shown;
    a.result = read(a.bytes.data());
  });
  if (!answer) return;
  // The read tells success and failure alike by 0: whether the panel
  // answered tells whether the settings are its own.
  if (answer->bytes.size() == size) std::memcpy(settings, answer->bytes.data(), size);
  // Passing true leaves the decision to fromPanel: without an answer from the panel, what shows
  // keeps its old date.
  DateByAnswer(*answer, true);
}

void CLcdParamWin::Refresh() {
  PollSettings(g_LcdParamRead, kLcdReadPeriodMs, ReadLcdSettings, settings_, sizeof settings_);
}

namespace {

void DrawContrastIcon(GfxContext* c, int x1, int y1, int x2, int y2) {
  const int r = std::min(x2 - x1, y2 - y1) >> 1;
  const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  GfxSetFillColour(c, g_GfxBlackColour);
  GfxFillCircle(c, cx, cy, r);
  GfxSetFillColour(c, g_GfxWhiteColour);
  // The white half is 2 smaller than the disc to leave a black rim. Under a radius of 3 that would
  // shrink to 0 or less, so the full radius is used.
  GfxFillPie(c, cx, cy, r >= 3 ? r - 2 : r, 180, 359);
}

void DrawBrightnessIcon(GfxContext* c, int x1, int y1, int x2, int y2) {
  const int r = std::min(x2 - x1, y2 - y1) >> 1;
  const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  GfxSetFillColour(c, g_GfxBlackColour);
  for (const POINT& p : {POINT{cx, y1}, POINT{cx, y2}, POINT{x1, cy}, POINT{x2, cy}}) GfxFillCircle(c, p.x, p.y, 2);
  GfxSetPenColour(c, g_GfxBlackColour);
  GfxDrawLine(c, x1, y1, x2, y2);
  GfxDrawLine(c, x1, y2, x2, y1);
  // The white disc goes over the diagonals, leaving only their ends as rays. A radius of 20 gives
  // 16; under 5 nothing is taken off.
  const int inner = r - r / 5;
  GfxSetFillColour(c, g_GfxWhiteColour);
  GfxFillCircle(c, cx, cy, inner);
  GfxDrawCircle(c, cx, cy, inner);
}

void DrawThirdIcon(GfxContext* c, int x1, int y1, int x2, int y2) {
  x1 += 2, y1 += 2, x2 -= 2, y2 -= 2;
  GfxFillRect(c, x1, y1, x2, y2, g_GfxWhiteColour);
  GfxDrawRectOutlineColour(c, RECT{x1, y1, x2, y2}, g_GfxBlackColour);
  // Fifths are taken twice: a box 50 wide leaves 10 at each side, a diagonal spanning 30 and head
  // strokes of 6 that meet at its lower right end.
  const int dx = (x2 - x1) / 5, dy = (y2 - y1) / 5;
  const int ix1 = x1 + dx, iy1 = y1 + dy, ix2 = x2 - dx, iy2 = y2 - dy;
  const int sx = (ix2 - ix1) / 5, sy = (iy2 - iy1) / 5;
  GfxSetPenColour(c, g_GfxBlackColour);
  GfxDrawLine(c, ix1, iy1, ix2, iy2);
  GfxDrawLine(c, ix2 - sx, iy2, ix2, iy2);
  GfxDrawLine(c, ix2, iy2 - sy, ix2, iy2);
}

}  // namespace

void CLcdParamWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, static_cast<GfxColour>(backColour_));
  const Layout l = GetLayout();
  GfxSetLineWidth(context, 1);
  // The loop covers the three slider rows even where the layout has four; the fourth belongs to
  // the button.
  for (int row = 0; row < 3; ++row) {
    const int y = l.RowTop(row);
    const int bx1 = l.ux, bx2 = l.ux + l.iw, by2 = y + l.rh;
    if (row == 0) DrawContrastIcon(context, bx1, y, bx2, by2);
    if (row == 1) DrawBrightnessIcon(context, bx1, y, bx2, by2);
    if (row == 2) DrawThirdIcon(context, bx1, y, bx2, by2);

    const int half = l.kw >> 1;
    // Taking half a knob off xs puts the wedge's tip one gap right of the icon. At a width of 480
    // it runs from 112 to 460, rising to the right.
    const int32_t xs[3] = {l.xs - half, l.xs + l.travel - half, l.xs + l.travel - half};
    const int32_t ys[3] = {y + l.rh - 1, y + l.rh - 1, y + l.rh / 3 + 1};
    GfxSetPenColour(context, g_GfxBlackColour);
    GfxSetFillColour(context, g_GfxWhiteColour);
    GfxDrawPolygon(context, xs, ys, 3);

    // The third row has no setting behind it, so its knob rests at the middle.
    const int percent = row == 0 ? settings_[0] : row == 1 ? settings_[1] : 50;
    const int c = l.KnobCentre(percent);
    // The middle row is always bright red. The first turns light on B-series models, the third on
    // models without 256 colours.
    GfxColour knob = g_GfxBrightRedColour;
    if (row == 0 && IsSeriesB()) knob = g_GfxLightColour;
    if (row == 2 && GetPanelBpp(g_ModelId) != 256) knob = g_GfxLightColour;
    GfxFillRect(context, c - half, y, c + half, y + l.rh, g_GfxBlackColour);
    GfxDrawFrame3D(context, c - half, y, c + half, y + l.rh, 5);
    GfxSetFillColour(context, knob);
    GfxSetPenColour(context, knob);
    GfxFillMinusSign(context, c - half + 2, y + 2, c + half - 2, y + l.rh - 2);
    GfxDrawFrame3D(context, c - half + 2, y + 2, c + half - 2, y + l.rh - 2, 5);
  }
  // The keys come after the background fill, which would wipe them out.
  PaintKeys(context);
}

// ---- CE look ----

int CeSliderKnobCentre(const CeSlider& s) {
  const int x1 = s.x1 + 3, x2 = s.x2 + 3;
  // Both ends are moved by 3. For a track from 100 to 418, 50 percent gives 103 + 159 = 262, and
  // 100 percent gives 422, which the clamp brings back to 421. Percentages above 100 stop there
  // too.
  const int c = x1 + s.percent * (x2 - x1 + 1) / 100;
  return std::clamp(c, x1, x2);
}

CLcdParamWinCE::CLcdParamWinCE(const RECT& rect, CHmiView* parent)
    : CSliderSettingsWin(rect, parent, "CLcdParamWinCE", "LCD Modulate") {}

void CLcdParamWinCE::Refresh() {
  // This reads the same LCD settings as CLcdParamWin but keeps a clock of its own.
  PollSettings(g_LcdParamReadCE, kCeReadPeriodMs, ReadLcdSettings, settings_, sizeof settings_);
}

CeSlider CLcdParamWinCE::BrightnessSlider() const {
  RECT client{};
  const_cast<CLcdParamWinCE*>(this)->GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  // A width of 700 gives u 100 and x0 (700 - 200 - 318) / 3 = 60, so the track runs from 260 to
  // 578.
  const int u = w / 7, x0 = (w - 2 * u - kCeTrackWidth) / 3;
  // The first term is half the remainder of h / 3, so it is 0 or 1: a height of 200 gives 1, 199
  // gives 0.
  const int y0 = ((h - 3 * (h / 3)) >> 1) + titleHeight_ - 10;
  const int ph = CeSystemPictureHeight(55);
  return {x0 + 2 * u, y0, x0 + 2 * u + kCeTrackWidth, y0 + ph + 3, settings_[1], CeSystemPictureWidth(62) / 2};
}

void CLcdParamWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  GfxFillRect(context, 0, 0, w - 1, h - 1, kCeWindowFace);
  const CeSlider s = BrightnessSlider();
  // u and x0 repeat the formulas of BrightnessSlider and must change with them, because the track
  // starts at the icon's right edge, x0 + 2 * u.
  const int u = w / 7, x0 = (w - 2 * u - kCeTrackWidth) / 3, y0 = s.y1;
  const int ph = CeSystemPictureHeight(55);
  DrawCeSystemPicture(context, 55, 0x12, x0, y0, x0 + 2 * u, y0 + ph);
  DrawCeLabel(context, 227, x0, y0 + ph + 3, x0 + 2 * u);
  DrawCeSlider(context, s);
}

CAudioParamWinCE::CAudioParamWinCE(const RECT& rect, CHmiView* parent)
    : CSliderSettingsWin(rect, parent, "CAudioParamWinCE", "Audio") {}

void CAudioParamWinCE::Refresh() {
  PollSettings(g_AudioParamReadCE, kCeReadPeriodMs, ReadAudioSettings, settings_, sizeof settings_);
}

namespace {

// c is a column's width: the icon and label span columns 1 to 3, and the slider starts at column
// 3.
struct AudioGrid {
  int x0, y0, c;
};

// The origin and column of the audio rows; false for models without them.
bool AudioGridOf(const RECT& window, int titleHeight, AudioGrid* out) {
  const int e = (window.right - 2) - (window.left + 2) - 1;
  const int f = (window.bottom - 2) - (window.top + titleHeight) - 1;
  // For a window 805 wide, e is 800, mx 12 and e2 776. The first model below then gets c 97 and x0
  // -38, which puts icons at 59 and sliders at 253. A negative origin is normal, as drawing starts
  // at least one column in.
  const int mx = e >> 6, my = f / 10, e2 = e - 2 * mx;
  int dx, dy, c;
  if (g_ModelId == 0xCE214000u) {
    dx = -50, dy = -80, c = e2 / 8;
  } else if (g_ModelId == 0xCE236000u || g_ModelId == 0xCE258000u) {
    dx = -80, dy = -90, c = e2 / 10;
  } else {
    // out stays untouched here, so callers must check the result before using the grid.
    return false;
  }
  *out = {mx + dx, my + dy, c};
  return true;
}

}  // namespace

bool CAudioParamWinCE::Slider(int row, CeSlider* out) const {
  AudioGrid g{};
  if (!AudioGridOf(rect_, titleHeight_, &g)) return false;
  // Each slider starts 15 below the top of its icon in PaintClient (75 and 255), so the two sets
  // of numbers belong together. Every row other than 0 counts as the second.
  const int top = row == 0 ? 90 : 270, bottom = row == 0 ? 180 : 360;
  *out = {g.x0 + 3 * g.c, g.y0 + top, g.x0 + 3 * g.c + kCeTrackWidth, g.y0 + bottom, settings_[row == 0 ? 0 : 1], 25};
  return true;
}

void CAudioParamWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, kCeWindowFace);
  AudioGrid g{};
  if (!AudioGridOf(rect_, titleHeight_, &g)) return;
  // Picture 64 gives the label offset for both rows and the width of the two pictures beside the
  // volume slider.
  const int ph = CeSystemPictureHeight(64), pw = CeSystemPictureWidth(64);
  struct Row {
    int32_t icon;
    uint32_t label;
    int top;
  };
  for (const Row& row : {Row{64, 413, 75}, Row{66, 414, 255}}) {
    const int x1 = g.x0 + g.c, y1 = g.y0 + row.top, x2 = g.x0 + 3 * g.c, y2 = y1 + 120;
    DrawCeSystemPicture(context, row.icon, 0x22, x1, y1, x2, y2);
    DrawCeLabel(context, row.label, x1, y1 + ph + 3, x2);
  }
  CeSlider volume{}, buzzer{};
  // The results need no check: the same grid was just found for the same window.
  Slider(0, &volume);
  Slider(1, &buzzer);
  DrawCeSlider(context, volume);
  DrawCeSlider(context, buzzer);
  if (g_ModelId == 0xCE214000u) return;
  for (int i = 0; i < 2; ++i) {
    // The two pictures stand side by side: with the track ending at 500 and pw 40, they cover 525
    // to 565 and 565 to 605.
    const int x1 = volume.x2 + 25 + i * pw, x2 = x1 + pw, y1 = volume.y1 - 3, y2 = volume.y2 + 3;
    DrawCeSystemPicture(context, 198 + i, 0x12, x1, y1, x2, y2);
    // Bytes 2 and 3 of the settings are on/off states, unlike the percentages in 0 and 1. The
    // state picture goes over the one just drawn in the same rectangle, so it must come second.
    DrawCeSystemPicture(context, settings_[2 + i] ? 200 : 201, 0x42, x1, y1, x2, y2);
  }
}

/*
 * Paints the frames, title bars, title buttons and push buttons of the panel's windows through a
 * chain of painters, A, B, B+ and CE, where each inherits what it does not override.
 * CreateThemeManager picks one from the top bits of the model code and keeps it in g_ThemeManager
 * until DestroyThemeManager frees it. A change in one painter can therefore reach the later ones:
 * a CE title text, for instance, runs the B+ method and may end in the A method. Button rectangles
 * name their last pixel as right and bottom, while the title button drawing methods take a corner
 * with a width and height.
 */
#include "vistell/syswin/theme_manager.h"

#include <string_view>
#include <vector>

#include "vistell/core/debug.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/key_face.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/text_box.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_window.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

// Shared by all painters rather than owned by one, so it stays installed when the painter is
// destroyed and another is made. The B+ methods test it for null before each call.
ThemeMessageDrawer g_messageDrawer = nullptr;

// The raised light face of the A painter's buttons.
void DrawAButtonFace(GfxContext* context, int x, int y, int w, int h) {
  // The far corner is the last pixel, hence the minus one: x = 10 and w = 20 cover columns 10 to
  // 29.
  GfxFillRect(context, x, y, x + w - 1, y + h - 1, g_GfxLightColour);
  GfxDrawFrame3D(context, x, y, x + w - 1, y + h - 1, 5);
}

// The CE painter composes its buttons off-screen over the transparent key and
// puts them on the target with that key left see-through.
template <typename Decorate>
void DrawCeButton(GfxContext* context, int x, int y, int w, int h, Decorate decorate) {
  // An empty size must stop here, because w and h size both the off-screen context and the picture
  // buffer below.
  if (!context || w <= 0 || h <= 0) return;
  GfxContext* off = GfxCreateContext(w, h);
  if (!off) return;
  // Whatever neither the frame nor decorate paints keeps this key colour, and so lets the target
  // show through.
  GfxClearContext(off, g_GfxTransparentKey);
  GfxSetTransparentColour(off, g_GfxTransparentKey);
  GfxSetLineWidth(off, 1);
  GfxSetPenColour(off, 0xCE59);
  GfxSetFillColour(off, 0x528A);
  GfxDrawFrameRect(off, 0, 0, w - 1, h - 1, 3);
  // Drops the frame's fill, so that a shape drawn by decorate does not inherit it. Coordinates in
  // decorate start at 0, 0 and not at the button's place on the target.
  GfxSetFillColour(off, -1);
  decorate(off, w, h);
  // The size is asked for exactly the rectangle that GfxGetPicture copies next; the two must
  // change together or the copy could outgrow the buffer.
  std::vector<uint8_t> picture(static_cast<size_t>(GfxGetPictureBytes(0, 0, w - 1, h - 1)));
  GfxGetPicture(off, 0, 0, w - 1, h - 1, picture.data());
  GfxDrawPicture(context, x, y, picture.data());
  GfxDestroyContext(off);
}

bool IsDisabled(const CButtonCtrl* button) { return (button->GetStyle() & kViewStyleDisabled) != 0; }

// The disabled style wins over the button's own foreground colour.
GfxColour CaptionColour(const CButtonCtrl* button) {
  return static_cast<GfxColour>(IsDisabled(button) ? g_GfxShadowColour : button->GetForeColor());
}

// Captions beginning with one of these bytes are drawn as a filled glyph.
bool IsGlyph(uint8_t code) { return code == 0x1E || code == 0x1F || code == 0x11 || code == 0x12 || code == 0x1B || code == 0x1C; }

// The fill colour is not saved: it is -1 on return, even for a code that matches no case, so a
// caller that needs another fill must set it again.
void FillGlyph(GfxContext* context, uint8_t code, const RECT& r, GfxColour colour) {
  GfxSetFillColour(context, colour);
  switch (code) {
    case 0x1E: GfxFillTriangleUp(context, r.left, r.top, r.right, r.bottom); break;
    case 0x1F: GfxFillTriangleDown(context, r.left, r.top, r.right, r.bottom); break;
    case 0x11: GfxFillTriangleLeft(context, r.left, r.top, r.right, r.bottom); break;
    case 0x12: GfxFillTriangleRight(context, r.left, r.top, r.right, r.bottom); break;
    case 0x1B: GfxFillPlusSign(context, r.left, r.top, r.right, r.bottom); break;
    case 0x1C: GfxFillMinusSign(context, r.left, r.top, r.right, r.bottom); break;
    default: break;
  }
  GfxSetFillColour(context, static_cast<GfxColour>(-1));
}

// The list must not be empty, since ids.front() is read; the callers check that first. dx moves
// the picture sideways, 1 for the shadow and 0 for the caption itself.
void DrawCaptionPictures(GfxContext* context, const CButtonCtrl* button, const RECT& r, GfxColour colour, int dx) {
  const std::vector<int32_t>& ids = button->GetCaptionPictures();
  GfxDrawTextPicture(context, r.left, r.top, r.right, r.bottom, ids, ids.front(), colour, 0x22, dx, 0);
}

// The B painters' caption: a shadow one pixel to the right, then the caption.
void DrawShadowedCaption(GfxContext* context, const CButtonCtrl* button, const RECT& r) {
  if (!button->GetCaptionPictures().empty()) {
    DrawCaptionPictures(context, button, r, g_GfxShadowColour, 1);
    DrawCaptionPictures(context, button, r, static_cast<GfxColour>(button->GetForeColor()), 0);
    return;
  }
  const char* text = button->GetCaption();
  GfxDrawTextBox(context, r.left, r.top, r.right, r.bottom, button->GetFont(), g_GfxShadowColour, 0x22, 0, 0, text, 1, 0);
  GfxDrawTextBox(context, r.left, r.top, r.right, r.bottom, button->GetFont(), CaptionColour(button), 0x22, 0, 0, text, 0, 0);
}

// Only the first byte decides. An empty caption gives its terminating zero, which is no glyph, so
// nothing is drawn. The two vertical triangles come out white and the other four glyphs dark blue,
// whereas the A painter uses dark blue for all six.
void FillCaptionGlyph(GfxContext* context, const CButtonCtrl* button, const RECT& r) {
  const uint8_t code = static_cast<uint8_t>(button->GetCaption()[0]);
  if (!IsGlyph(code)) return;
  FillGlyph(context, code, r, code == 0x1E || code == 0x1F ? g_GfxWhiteColour : g_GfxDarkBlueColour);
}

}  // namespace

// Null takes the drawer out again, and captions and titles go back to plain text.
void SetThemeMessageDrawer(ThemeMessageDrawer drawer) { g_messageDrawer = drawer; }

// Each channel is scaled to its 5 or 6 bits by integer division, which rounds down: (126, 207, 6)
// gives 15, 51 and 0, packed as 0x7E60. Nothing is clamped, so the 0 to 255 range matters: a blue
// of 264 would become 32 and set the lowest green bit.
uint16_t RgbTo565(int r, int g, int b) {
  return static_cast<uint16_t>((r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255));
}

// ---- A ----

void CThemeManagerA::DrawTitleBar(GfxContext* context, CHmiWindow* window, const RECT& rect) {
  GfxFillRect(context, rect.left, rect.top, rect.right, rect.bottom, static_cast<GfxColour>(window->GetTitleColor()));
}

// Places the text from the window's rectangle and title height, not from the bar's rectangle. B+
// builds the same box for its pictures, so the inset of 4 must stay equal in both for titles to
// line up.
void CThemeManagerA::DrawTitleText(GfxContext* context, CHmiWindow* window, void*) {
  const RECT& r = window->GetRect();
  const GfxColour colour = static_cast<GfxColour>(window->GetTitleTextColor());
  GfxSetPenColour(context, colour);
  GfxDrawTextBox(context, r.left + 4, r.top, r.right, r.top + window->GetTitleHeight(), window->GetTitleFont(), colour,
                 kGfxAlignMiddle, 0, 0, window->GetTitle(), 0, 0);
}

void CThemeManagerA::DrawCloseButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  DrawAButtonFace(context, x, y, w, h);
  GfxSetLineWidth(context, 3);
  GfxSetPenColour(context, g_GfxBlackColour);
  // The second line mirrors this one: in a 20 by 20 button at 0, 0 they run from (6, 5) to (15,
  // 15) and from (14, 5) to (5, 15).
  GfxDrawLine(context, x + 6, y + 5, x + w - 5, y + h - 5);
  GfxDrawLine(context, x + w - 6, y + 5, x + 5, y + h - 5);
}

void CThemeManagerA::DrawRestoreButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  DrawAButtonFace(context, x, y, w, h);
  GfxSetLineWidth(context, 2);
  GfxSetPenColour(context, g_GfxBlackColour);
  GfxSetFillColour(context, g_GfxLightColour);
  // This call takes a width and height, unlike GfxFillRect, so 5 pixels off both sides means w -
  // 10.
  GfxDrawRect(context, x + 5, y + 5, w - 10, h - 10);
}

void CThemeManagerA::DrawCollapseButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  GfxSetLineWidth(context, 3);
  DrawAButtonFace(context, x, y, w, h);
  GfxSetPenColour(context, g_GfxBlackColour);
  GfxDrawHLine(context, x + 5, x + w - 5, y + h - 7);
}

void CThemeManagerA::DrawFrame(GfxContext* context, CHmiWindow*, const RECT& rect) {
  GfxDrawFrame3D(context, rect.left, rect.top, rect.right, rect.bottom, 5);
}

// The width is the system title height, while the height follows the window's own title if it has
// one. With right = 300, top = 10, a system height of 20, a title of 30 and a frame of 4, the
// button covers columns 257 to 276 and rows 14 to 35.
int CThemeManagerA::GetCollapseButtonRect(CHmiWindow* window, RECT& out) {
  const int fw = GetFrameWidth();
  const int t = window->GetTitleHeight();
  const int a = GetSysWinTitleHeight();
  const int b = t != 0 ? t - fw : a;
  const RECT& r = window->GetRect();
  out.left = r.right - 2 * a - fw + 1;
  out.top = r.top + fw;
  out.right = out.left + a - 1;
  out.bottom = r.top + b - 1;
  return 1;
}

// Takes top and bottom from the collapse button and replaces only the columns. In the same example
// it covers 277 to 296, directly beside the collapse button and 4 columns short of the window's
// last one.
int CThemeManagerA::GetCloseButtonRect(CHmiWindow* window, RECT& out) {
  GetCollapseButtonRect(window, out);
  const int a = GetSysWinTitleHeight();
  out.left = window->GetRect().right - a - GetFrameWidth() + 1;
  out.right = out.left + a - 1;
  return 1;
}

void CThemeManagerA::DrawButton(GfxContext* context, CButtonCtrl* button, const RECT& r) {
  if (!context || !button) return;
  GfxFillRect(context, r.left, r.top, r.right - 1, r.bottom - 1, static_cast<GfxColour>(button->GetBackColor()));
  GfxDrawFrame3D(context, r.left, r.top, r.right - 1, r.bottom - 1, button->IsPressed() ? 10 : 5);
  GfxSetPenColour(context, static_cast<GfxColour>(button->GetForeColor()));
  const char* caption = button->GetCaption();
  // The order matters: caption pictures replace the text, an empty caption leaves the bare face,
  // and a glyph byte must be caught before the text branch would draw it as a character.
  if (!button->GetCaptionPictures().empty()) {
    DrawCaptionPictures(context, button, r, static_cast<GfxColour>(button->GetForeColor()), 0);
  } else if (caption[0] == 0) {
  } else if (IsGlyph(static_cast<uint8_t>(caption[0]))) {
    FillGlyph(context, static_cast<uint8_t>(caption[0]), r, g_GfxDarkBlueColour);
  } else {
    const int w = GfxGetTextWidth(caption, 0, button->GetFont());
    const int h = GfxGetTextHeight(caption, button->GetFont());
    // Replaces the foreground pen set above, because a disabled button's text takes the shadow
    // colour.
    GfxSetPenColour(context, CaptionColour(button));
    GfxSetFont(context, button->GetFont());
    // Centres the measured text: between 10 and 110 a width of 40 starts at 40. Text wider than
    // the button starts left of it, as nothing limits the result.
    GfxDrawText(context, (r.left + r.right - w) / 2, (r.top + r.bottom - h) / 2, caption);
  }
}

// ---- B ----

void CThemeManagerB::DrawButton(GfxContext* context, CButtonCtrl* button, const RECT& r) {
  if (!context || !button) return;
  // The context belongs to the caller, so its transparent key is put back at the end; a return
  // added in between would leave the changed key behind.
  const GfxColour savedKey = context->transparentKey;
  GfxSetTransparentColour(context, g_GfxTransparentKey);
  GfxSetFillColour(context, static_cast<GfxColour>(button->GetBackColor()));
  GfxDrawKeyFace(context, r.left, r.top, r.right, r.bottom, 4, button->IsPressed() ? 128 : 64);
  // A virtual call: for a B+ painter this same method draws the face, but the caption comes from
  // the B+ override.
  DrawButtonCaption(context, button, r);
  GfxSetTransparentColour(context, savedKey);
}

void CThemeManagerB::DrawButtonCaption(GfxContext* context, CButtonCtrl* button, const RECT& r) {
  if (!context || !button) return;
  DrawShadowedCaption(context, button, r);
  FillCaptionGlyph(context, button, r);
}

void CThemeManagerB::DrawTitleBar(GfxContext* context, CHmiWindow* window, const RECT& rect) {
  GfxFillHorizontalPipe(context, rect.left, rect.top, rect.right, rect.bottom,
                        static_cast<uint16_t>(window->GetTitleColor()), 1);
}

void CThemeManagerB::DrawCloseButton(GfxContext* context, CHmiWindow* window, int x, int y, int w, int h) {
  if (!context) return;
  const GfxColour saved = context->penColour;
  GfxSetPenColour(context, static_cast<GfxColour>(window->GetTitleTextColor()));
  GfxDrawBoxOutline(context, x, y, x + w - 1, y + h - 1);
  GfxSetLineWidth(context, 2);
  GfxDrawLine(context, x + 6, y + 5, x + w - 5, y + h - 5);
  GfxDrawLine(context, x + w - 6, y + 5, x + 5, y + h - 5);
  // Only the pen colour is restored; the line width is still 2 on return.
  GfxSetPenColour(context, saved);
}

// The B painter's restore and collapse buttons: a one-pixel white box, then
// their mark in a two-pixel pen; the caller restores the pen colour.
static GfxColour BeginWhiteBox(GfxContext* context, int x, int y, int w, int h) {
  const GfxColour saved = context->penColour;
  GfxSetPenColour(context, g_GfxWhiteColour);
  GfxSetLineWidth(context, 1);
  GfxDrawBoxOutline(context, x, y, x + w - 1, y + h - 1);
  GfxSetLineWidth(context, 2);
  return saved;
}

void CThemeManagerB::DrawRestoreButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  if (!context) return;
  const GfxColour saved = BeginWhiteBox(context, x, y, w, h);
  RECT inner{x, y, x + w - 1, y + h - 1};
  // A quarter comes off each side: a 20 pixel box over 0 to 19 leaves an inner box over 5 to 14.
  GfxDeflateRect(&inner, w / 4, h / 4);
  GfxDrawBoxOutline(context, inner.left, inner.top, inner.right, inner.bottom);
  GfxSetPenColour(context, saved);
}

void CThemeManagerB::DrawCollapseButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  if (!context) return;
  const GfxColour saved = BeginWhiteBox(context, x, y, w, h);
  GfxDrawHLine(context, x + 5, x + w - 6, y + h - 7);
  GfxSetPenColour(context, saved);
}

// Unlike A, the button is square, its side being the title height less a frame above and below.
// With right = 300, top = 10, a title of 30 and a frame of 4, the side is 22, giving columns 255
// to 276 and rows 14 to 35. Without a title the system height is the side.
int CThemeManagerB::GetCollapseButtonRect(CHmiWindow* window, RECT& out) {
  const int fw = GetFrameWidth();
  const int t = window->GetTitleHeight();
  const int a = t != 0 ? t - 2 * fw : GetSysWinTitleHeight();
  const RECT& r = window->GetRect();
  out.left = r.right - 2 * a - fw + 3;
  out.top = r.top + fw;
  out.right = out.left + a - 1;
  out.bottom = r.top + fw + a - 1;
  return 1;
}

int CThemeManagerB::GetCloseButtonRect(CHmiWindow* window, RECT& out) {
  GetCollapseButtonRect(window, out);
  // Reads the side back from the collapse rectangle, so both buttons agree whichever height was
  // chosen there. The example above gives columns 277 to 298.
  const int a = out.right - out.left + 1;
  out.left = window->GetRect().right - a - GetFrameWidth() + 3;
  out.right = out.left + a - 1;
  return 1;
}

// ---- B+ ----

void CThemeManagerBPlus::DrawTitleText(GfxContext* context, CHmiWindow* window, void* unused) {
  const RECT& r = window->GetRect();
  const RECT box{r.left + 4, r.top, r.right, r.top + window->GetTitleHeight()};
  // A false result means the title has no picture, and the text path below takes over.
  if (g_messageDrawer &&
      g_messageDrawer(context, window->GetTitle(), box, kGfxAlignMiddle, window->GetTitleTextColor()))
    return;
  // The class name is needed: an unqualified call would be virtual and come straight back here
  // without end.
  CThemeManagerA::DrawTitleText(context, window, unused);
}

void CThemeManagerBPlus::DrawButtonCaption(GfxContext* context, CButtonCtrl* button, const RECT& r) {
  if (!context || !button) return;
  const GfxColour savedPen = context->penColour;
  const GfxColour colour = static_cast<GfxColour>(button->GetForeColor());
  GfxSetPenColour(context, colour);
  // Matching is exact and case-sensitive, which is why both Enter and ENTER are listed; Ok would
  // match neither spelling here and is drawn as text.
  static constexpr std::string_view kPictureCaptions[] = {"ALT",  "CLR",  "DEL", "Enter", "ENTER", "ENT",
                                                          "Quit", "Save", "YES", "NO",    "OK"};
  const std::string_view caption = button->GetCaption();
  bool named = false;
  for (std::string_view n : kPictureCaptions) named = named || n == caption;
  // Without its picture (no message tables loaded) the caption is still drawn, as text.
  const bool pictured = named && button->GetCaptionPictures().empty() && g_messageDrawer &&
                        g_messageDrawer(context, button->GetCaption(), r, 0x22, colour);
  // Reached with false when the caption is not listed, the button has its own caption pictures, no
  // drawer is installed or the drawer finds no picture.
  if (!pictured) {
    DrawShadowedCaption(context, button, r);
    FillCaptionGlyph(context, button, r);
  }
  GfxSetPenColour(context, savedPen);
}

// ---- CE ----

void CThemeManagerCE::DrawButton(GfxContext* context, CButtonCtrl* button, const RECT& rect) {
  if (!context || !button) return;
  RECT r = rect;
  // A pressed button shows a fixed green gradient and ignores its background colour. Only the copy
  // r is shrunk for the black inner line, so the outer border and the caption still use the full
  // rectangle and do not shift on a press.
  if (button->IsPressed()) {
    GfxFillGradient(context, r, RgbTo565(126, 207, 6), RgbTo565(55, 139, 1), 1);
    GfxDeflateRect(&r, 1, 1);
    GfxDrawRectOutlineColour(context, r, g_GfxBlackColour);
  } else {
    GfxFillGlossyRect(context, r, static_cast<GfxColour>(button->GetBackColor()), 0.6);
  }
  GfxSetPenColour(context, 0xB5B6);
  GfxSetFillColour(context, static_cast<GfxColour>(-1));
  // Drawn after the face so that the border covers its edge. The call takes sizes, so columns 10
  // to 59 need 59 - 10 + 1 = 50.
  GfxDrawRect(context, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
  DrawButtonCaption(context, button, rect);
}

void CThemeManagerCE::DrawTitleBar(GfxContext* context, CHmiWindow*, const RECT& rect) {
  GfxSetPenColour(context, 0xE73C);
  GfxDrawHLine(context, rect.left, rect.right, rect.top + 1);
  // Starts at top + 2 to keep the light line on top + 1; the row at top itself is not painted
  // here.
  GfxFillGradient(context, RECT{rect.left, rect.top + 2, rect.right, rect.bottom}, 0x4228, 0x8410, 0);
}

void CThemeManagerCE::DrawCloseButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  DrawCeButton(context, x, y, w, h, [](GfxContext* off, int bw, int bh) {
    // The close icon: a white cross in a 20 x 17 box at the button's centre.
    const int left = (bw - 20) / 2, top = (bh - 17) / 2;
    GfxSetPenColour(off, 0xFFFF);
    GfxSetLineWidth(off, 2);
    // In a 40 by 30 button the box starts at (10, 6), so this stroke runs from (13, 7) to (26,
    // 21).
    GfxDrawLine(off, left + 3, top + 1, left + 16, top + 15);
    GfxDrawLine(off, left + 16, top + 1, left + 3, top + 15);
    GfxSetLineWidth(off, 1);
  });
}

void CThemeManagerCE::DrawRestoreButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  DrawCeButton(context, x, y, w, h, [](GfxContext* off, int bw, int bh) {
    // The margin is a tenth of the width and serves for the height too: 30 by 30 gives g = 3 and a
    // frame from 4 to 25 both ways.
    const int g = bw / 10;
    GfxDrawFrameRect(off, g + 1, g + 1, bw - g - 2, bh - g - 2, 3);
  });
}

void CThemeManagerCE::DrawCollapseButton(GfxContext* context, CHmiWindow*, int x, int y, int w, int h) {
  DrawCeButton(context, x, y, w, h, [](GfxContext* off, int bw, int bh) {
    const int g = bw / 10;
    GfxDrawHLine(off, g, bw - 1 - g, bh - 1 - 2 * g);
  });
}

void CThemeManagerCE::DrawFrame(GfxContext* context, CHmiWindow* window, const RECT& rect) {
  // Compares the type name's text, so renaming that window type would silently take away its top
  // edge. Other windows get only the sides and the bottom.
  const bool top = std::string_view(window->GetTypeName()) == "CHmiSubWin";
  RECT r = rect;
  // Two nested one-pixel rings, light outside and dark inside, which together fill the frame width
  // of 2 that this painter reports.
  for (const uint16_t colour : {RgbTo565(225, 225, 225), RgbTo565(115, 115, 115)}) {
    GfxSetPenColour(context, colour);
    GfxDrawVLine(context, r.left, r.top, r.bottom);
    GfxDrawVLine(context, r.right, r.top, r.bottom);
    GfxDrawHLine(context, r.left, r.right, r.bottom);
    if (top) GfxDrawHLine(context, r.left, r.right, r.top);
    GfxDeflateRect(&r, 1, 1);
  }
}

// The side comes from four fifths of the title height, rounded down. With right = 300, top = 10
// and a title of 30, s is 24 and the button covers columns 271 to 296 and rows 14 to 39.
int CThemeManagerCE::GetCloseButtonRect(CHmiWindow* window, RECT& out) {
  const int s = static_cast<int>(window->GetTitleHeight() * 0.8);
  const RECT& r = window->GetRect();
  out = {r.right - s - 5, r.top + 4, r.right - 4, r.top + s + 5};
  return 1;
}

// Here the collapse button is derived from the close button, the reverse of A and B; making the
// close button depend on this one as well would recurse without end. The example gives columns 243
// to 268, leaving two free before the close button.
int CThemeManagerCE::GetCollapseButtonRect(CHmiWindow* window, RECT& out) {
  GetCloseButtonRect(window, out);
  const int s = static_cast<int>(window->GetTitleHeight() * 0.8);
  const int closeLeft = out.left;
  out.right = closeLeft - 3;
  out.left = closeLeft - s - 4;
  return 1;
}

// ---- the one instance ----

CThemeManager* CreateThemeManager(uint32_t model) {
  CThemeManager* made = nullptr;
  const uint32_t top = model >> 28;
  if (top == 0x1 || top == 0xB) made = new CThemeManagerBPlus();
  else if (top == 0xA) made = new CThemeManagerA();
  // Such a model has 0xC as its top four bits, so nothing was made above and the delete acts on
  // null, which does nothing.
  if ((model >> 24) == 0xCE) {
    delete made;
    made = new CThemeManagerCE();
  }
  // The fallback mask accepts a top byte that contains all the bits of 0xCE: 0xCF and 0xEE pass,
  // 0xC0 does not. A model that fails this too leaves the painter null.
  if (!made) {
    // The series rules are wider than the painter choice (a CE rule that
    // takes 0xCF.., 0xEE..): such a model keeps the chrome of its series.
    if ((model & 0xCE000000u) == 0xCE000000u) made = new CThemeManagerCE();
    if (made) DebugPrint("Model %08X has no painter of its own; using the %s chrome\n", model, made->Name());
  }
  // The global owns the painter; the returned pointer is only for use, and DestroyThemeManager
  // does the deleting.
  g_ThemeManager = made;
  return made;
}

// Clearing the pointer makes a second call harmless, since deleting null does nothing. Pointers
// fetched earlier are no longer valid after this.
void DestroyThemeManager() {
  delete g_ThemeManager;
  g_ThemeManager = nullptr;
}

// Null after DestroyThemeManager or when the last model matched no series, so callers must be
// ready for it.
CThemeManager* GetThemeManager() { return g_ThemeManager; }

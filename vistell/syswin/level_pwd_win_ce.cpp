#include "vistell/syswin/level_pwd_win_ce.h"

#include <cstdio>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/syswin/ce_pictures.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr int kRadioPitch = 45;

void Touch(uint32_t event, int x, int y) { SendTouchEvent(event, g_CurrentScreenId.load(), x, y); }

}  // namespace

std::vector<uint8_t> EncodeLoginWindowPosition(const RECT& d, uint32_t itemId) {
  platform::ByteWriter record;
  record.U16LE(0);
  record.U8(0);
  record.U32LE(static_cast<uint32_t>(d.left));
  record.U32LE(static_cast<uint32_t>(d.top));
  record.U32LE(static_cast<uint32_t>(d.right - d.left));
  record.U32LE(static_cast<uint32_t>(d.bottom - d.top));
  record.U32LE(itemId);
  return record.Release();
}

CLevelPwdWinCE::CLevelPwdWinCE(const RECT& rect, CHmiView* parent) : CHmiWindow(rect, parent) {
  SetTypeName("LevelPwdWinCE");
  SetTitle("LEVEL");
  SetCloseButton(0);
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
}

// The radios are children: the child list deletes them with the window.
CLevelPwdWinCE::~CLevelPwdWinCE() {
  if (dragging_) g_SysWinDragging = 0;
}

void CLevelPwdWinCE::DropRadios() {
  for (CRadioCtrl*& radio : radios_) {
    if (!radio) continue;
    RemoveChild(radio);
    delete radio;
    radio = nullptr;
  }
}

int CLevelPwdWinCE::SetLevels(int level, int count, uint32_t itemId) {
  if (level > 8) return -1;
  DropRadios();
  RECT client{};
  GetClientRect(client);
  const int made = count > 8 ? 9 : 8;
  for (int k = 0; k < made; ++k) {
    const int top = 5 + kRadioPitch * k;
    // The ninth radio only where the client area reaches it.
    if (k == 8 && top >= client.bottom + 5) break;
    auto* radio = new CRadioCtrl({5, top, 144, top + 39}, this);
    char caption[24];
    std::snprintf(caption, sizeof caption, "Level %d", k);
    radio->SetCaption(caption, g_GfxBlackColour);
    AddChild(radio);
    radios_[static_cast<size_t>(k)] = radio;
  }
  for (size_t k = 0; k < radios_.size(); ++k)
    if (radios_[k]) radios_[k]->SetCheck(static_cast<int>(k) == level ? 1 : 0);
  level_ = level;
  itemId_ = itemId;
  return level;
}

void CLevelPwdWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, kCeWindowFace);
}

void CLevelPwdWinCE::ClientPenDown(uint32_t, int x, int y) {
  POINT p{x, y};
  ClientToPanelPoint(p);
  Touch(kTouchPenDown, p.x, p.y);
}

void CLevelPwdWinCE::ClientPenUp(uint32_t, int x, int y) {
  POINT p{x, y};
  ClientToPanelPoint(p);
  Touch(kTouchPenUp, p.x, p.y);
}

void CLevelPwdWinCE::PenDown(uint32_t wparam, int x, int y) {
  if (!HoldsPoint(x, y)) return;
  // The close button's place is hit-tested although none is drawn: the
  // panel's list answers a touch there.
  if (CHmiWindow::HitCloseButton(x, y)) return Touch(kTouchPenDown, x, y);
  if (HitTitleBar(x, y)) {
    dragging_ = 1;
    dragStart_ = {x, y};
    dragRect_ = rect_;
    SetDragWindow(this);
    g_SysWinDragging = 1;
    return;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenDown(wparam, p.x, p.y);
}

void CLevelPwdWinCE::PenUp(uint32_t wparam, int x, int y) {
  dragging_ = 0;
  if (g_SysWinDragging.load() == 1) {
    ReleaseDragWindow();
    g_SysWinDragging = 0;
    SendLoginWindowPosition(EncodeLoginWindowPosition(dragRect_, itemId_).data());
    // The panel moves its list; the next item list moves the mirror.
    dragRect_ = rect_;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenUp(wparam, p.x, p.y);
}

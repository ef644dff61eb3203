/*
 * Keeps one radio per user level in a column and selects the one for the panel's current level.
 * SetLevels drops the previous radios before making new ones, so repeated calls do not pile up
 * children. Pen events reaching the client area are turned back into panel coordinates and sent
 * with the current screen id.
 */
#include "vistell/syswin/level_pwd_win_ce.h"

#include <cstdio>

#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/globals.h"
#include "vistell/syswin/window_controls.h"

namespace {

constexpr int kRadioPitch = 45;

void Touch(uint32_t event, int x, int y) { SendTouchEvent(event, g_CurrentScreenId.load(), x, y); }

}  // namespace

CLevelPwdWinCE::CLevelPwdWinCE(const RECT& rect, CHmiView* parent)
    : CLoginChildWinCE(rect, parent, "LevelPwdWinCE", "LEVEL", false) {
  SetCloseButton(0);
}

void CLevelPwdWinCE::DropRadios() {
  for (CRadioCtrl*& radio : radios_) {
    if (!radio) continue;
    // The child list deletes what it still holds along with the window, so a radio has to leave
    // the list before its own delete or it would be freed twice.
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

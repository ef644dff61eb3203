// The simulated panel's settings windows: the date and time window, the display
// and audio sliders and the touch calibration. The controls lie where the
// mirror draws them, so a touch on the mirror lands on the same control here.
#include <algorithm>
#include <ctime>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/series.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/calibrate_keypad.h"
#include "vistell/syswin/date_time_win.h"
#include "vistell/syswin/lcd_param_win.h"
#include "vistell/syswin/window_sizes.h"

namespace panelsim {

namespace {

// Runs the one settings window that can be open at a time, keeping the real window object so that
// touches are tested against its own layout. OpenSettingsWindow creates it and raises its flag in
// the head; ActOnSettingsWindowLocked turns touches into changes of settings_;
// AnswerSettingsLocked reports those values to the viewer. Date edits stay in a separate copy
// until they are saved as an offset to the PC's clock. Methods ending in Locked expect the caller
// to hold the mutex.
constexpr uint8_t kDateTimeFlag = 0x20, kLcdFlag = 0x10, kCalibrationFlag = 0x08, kAudioFlag = 0x04;

uint8_t FlagOf(SimSettingsWindow kind) {
  switch (kind) {
    case SimSettingsWindow::kDateTime: return kDateTimeFlag;
    case SimSettingsWindow::kLcd: return kLcdFlag;
    case SimSettingsWindow::kAudio: return kAudioFlag;
    case SimSettingsWindow::kCalibration: return kCalibrationFlag;
    // No window means no bit, so closing when nothing is open leaves the flags as they are.
    default: return 0;
  }
}

std::array<int, 6> Fields(const std::tm& t) {
  // This order, year down to second, is the index order shared by the edited values, the selected
  // field and the limit tables.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Percent of a point along a track, kept within 0 to 100.
uint8_t PercentAlong(int x, int left, int right) {
  // A track without length would divide by zero below. On a track from 10 to 110, x = 60 gives 50.
  if (right <= left) return 0;
  return static_cast<uint8_t>(std::clamp((x - left) * 100 / (right - left), 0, 100));
}

}  // namespace

// The panel's clock: the PC's local time moved by the offset Save set.
std::tm PanelClock(int64_t offset) {
  std::tm t{};
  platform::LocalTime(t);
  if (offset == 0) return t;
  // A value of -1 lets mktime work out daylight saving itself. The offset is added in seconds and
  // converted back, so it carries across midnight, month ends and clock changes.
  t.tm_isdst = -1;
  const std::time_t moved = std::mktime(&t) + static_cast<std::time_t>(offset);
  localtime_r(&moved, &t);
  return t;
}

SimSettingsWindow SimSettingsWindowByName(const std::string& name) {
  if (name == "datetime") return SimSettingsWindow::kDateTime;
  if (name == "lcd") return SimSettingsWindow::kLcd;
  if (name == "audio") return SimSettingsWindow::kAudio;
  if (name == "calibration") return SimSettingsWindow::kCalibration;
  return SimSettingsWindow::kNone;
}

void PanelSim::OpenSettingsWindow(SimSettingsWindow kind) {
  platform::MutexLock hold(mutex_);
  // The old window goes first whatever is asked for, so kNone simply closes it, and so does asking
  // for audio on a panel outside the CE series.
  CloseSettingsWindowLocked();
  if (kind == SimSettingsWindow::kNone) return;
  // A process that has not chosen a model yet takes the simulated panel's. This must precede the
  // sizes and the centring below, which use the panel's width and height.
  if (g_ModelId == 0 && modelCode_ != 0) {
    g_ModelId = modelCode_;
    GetPanelSize(modelCode_, &g_PanelWidth, &g_PanelHeight);
  }
  const bool ce = IsSeriesCE() != 0;
  if (kind == SimSettingsWindow::kAudio && !ce) return;
  WindowSize size{g_PanelWidth, g_PanelHeight};
  if (kind == SimSettingsWindow::kDateTime) size = GetDateTimeWinSize();
  if (kind == SimSettingsWindow::kLcd) size = GetLcdParamWinSize();
  if (kind == SimSettingsWindow::kAudio) size = GetAudioParamWinSize();
  const bool whole = kind == SimSettingsWindow::kCalibration;
  // Windows are centred: 500 pixels on an 800-pixel panel start at 150. One larger than the panel
  // starts at 0, not at a negative position.
  const int x = whole ? 0 : std::max(0, (g_PanelWidth - size.width) / 2);
  const int y = whole ? 0 : std::max(0, (g_PanelHeight - size.height) / 2);
  // Right and bottom are the last pixels inside, so that window spans 150 to 649. The touch test
  // later counts both edges as inside.
  const RECT r{x, y, x + size.width - 1, y + size.height - 1};
  std::unique_ptr<CHmiWindow> window;
  switch (kind) {
    case SimSettingsWindow::kDateTime:
      window = ce ? std::make_unique<CDateTimeWinCE>(r, nullptr) : std::make_unique<CDateTimeWin>(r, nullptr);
      // Editing starts from a snapshot of the panel's clock; it does not tick on, and the clock
      // itself stays unchanged until key 5.
      settings_.editing = Fields(PanelClock(settings_.clockOffset));
      settings_.field = 0;
      break;
    case SimSettingsWindow::kLcd:
      window = ce ? std::unique_ptr<CHmiWindow>(std::make_unique<CLcdParamWinCE>(r, nullptr))
                  : std::unique_ptr<CHmiWindow>(std::make_unique<CLcdParamWin>(r, nullptr));
      break;
    case SimSettingsWindow::kAudio: window = std::make_unique<CAudioParamWinCE>(r, nullptr); break;
    case SimSettingsWindow::kCalibration:
      window = std::make_unique<CCalibrateKeypad>(r, nullptr);
      // Steps 1 to 3 name the current target; 0 means that no calibration is running.
      settings_.calibrationStep = 1;
      break;
    default: break;
  }
  settingsWindow_.kind = kind;
  settingsWindow_.window = std::move(window);
  head_.windowX = x;
  head_.windowY = y;
  head_.windowFlags |= FlagOf(kind);
}

SimSettingsWindow PanelSim::OpenSettingsWindowKind() const {
  platform::MutexLock hold(mutex_);
  return settingsWindow_.kind;
}

SimSettings PanelSim::Settings() const {
  platform::MutexLock hold(mutex_);
  return settings_;
}

void PanelSim::SetClockOffset(int64_t seconds) {
  platform::MutexLock hold(mutex_);
  settings_.clockOffset = seconds;
}

void PanelSim::CloseSettingsWindowLocked() {
  // The flag is looked up from the kind, so it has to be cleared before the window record is
  // reset.
  head_.windowFlags &= static_cast<uint8_t>(~FlagOf(settingsWindow_.kind));
  if (settingsWindow_.kind == SimSettingsWindow::kCalibration) settings_.calibrationStep = 0;
  // This destroys the window object. References to it or its rectangle are dead afterwards, so
  // callers return without touching them again.
  settingsWindow_ = SettingsWindow{};
}

bool PanelSim::ActOnSettingsWindowLocked(uint32_t command, int32_t x, int32_t y) {
  // False passes the touch on to the next handler in Respond; true ends it here, even when nothing
  // changed.
  if (settingsWindow_.kind == SimSettingsWindow::kNone || !settingsWindow_.window) return false;
  CHmiWindow& w = *settingsWindow_.window;
  if (settingsWindow_.kind == SimSettingsWindow::kCalibration) {
    // The mirror names the target by a negative point; a real touch would
    // carry the target's own coordinates.
    const auto step = static_cast<int32_t>(settings_.calibrationStep);
    // Only a pen-down on the current step counts: (-1, -1), then (-2, -2), then (-3, -3). The
    // third one closes the window, which sets the step back to 0. Other touches are swallowed, as
    // calibration covers the whole panel.
    if (command == kCmdPenDown && x == -step && y == -step) {
      if (++settings_.calibrationStep > 3) CloseSettingsWindowLocked();
    }
    return true;
  }
  const RECT& r = w.GetRect();
  if (x < r.left || x > r.right || y < r.top || y > r.bottom) return false;
  const int title = w.GetTitleHeight();
  if (y < r.top + title) {
    // The close button is a square as wide as the title is high: with a right edge of 649 and a
    // title of 30, it begins at x = 620.
    if (command == kCmdPenDown && x > r.right - title) CloseSettingsWindowLocked();
    return true;
  }
  POINT p{x, y};
  w.PanelToClientPoint(p);
  switch (settingsWindow_.kind) {
    case SimSettingsWindow::kDateTime: {
      if (command != kCmdPenDown) return true;
      // The CE window has no keys to look up; its six value boxes are tested by x alone, and keys
      // 1 and 3 stand for up and down.
      if (auto* ce = dynamic_cast<CDateTimeWinCE*>(&w)) {
        RECT client{};
        ce->GetClientRect(client);
        for (int f = 0; f < 6; ++f) {
          const RECT box = CDateTimeWinCE::ValueBox(f, client.left, client.right - client.left + 1);
          if (p.x >= box.left && p.x <= box.right) {
            // Above the middle of the window steps the value up, below it down,
            // on another field selects that one.
            if (settings_.field != f) settings_.field = static_cast<uint8_t>(f);
            else ActOnDateTimeLocked(p.y < (client.bottom / 2) ? 1 : 3);
          }
        }
        return true;
      }
      auto& pad = static_cast<CDateTimeWin&>(w);
      const int key = pad.KeyAt(p.x, p.y);
      // A negative key means the touch missed them all. Keys 4 and 5 destroy the window, so it
      // must not be used after this call.
      if (key >= 0) ActOnDateTimeLocked(key);
      return true;
    }
    case SimSettingsWindow::kLcd:
      // Both pen-down and pen-move set the value, so the slider follows a drag; lifting the pen
      // changes nothing.
      if (command == kCmdPenUp) return true;
      if (auto* lcd = dynamic_cast<CLcdParamWin*>(&w)) {
        const auto l = lcd->GetLayout();
        // Both ends move left by half of kw. With xs 40, kw 10 and travel 200 the track runs from
        // 35 to 235, and a touch at 135 gives 50.
        const int left = l.xs - (l.kw >> 1), right = l.xs + l.travel - (l.kw >> 1);
        for (int row = 0; row < 2; ++row) {
          // There is no right-hand limit: a touch beyond the end is clamped to 100, while one left
          // of the start is ignored.
          if (p.y >= l.RowTop(row) && p.y <= l.RowTop(row) + l.rh && p.x >= left)
            (row == 0 ? settings_.contrast : settings_.brightness) = PercentAlong(p.x, left, right);
        }
      } else if (auto* ce = dynamic_cast<CLcdParamWinCE*>(&w)) {
        const CeSlider s = ce->BrightnessSlider();
        // Touches count from x1 but the scale begins three pixels later, so the first pixels all
        // give 0.
        if (p.y >= s.y1 && p.y <= s.y2 && p.x >= s.x1) settings_.brightness = PercentAlong(p.x, s.x1 + 3, s.x2 + 3);
      }
      return true;
    case SimSettingsWindow::kAudio: {
      if (command == kCmdPenUp) return true;
      auto& audio = static_cast<CAudioParamWinCE&>(w);
      for (int row = 0; row < 2; ++row) {
        CeSlider s{};
        if (audio.Slider(row, &s) && p.y >= s.y1 && p.y <= s.y2 && p.x >= s.x1)
          (row == 0 ? settings_.volume : settings_.buzzer) = PercentAlong(p.x, s.x1 + 3, s.x2 + 3);
      }
      return true;
    }
    default: return true;
  }
}

void PanelSim::ActOnDateTimeLocked(int key) {
  static constexpr int kLow[6] = {2000, 1, 1, 0, 0, 0};
  static constexpr int kHigh[6] = {2099, 12, 31, 23, 59, 59};
  const int f = settings_.field;
  int& v = settings_.editing[static_cast<size_t>(f)];
  // Keys 0 and 2 select the previous and next field, 1 and 3 step the value up and down, 4 closes
  // without saving and 5 saves. Adding 5 modulo 6 steps back without going negative: from field 0
  // to field 5.
  switch (key) {
    case 0: settings_.field = static_cast<uint8_t>((f + 5) % 6); break;
    case 2: settings_.field = static_cast<uint8_t>((f + 1) % 6); break;
    // Values wrap at their limits: year 2099 steps up to 2000, and minute 0 steps down to 59.
    case 1: v = v >= kHigh[f] ? kLow[f] : v + 1; break;
    case 3: v = v <= kLow[f] ? kHigh[f] : v - 1; break;
    case 4: CloseSettingsWindowLocked(); break;
    case 5: {
      std::tm t{};
      t.tm_year = settings_.editing[0] - 1900;
      t.tm_mon = settings_.editing[1] - 1;
      t.tm_mday = settings_.editing[2];
      t.tm_hour = settings_.editing[3];
      t.tm_min = settings_.editing[4];
      t.tm_sec = settings_.editing[5];
      t.tm_isdst = -1;
      const std::time_t set = std::mktime(&t);
      // The comparison is with the PC's time without the old offset, so repeated saves do not add
      // up. Setting 12:05:00 when the PC shows 12:00:00 stores 300 seconds.
      std::tm now = PanelClock(0);
      now.tm_isdst = -1;
      const std::time_t pc = std::mktime(&now);
      // mktime returns -1 on failure; the previous offset is then kept, though the window still
      // closes.
      if (set != static_cast<std::time_t>(-1) && pc != static_cast<std::time_t>(-1))
        settings_.clockOffset = static_cast<int64_t>(set - pc);
      CloseSettingsWindowLocked();
      break;
    }
    default: break;
  }
}

bool PanelSim::AnswerSettingsLocked(uint32_t command, Answer* a) const {
  switch (command) {
    case kCmdDateTime: {
      const std::tm clock = PanelClock(settings_.clockOffset);
      const bool editing = settingsWindow_.kind == SimSettingsWindow::kDateTime;
      // While the window is open the viewer sees the edited values instead of the running clock.
      // The weekday still comes from the clock.
      const std::array<int, 6> f = editing ? settings_.editing : Fields(clock);
      platform::ByteWriter out;
      for (int v : {f[5], f[4], f[3], f[2], f[1], clock.tm_wday, f[0]}) out.U16LE(static_cast<uint16_t>(v));
      out.U8(editing ? settings_.field : 0);
      a->payload = out.Release();
      return true;
    }
    case kCmdLcdSettings:
      // Two percentages share one argument: contrast 50 and brightness 80 give 0x5032.
      a->arg1 = static_cast<uint32_t>(settings_.contrast | settings_.brightness << 8);
      return true;
    case kCmdAudioSettings:
      a->arg1 = static_cast<uint32_t>(settings_.volume | settings_.buzzer << 8);
      a->arg2 = static_cast<uint32_t>(settings_.indicator1 | settings_.indicator2 << 8);
      return true;
    case kCmdCalibrationStep:
      a->arg1 = settings_.calibrationStep;
      return true;
    default: return false;
  }
}

}  // namespace panelsim

// The simulated panel running its project: screens and items from the
// project, touches acting on them, values that move on their own.
#include <algorithm>
#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/panel_sim_animate.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/syswin/hmi_sub_win.h"

namespace panelsim {

namespace {

constexpr uint16_t kTypeButton = 1;
constexpr uint16_t kTypeNumberInput = 6;
constexpr uint16_t kTypeFunctionKey = 12;
constexpr uint16_t kTypeSlider = 16;
// How long the animation leaves a value the user wrote as it is.
constexpr uint32_t kUserValueHoldMs = 10000;

bool Inside(const RECT& r, int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

constexpr uint16_t kTypeLamp = 2;
constexpr uint16_t kTypeKeypadKey = 15;
constexpr uint32_t kAuxKeypadCode = 0x60001;
constexpr uint32_t kAuxPasswordTableCode = 0x2000C;

bool IsInput(const PanelElement& e) {
  return (e.Type() == kTypeButton && e.SubType() == 6) || e.Type() == kTypeNumberInput;
}

// What the operator touches, and the lamps that show it: their registers
// change only by touches, never by the animation.
bool IsTouchKind(const PanelElement& e) {
  return e.Type() == kTypeButton || e.Type() == kTypeLamp || e.Type() == kTypeNumberInput ||
         e.Type() == kTypeFunctionKey || e.Type() == kTypeKeypadKey;
}

// What a keypad key of the project types: its "ASCIIValue" as a character,
// Enter for 13, DEL for 8.
std::string KeypadKeyCaption(const PanelElement& key) {
  const int32_t c = key.Number("ASCIIValue", 0);
  if (c == 13) return "ENTER";
  if (c == 8) return "DEL";
  return std::string(1, static_cast<char>(c));
}

}  // namespace

bool PanelSim::UseProject(std::string* error) {
  PanelProject project;
  std::vector<uint8_t> stored;
  {
    platform::MutexLock hold(mutex_);
    stored = config_.project;
  }
  if (!ReadPanelProject(stored, project, error)) return false;
  std::vector<SimScreen> screens;
  for (const PanelScreen& ps : project.screens) {
    SimScreen s;
    s.number = ps.number;
    // A screen record gives the window's position and size.
    s.rect = {ps.rect.left, ps.rect.top, ps.rect.right - ps.rect.left, ps.rect.bottom - ps.rect.top};
    for (const PanelItem& item : ps.polled) {
      SimItem si;
      si.address = item.address;
      si.memLen = item.memLen;
      si.count = item.count;
      s.items.push_back(si);
    }
    screens.push_back(std::move(s));
  }
  platform::MutexLock hold(mutex_);
  project_ = std::move(project);
  log_.Configure(project_.alarmKeys, project_.historyKeys, project_.screens);
  screens_ = std::move(screens);
  head_.level = project_.startLevel;
  open_.clear();
  if (!project_.screens.empty()) open_ = {project_.defaultScreen};
  pressed_ = nullptr;
  dragged_ = nullptr;
  projectActions_ = true;
  return true;
}

uint32_t PanelSim::FirstValueLocked(const PanelItem& item) const {
  auto it = registers_.find(item.address);
  return it == registers_.end() || it->second.empty() ? 0 : it->second[0];
}

void PanelSim::WriteFirstValueLocked(const PanelItem& item, uint32_t value) {
  std::vector<uint32_t>& values = registers_[item.address];
  if (values.size() < std::max<size_t>(item.count, 1)) values.resize(std::max<size_t>(item.count, 1), 0);
  values[0] = value;
  HoldLocked(item.address);
}

void PanelSim::HoldLocked(const std::array<uint8_t, 20>& address) {
  heldUntil_[address] = platform::TickCount() + kUserValueHoldMs;
}

bool PanelSim::HeldLocked(const std::array<uint8_t, 20>& address, uint32_t now) const {
  const auto it = heldUntil_.find(address);
  return it != heldUntil_.end() && static_cast<int32_t>(it->second - now) > 0;
}

// The inverse of where the viewer draws the slider's button: the distance
// of the button's centre from the start of its travel, over the travel,
// is the value's share of the range from the minimum.
void PanelSim::DragSliderLocked(const PanelElement& slider, int32_t x, int32_t y) {
  const bool vertical = slider.Number("ShowStyle", 0) != 0, fromFarEnd = slider.Number("StartStyle", 0) != 0;
  const int32_t length = slider.Number("ButtonLength", 0), half = length / 2;
  const RECT& r = slider.rect;
  const int32_t track = (vertical ? r.bottom - r.top : r.right - r.left) - length;
  if (track <= 0 || !slider.read.Set()) return;
  int32_t d = 0;
  if (vertical)
    d = fromFarEnd ? y - (r.top + half) : r.bottom - half - y;
  else
    d = fromFarEnd ? r.right - half - x : x - (r.left + half);
  d = std::clamp(d, 0, track);
  const int64_t low = slider.Number("MinValue", 0), high = slider.Number("MaxValue", 100);
  const int64_t value = low + ((high - low) * d + track / 2) / track;
  const uint32_t word = slider.read.memLen == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  WriteFirstValueLocked(slider.read, static_cast<uint32_t>(value) & word);
}

void PanelSim::AskForLevelLocked() {
  // A CE panel asks in its login window, the others on their password
  // keypad; either leaves the screen as it is.
  if ((modelCode_ & 0xCE000000u) == 0xCE000000u)
    OpenCeLoginLocked(false);
  else
    OpenKeypadLocked(SimKeypad::kPassword, nullptr);
}

void PanelSim::ShowScreenLocked(uint16_t number) {
  for (const SimScreen& s : screens_) {
    if (s.number != number) continue;
    if (keypad_.input) CloseKeypadLocked();
    head_.focus2Screen = 0;
    head_.focus2Element = 0;
    bool sub = false;
    for (const PanelScreen& ps : project_.screens)
      if (ps.number == number) sub = ps.subScreen;
    // A sub-screen opens as a window over the main screen.
    if (!sub)
      open_ = {number};
    else if (std::find(open_.begin(), open_.end(), number) == open_.end())
      open_.push_back(number);
    return;
  }
}

void PanelSim::PressAuxKeyLocked(uint32_t key) {
  if (open_.empty()) return;
  for (const PanelScreen& s : project_.screens) {
    if (s.number != open_.front()) continue;
    for (const PanelElement& aux : s.auxKeys) {
      if (static_cast<uint32_t>(aux.Number("KeyID", 0)) != key) continue;
      if (aux.typeCode == kAuxKeypadCode) {
        OpenKeypadLocked(InputKeypad(aux), &aux);
        head_.focus2Element = key;
      }
      if (aux.typeCode == kAuxPasswordTableCode) {
        // A CE panel's table follows the key's focus; the others' table
        // stands by itself.
        const bool ce = (modelCode_ & 0xCE000000u) == 0xCE000000u;
        OpenKeypadLocked(SimKeypad::kPasswordTable, ce ? &aux : nullptr);
        if (ce) {
          head_.focus2Screen = 0;
          head_.focus2Element = key;
        }
      }
      return;
    }
  }
}

void PanelSim::ActOnPenLocked(uint32_t command, uint32_t screen, int32_t x, int32_t y) {
  alarmDisplays_.Pen(project_, open_, command, screen, x, y, platform::TickCount());
  // A slider follows the pen from its press to its release.
  if (dragged_ && (command == kCmdPenMove || command == kCmdPenUp)) {
    DragSliderLocked(*dragged_, x - dragDx_, y - dragDy_);
    if (command == kCmdPenUp) dragged_ = nullptr;
  }
  if (command == kCmdPenUp) {
    if (pressed_ && pressed_->Type() == kTypeButton && pressed_->SubType() == 4)
      WriteFirstValueLocked(pressed_->write.Set() ? pressed_->write : pressed_->read, 0);
    pressed_ = nullptr;
    return;
  }
  if (command != kCmdPenDown) return;
  // Only a screen the panel shows can be touched.
  if (std::find(open_.begin(), open_.end(), screen) == open_.end()) return;
  uint16_t touched = 0;
  const int32_t panelX = x, panelY = y;
  if (!FindTouchedScreenLocked(&touched, &x, &y)) {
    pressed_ = nullptr;
    return;
  }
  const PanelScreen* ps = nullptr;
  for (const PanelScreen& s : project_.screens)
    if (s.number == touched) ps = &s;
  if (!ps) return;
  // The topmost element under the pen: the last one drawn.
  const PanelElement* hit = nullptr;
  for (const PanelElement& e : ps->elements)
    if (Inside(e.rect, x, y)) hit = &e;
  pressed_ = hit;
  if (!hit) return;
  // A touch that needs a higher level than the operator's does nothing but
  // ask for the password of one, when the project prompts for it.
  if (hit->level > head_.level) {
    pressed_ = nullptr;
    if (project_.levelPrompt) AskForLevelLocked();
    return;
  }
  if (hit->Type() == kTypeSlider && hit->SubType() == 1) {
    dragged_ = hit;
    dragDx_ = panelX - x;
    dragDy_ = panelY - y;
    DragSliderLocked(*hit, x, y);
  }
  if (hit->Type() == kTypeKeypadKey) {
    // A key of the project's own keypad types into the entry in progress.
    if (keypad_.kind != SimKeypad::kNone) PressKeypadKeyLocked(KeypadKeyCaption(*hit));
    return;
  }
  if (!IsInput(*hit)) {
    if (keypad_.input) CloseKeypadLocked();
    head_.focus2Screen = 0;
    head_.focus2Element = 0;
  }
  const PanelItem& item = hit->write.Set() ? hit->write : hit->read;
  const bool hasItem = item.Set();
  if (hit->Type() == kTypeButton) {
    switch (hit->SubType()) {
      case 1:
        if (hasItem) WriteFirstValueLocked(item, FirstValueLocked(item) ? 0 : 1);
        break;
      case 2:
      case 4:
        if (hasItem) WriteFirstValueLocked(item, 1);
        break;
      case 3:
        if (hasItem) WriteFirstValueLocked(item, 0);
        break;
      case 5:
        if (hasItem) WriteFirstValueLocked(item, static_cast<uint32_t>(hit->Number("MaxValue", 1)));
        break;
      case 7:
        ShowScreenLocked(static_cast<uint16_t>(hit->Number("GoToScreen", ps->number)));
        break;
      default:
        break;
    }
  } else if (hit->Type() == kTypeFunctionKey && hit->SubType() == 1) {
    ShowScreenLocked(static_cast<uint16_t>(hit->Number("GoToScreen", ps->number)));
  } else if (hit->Type() == kTypeFunctionKey && (hit->SubType() == 2 || hit->SubType() == 3)) {
    // The key's own password window: its focus, not the panel's window flag.
    OpenKeypadLocked(hit->SubType() == 2 ? SimKeypad::kPasswordTable : SimKeypad::kPassword, hit);
  }
  // The input's keypad opens: hexadecimal and binary for those write
  // formats, the ASCII keypad for text inputs.
  if (IsInput(*hit)) OpenKeypadLocked(InputKeypad(*hit), hit);
}

// The sub-screen windows lie over the main screen, the last opened on top,
// where the mirror draws them from the poll's records; whatever the touch
// names, the window under it takes it. On a window's title bar the window
// keeps the touch (its right-hand end closes it): false. In its client area
// the touch goes to its screen at client coordinates; beside every window
// to the main screen.
bool PanelSim::FindTouchedScreenLocked(uint16_t* screen, int32_t* x, int32_t* y) {
  for (size_t i = open_.size(); i-- > 1;) {
    const uint16_t number = open_[i];
    const auto record =
        std::find_if(screens_.begin(), screens_.end(), [&](const SimScreen& s) { return s.number == number; });
    const auto project = std::find_if(project_.screens.begin(), project_.screens.end(),
                                      [&](const PanelScreen& s) { return s.number == number; });
    if (record == screens_.end() || project == project_.screens.end()) continue;
    // The title bar's height follows the model's size and series.
    if (g_ModelId == 0 && modelCode_ != 0) {
      g_ModelId = modelCode_;
      GetPanelSize(modelCode_, &g_PanelWidth, &g_PanelHeight);
    }
    CHmiSubWin window(RECT{}, nullptr);
    if (!project->titleBar) window.SetTitleHeight(0);
    if (record->flags & 0x80) window.SetStyle(window.GetStyle() & ~kViewStyleTitleBar);
    const int title = window.GetShownTitleHeight();
    window.Move(record->rect[0], record->rect[1], record->rect[2], record->rect[3] + title);
    const RECT& r = window.GetRect();
    if (!Inside(r, *x, *y)) continue;
    if (window.HitTitleBar(*x, *y)) {
      if (*x > r.right - title) open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
    POINT p{*x, *y};
    window.PanelToClientPoint(p);
    *screen = number;
    *x = p.x;
    *y = p.y;
    return true;
  }
  *screen = open_.front();
  return true;
}

void PanelSim::StartAnimation(uint32_t periodMs) {
  StopAnimation();
  animatePeriodMs_ = periodMs ? periodMs : 1;
  animating_.store(true);
  animator_ = std::thread([this] { Animate(); });
}

void PanelSim::StopAnimation() {
  animating_.store(false);
  if (animator_.joinable()) animator_.join();
}

void PanelSim::Animate() {
  auto next = std::chrono::steady_clock::now();
  for (uint32_t step = 1; animating_.load(); ++step) {
    next += std::chrono::milliseconds(animatePeriodMs_);
    while (animating_.load() && std::chrono::steady_clock::now() < next)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(animatePeriodMs_, 20)));
    platform::MutexLock hold(mutex_);
    log_.Animate(registers_, step);
    SampleHistoryLocked();
    const uint32_t now = platform::TickCount();
    for (const PanelScreen& s : project_.screens) {
      for (const PanelElement& e : s.elements) {
        if (IsTouchKind(e)) continue;
        const PanelItem item = PolledItemOf(e);
        if (item.Set() && !HeldLocked(item.address, now)) AnimateValues(e, item, step, registers_[item.address]);
      }
    }
  }
}

void PanelSim::SampleHistory() {
  platform::MutexLock hold(mutex_);
  SampleHistoryLocked();
}

void PanelSim::SampleHistoryLocked() {
  const PanelStamp now = StampNow();
  log_.FollowAlarms(registers_, now.packed, now.year);
  log_.Sample(registers_, now.packed, now.year, ++sampleStep_);
}

}  // namespace panelsim

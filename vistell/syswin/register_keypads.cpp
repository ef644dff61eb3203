// The keypads in the window factory. The desktop and the inputs ask for a
// window by the type-name text the panel's window carries ("CNumKeypadWin",
// "CAsckeypadWin", "PwdTableWin", "CPwdKeypadWin", and "CHmiWindow" for the
// hexadecimal keypad, which keeps the base's name); those makers pick the CE
// look on CE models. The class names, and the CE password table's own
// "PwdTableWinCE", make exactly their class.
#include "vistell/core/desktop_services.h"
#include "vistell/core/element_windows.h"
#include "vistell/core/series.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/hmi_sub_win.h"
#include "vistell/syswin/keypad_window.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/syswin/pwd_table_win_ce.h"
#include "vistell/syswin/window_sizes.h"

namespace {

// Each instantiation is a plain function whose address the registry can keep, so T must derive
// from CHmiWindow and have a constructor taking the rectangle and the parent.
template <typename T>
CHmiWindow* Make(const RECT& rect, CHmiView* parent) {
  return new T(rect, parent);
}

// The series is asked when a window is made, not when its name is registered. One registration at
// start-up therefore follows whatever model is set by the time the window opens.
template <typename Base, typename CE>
CHmiWindow* MakeBySeries(const RECT& rect, CHmiView* parent) {
  if (IsSeriesCE()) return new CE(rect, parent);
  return new Base(rect, parent);
}

// Windows of buttons, keys and inputs, by their series' class names.
const char* ElementWindowClass(ElementWindowKind kind) {
  // The series is settled here, so the names below are those registered for one look. Each of them
  // must stay registered in RegisterKeypadWindows, or MakeElementWindow asks the registry for a
  // name it does not have.
  const bool ce = IsSeriesCE();
  switch (kind) {
    case ElementWindowKind::kNumeric:
      return ce ? "CNumKeypadWinCE" : "CNumKeypadWin";
    case ElementWindowKind::kHex:
      return ce ? "CHexKeypadWinCE" : "CHexKeypadWin";
    case ElementWindowKind::kAscii:
      return ce ? "CAscKeypadWinCE" : "CAscKeypadWin";
    case ElementWindowKind::kPasswordKeypad:
      return ce ? "CPwdKeypadWinCE" : "CPwdKeypadWin";
    case ElementWindowKind::kPasswordTable:
      return ce ? "CPwdTableWinCE" : "CPwdTableWin";
  }
  return "";
}

// Both outputs are written without a test, so neither pointer may be null. The series is not asked
// here, unlike in ElementWindowClass.
void ElementWindowSizeOf(ElementWindowKind kind, int* cx, int* cy) {
  WindowSize size;
  switch (kind) {
    case ElementWindowKind::kNumeric:
      size = GetNumKeypadSize();
      break;
    case ElementWindowKind::kHex:
      size = GetHexKeypadSize();
      break;
    case ElementWindowKind::kAscii:
      size = GetAscKeypadSize();
      break;
    case ElementWindowKind::kPasswordKeypad:
      size = GetPwdKeypadWinSize();
      break;
    case ElementWindowKind::kPasswordTable:
      size = GetPwdTableWinSize();
      break;
  }
  *cx = size.width;
  *cy = size.height;
}

CHmiView* MakeElementWindow(ElementWindowKind kind, const RECT& rect) {
  // The window is made without a parent and still undressed; format, mask and colours come later
  // through SetupElementWindow.
  return CreateSystemWindow(ElementWindowClass(kind), rect, nullptr);
}

// The member pointer lets one helper serve the clear, delete and enter keys. A look that is not
// given makes no call, so the key keeps what it had.
void SetKeyLook(CKeypadWin* keypad, void (CKeypadWin::*set)(const int32_t*, size_t, uint32_t, uint32_t),
                const KeypadKeyLook& look) {
  if (look.Given()) (keypad->*set)(look.texts.data(), look.texts.size(), look.caption, look.face);
}

// In the order the panel dresses its window: format and mask, then, for a
// project's own keypad, range colour, title, background, keys.
void SetupElementWindow(CHmiView* window, const KeypadSetup& s) {
  // The cast yields null both for a null window and for one that is no keypad, and either is left
  // untouched.
  auto* keypad = dynamic_cast<CKeypadWin*>(window);
  if (!keypad) return;
  // A cast that does not match gives null, so every step for one kind of keypad tests its pointer
  // first.
  auto* num = dynamic_cast<CNumKeypadWin*>(keypad);
  auto* hex = dynamic_cast<CHexKeypadWin*>(keypad);
  auto* asc = dynamic_cast<CAscKeypadWin*>(keypad);
  if (num) num->SetFormat(s.minimum, s.maximum, s.format, s.decimals);
  if (hex) hex->SetFormat(s.minimum, s.maximum, s.format, s.decimals);
  // A negative length means none was given and the keypad keeps its own limit; 0 is passed on as a
  // real length.
  if (asc && s.maxLength >= 0) asc->SetMaxLength(s.maxLength);
  keypad->SetPasswordMask(s.passwordMask);
  // Format, length and mask reach every keypad, but without a project look the built-in colours,
  // title and keys stay as constructed.
  if (!s.projectLook) return;
  if (auto* range = dynamic_cast<CRangeKeypadWin*>(keypad)) range->SetRangeColor(s.rangeColour);
  keypad->SetTitleHeight(s.titleHeight);
  keypad->SetTitleTextColor(s.titleTextColour);
  keypad->SetTitleColor(s.titleColour);
  // The emptiness test must come first, as it guards the read of element 0. Only that first entry
  // decides: {-1, 5} sets no title, while {12, -1} is handed over whole.
  if (!s.titleTexts.empty() && s.titleTexts[0] >= 0) keypad->SetTitleTexts(s.titleTexts.data(), s.titleTexts.size());
  keypad->SetBackColor(s.backColour);
  // The key style takes the window's background colour as its last argument, so a change to
  // backColour reaches the keys too.
  if (num) num->SetKeyStyle(s.keyFont, s.keyCaption, s.backColour);
  if (hex) hex->SetKeyStyle(s.keyFont, s.keyCaption, s.backColour);
  if (asc) asc->SetKeyStyle(s.keyFont, s.keyCaption, s.backColour);
  SetKeyLook(keypad, &CKeypadWin::SetClrKey, s.clr);
  SetKeyLook(keypad, &CKeypadWin::SetDelKey, s.del);
  SetKeyLook(keypad, &CKeypadWin::SetEnterKey, s.enter);
  // The alt key is set through the text keypad's pointer, so SetKeyLook's test and arguments are
  // repeated here.
  if (asc && s.alt.Given()) asc->SetAltKey(s.alt.texts.data(), s.alt.texts.size(), s.alt.caption, s.alt.face);
}

// Pages exist for text keypads only; for another window, or null, the call does nothing.
void SetElementWindowPage(CHmiView* window, uint32_t page) {
  if (auto* asc = dynamic_cast<CAscKeypadWin*>(window)) asc->SetPage(page);
}

}  // namespace

void RegisterKeypadWindows() {
  SetElementScreenWindowMaker(&MakeElementListWindow);
  ElementWindowHooks hooks;
  hooks.size = &ElementWindowSizeOf;
  hooks.titleHeight = &GetSysWinTitleHeight;
  hooks.make = &MakeElementWindow;
  hooks.setup = &SetupElementWindow;
  hooks.setPage = &SetElementWindowPage;
  SetElementWindowHooks(hooks);
  // With a CE model set this name gives CNumKeypadWinCE, otherwise CNumKeypadWin.
  RegisterSystemWindow("CNumKeypadWin", &MakeBySeries<CNumKeypadWin, CNumKeypadWinCE>);
  RegisterSystemWindow("CHmiWindow", &MakeBySeries<CHexKeypadWin, CHexKeypadWinCE>);
  RegisterSystemWindow("CAsckeypadWin", &MakeBySeries<CAscKeypadWin, CAscKeypadWinCE>);
  RegisterSystemWindow("CPwdKeypadWin", &Make<CPwdKeypadWin>);
  RegisterSystemWindow("PwdTableWin", &MakeBySeries<CPwdTableWin, CPwdTableWinCE>);
  // ElementWindowClass depends on fixed names such as this one, having already chosen the series
  // itself.
  RegisterSystemWindow("CNumKeypadWinCE", &Make<CNumKeypadWinCE>);
  RegisterSystemWindow("CHexKeypadWin", &Make<CHexKeypadWin>);
  RegisterSystemWindow("CHexKeypadWinCE", &Make<CHexKeypadWinCE>);
  RegisterSystemWindow("CAscKeypadWin", &Make<CAscKeypadWin>);
  RegisterSystemWindow("CAscKeypadWinCE", &Make<CAscKeypadWinCE>);
  RegisterSystemWindow("CPwdTableWin", &Make<CPwdTableWin>);
  RegisterSystemWindow("CPwdKeypadWinCE", &Make<CPwdKeypadWinCE>);
  RegisterSystemWindow("CPwdTableWinCE", &Make<CPwdTableWinCE>);
  RegisterSystemWindow("PwdTableWinCE", &Make<CPwdTableWinCE>);
}

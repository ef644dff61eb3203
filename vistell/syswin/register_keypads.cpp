// The keypads in the window factory. The desktop and the inputs ask for a
// window by the type-name text the panel's window carries ("CNumKeypadWin",
// "CAsckeypadWin", "PwdTableWin", "CPwdKeypadWin", and "CHmiWindow" for the
// hexadecimal keypad, which keeps the base's name); those makers pick the CE
// look on CE models. The class names make exactly their class.
#include "vistell/core/series.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/keypad_window.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/syswin/system_window_registry.h"

namespace {

template <typename T>
CHmiWindow* Make(const RECT& rect, CHmiView* parent) {
  return new T(rect, parent);
}

template <typename Base, typename CE>
CHmiWindow* MakeBySeries(const RECT& rect, CHmiView* parent) {
  if (IsSeriesCE()) return new CE(rect, parent);
  return new Base(rect, parent);
}

}  // namespace

void RegisterKeypadWindows() {
  RegisterSystemWindow("CNumKeypadWin", &MakeBySeries<CNumKeypadWin, CNumKeypadWinCE>);
  RegisterSystemWindow("CHmiWindow", &MakeBySeries<CHexKeypadWin, CHexKeypadWinCE>);
  RegisterSystemWindow("CAsckeypadWin", &MakeBySeries<CAscKeypadWin, CAscKeypadWinCE>);
  RegisterSystemWindow("CPwdKeypadWin", &Make<CPwdKeypadWin>);
  RegisterSystemWindow("PwdTableWin", &Make<CPwdTableWin>);
  RegisterSystemWindow("CNumKeypadWinCE", &Make<CNumKeypadWinCE>);
  RegisterSystemWindow("CHexKeypadWin", &Make<CHexKeypadWin>);
  RegisterSystemWindow("CHexKeypadWinCE", &Make<CHexKeypadWinCE>);
  RegisterSystemWindow("CAscKeypadWin", &Make<CAscKeypadWin>);
  RegisterSystemWindow("CAscKeypadWinCE", &Make<CAscKeypadWinCE>);
  RegisterSystemWindow("CPwdTableWin", &Make<CPwdTableWin>);
}

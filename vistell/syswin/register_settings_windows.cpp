// The desktop asks for the A and B or the CE class by name itself, so each
// name makes exactly its class.
#include "vistell/syswin/calibrate_keypad.h"
#include "vistell/syswin/date_time_win.h"
#include "vistell/syswin/lcd_param_win.h"
#include "vistell/syswin/settings_windows.h"
#include "vistell/core/system_window_registry.h"

namespace {

template <typename T>
CHmiWindow* Make(const RECT& rect, CHmiView* parent) {
  return new T(rect, parent);
}

}  // namespace

void RegisterSettingsWindows() {
  RegisterSystemWindow("CDateTimeWin", &Make<CDateTimeWin>);
  RegisterSystemWindow("CDateTimeWinCE", &Make<CDateTimeWinCE>);
  RegisterSystemWindow("CLcdParamWin", &Make<CLcdParamWin>);
  RegisterSystemWindow("CLcdParamWinCE", &Make<CLcdParamWinCE>);
  RegisterSystemWindow("CAudioParamWinCE", &Make<CAudioParamWinCE>);
  RegisterSystemWindow("CCalibrateKeypad", &Make<CCalibrateKeypad>);
}

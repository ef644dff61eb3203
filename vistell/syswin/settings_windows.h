// The panel's settings windows in the window factory: date and time, display,
// audio, calibration, by the desktop's type names.
#pragma once

void RegisterSettingsWindows();

// The panel's own settings windows in the window factory: date and time,
// display, audio and touch calibration, by the type-name texts the desktop
// asks for.
#pragma once

void RegisterSettingsWindows();

// The scenario project: an A-series 320 x 240 panel with main screens 1 and 2
// and sub-screens 3 (framed, titled) and 5 (no frame, no title), one element
// on screen 1 and one on screen 3: lamps without a state, which draw nothing
// and only beep when touched.
#pragma once

#include <string>

#include "vistell/syswin/hmi_window.h"

inline constexpr const char* kScenarioProject = R"(@model AE320401
[Application]
Firmware=3.0
DefaultScreen=1
[Screen]
ID=1
BgColor=15
[Element]
Type=2
SubType=1
X=10
Y=20
Width=100
Height=40
ReadMemLen=1
ReadVar=0100A0
[Screen]
ID=2
BgColor=3
[Screen]
ID=3
IsSubScreen=1
SubScreenX=40
SubScreenY=30
Width=200
Height=120
IsUseTitleBar=1
BgColor=7
[Element]
Type=2
SubType=1
X=10
Y=10
Width=50
Height=30
[Screen]
ID=5
IsSubScreen=1
SubScreenX=150
SubScreenY=100
Width=100
Height=80
IsUseTitleBar=0
IsUseFrame=0
)";

// The scenario's screens on a panel of another series.
inline std::string OnModel(const char* model) {
  const std::string text = kScenarioProject;
  return "@model " + std::string(model) + text.substr(text.find('\n'));
}

// A system window of a class still to come, standing in under its name.
class NamedWindow : public CHmiWindow {
 public:
  NamedWindow(const RECT& rect, CHmiView* parent, const char* name) : CHmiWindow(rect, parent) { SetTypeName(name); }
};

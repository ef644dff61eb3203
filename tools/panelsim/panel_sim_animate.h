// What the simulated panel polls for each element and how its values move
// under --animate, worked out from the element's own project keys, so the
// poll the panel sends lines up with what a viewer registers without
// borrowing the viewer's element classes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/panelsim/project_panel.h"

namespace panelsim {

// The item the panel lists in the poll for the element; Set() is false when
// it lists none. Text displays poll StringLen bytes, meters four values
// (the value, low limit, high limit and target).
PanelItem PolledItemOf(const PanelElement& element);

// Moves the values of a display element one animation step on: numbers
// count (in BCD or as floats where the element reads those), texts change,
// messages cycle through their states (sliding texts every 20 steps), meters
// sweep their scale; other elements count their values up.
void AnimateValues(const PanelElement& element, const PanelItem& item, uint32_t step,
                   std::vector<uint32_t>& values);

}  // namespace panelsim

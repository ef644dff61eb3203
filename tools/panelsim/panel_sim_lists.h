// The data-table pages (request 82) and sample-curve records (request 31)
// the simulated panel serves: the table's pages turn every few seconds and
// its selection moves down the page; the curves run as waves.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/panelsim/project_panel.h"

namespace panelsim {

// Items of a table whose project gives no "RowCount".
constexpr int32_t kSimListItems = 23;

// The reply for the table's page at the time `tick` (ms); empty when the
// element is not a data table.
std::vector<uint8_t> ListPageOf(const PanelElement& table, uint32_t tick);

// A sample curve's samples (Type 8, SubType 4) at `tick`: twelve points across,
// one wave per curve; empty for another element.
std::vector<uint8_t> CurveSamplesOf(const PanelElement& curve, uint32_t tick);

// The element of the project by screen number and id, or null.
const PanelElement* FindPanelElement(const PanelProject& project, uint16_t screen, uint32_t id);

}  // namespace panelsim

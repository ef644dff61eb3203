// The data-table pages the simulated panel serves (request 82): the table's
// items, with their page turning every few seconds and the selection moving
// down the page, so that a viewer shows a live table.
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

}  // namespace panelsim

#include "tools/panelsim/panel_sim_lists.h"

#include <algorithm>
#include <cstdio>

#include "platform/byte_io.h"

namespace panelsim {

namespace {
constexpr uint32_t kPageTurnMs = 4000;
constexpr uint32_t kSelectionStepMs = 1000;
}  // namespace

std::vector<uint8_t> ListPageOf(const PanelElement& table, uint32_t tick) {
  if (table.Type() != 19 || table.SubType() != 3) return {};
  const int32_t items = std::clamp(table.Number("RowCount", kSimListItems), 0, 0xFFFF);
  const int32_t perPage = std::max(table.Number("RowsPerPage", 1), 1);
  const int32_t pages = std::max((items + perPage - 1) / perPage, 1);
  const auto page = static_cast<int32_t>(tick / kPageTurnMs % static_cast<uint32_t>(pages)) + 1;
  const int32_t first = (page - 1) * perPage;
  const int32_t onPage = std::min(perPage, items - first);
  const int32_t selected = onPage > 0 ? static_cast<int32_t>(tick / kSelectionStepMs % static_cast<uint32_t>(onPage)) : -1;
  platform::ByteWriter out;
  out.U32LE(static_cast<uint32_t>(items));
  out.U32LE(static_cast<uint32_t>(page));
  out.U32LE(static_cast<uint32_t>(selected));
  out.U32LE(0);
  for (int32_t index = first; index < first + onPage; ++index) {
    out.U32LE(static_cast<uint32_t>(index));
    out.U16LE(0);
    out.U16LE(0);
    for (size_t c = 0; c < table.listColumns.size(); ++c) {
      const PanelListColumn& column = table.listColumns[c];
      if (column.kind == 0) {
        // Numbers that differ by column: 16-bit columns see negatives too.
        const int32_t value = (index + 1) * static_cast<int32_t>(c + 1) * (index % 4 == 3 ? -1 : 1);
        if (column.bytes == 2)
          out.U16LE(static_cast<uint16_t>(value));
        else
          out.U32LE(static_cast<uint32_t>(value * 100));
      } else if (column.kind == 1) {
        char text[32] = {};
        std::snprintf(text, sizeof text, "Item %d", index + 1);
        for (uint32_t i = 0; i < column.bytes; ++i) out.U8(i < sizeof text ? static_cast<uint8_t>(text[i]) : 0);
      } else if (column.kind == 2) {
        out.U16LE(static_cast<uint16_t>(column.states > 0 ? index % column.states : 0));
      }
    }
  }
  return out.Release();
}

}  // namespace panelsim

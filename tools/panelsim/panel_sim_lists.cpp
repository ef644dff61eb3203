/*
 * Builds replies for two kinds of panel element straight from the project data and a millisecond
 * tick. No state is kept between calls, so the same element and tick give the same bytes. An
 * element of the wrong type yields an empty vector, and the lookup at the end finds an element by
 * screen number and id.
 */
#include "tools/panelsim/panel_sim_lists.h"

#include <algorithm>
#include <cmath>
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
  // At least one page, so an empty table still has a non-zero modulus below. With 23 items at 10 a
  // page there are 3 pages; tick 9000 shows page 3, first is 20 and onPage is 3.
  const int32_t pages = std::max((items + perPage - 1) / perPage, 1);
  const auto page = static_cast<int32_t>(tick / kPageTurnMs % static_cast<uint32_t>(pages)) + 1;
  const int32_t first = (page - 1) * perPage;
  const int32_t onPage = std::min(perPage, items - first);
  // Counted from the top of the page, not of the table; an empty page sends -1 as 0xFFFFFFFF.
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
        // Zeroed because the loop below copies past the terminator to fill the column's fixed
        // width.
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

std::vector<uint8_t> CurveSamplesOf(const PanelElement& curve, uint32_t tick) {
  if (curve.Type() != 8 || curve.SubType() != 4) return {};
  constexpr int32_t kSamples = 12;
  const int32_t fields = std::clamp(curve.Number("nField", 1), 0, 8);
  const int32_t w = std::max<int32_t>(curve.rect.right - curve.rect.left + 1, 1);
  const int32_t h = std::max<int32_t>(curve.rect.bottom - curve.rect.top + 1, 1);
  platform::ByteWriter out;
  out.U8(0);
  out.U16LE(kSamples);
  // Spreads the points from 8 to w - 8: a width of 236 gives 8, 28 and so on to 228.
  for (int32_t k = 0; k < kSamples; ++k) out.U32LE(static_cast<uint32_t>(8 + k * (w - 16) / (kSamples - 1)));
  const double phase = static_cast<double>(tick % 6000) / 6000.0 * 2 * 3.14159265358979;
  for (int32_t j = 0; j < fields; ++j) {
    for (int32_t k = 0; k < kSamples; ++k) {
      const double wave = std::sin(phase + k * 0.6 + j * 1.7);
      // Swings around mid-height: h = 100 gives 10 to 90. The int32_t step matters, since
      // converting a negative double straight to unsigned is undefined.
      out.U32LE(static_cast<uint32_t>(static_cast<int32_t>(h / 2 + wave * (h / 2 - 10))));
    }
  }
  return out.Release();
}

// The pointer refers into project, so it lasts only while those vectors stay unchanged.
const PanelElement* FindPanelElement(const PanelProject& project, uint16_t screen, uint32_t id) {
  for (const PanelScreen& s : project.screens) {
    if (s.number != screen) continue;
    for (const PanelElement& e : s.elements)
      if (e.id == id) return &e;
  }
  return nullptr;
}

}  // namespace panelsim

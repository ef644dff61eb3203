// What a data table holds after a page, as one text: the rows with their
// shown flags, page numbers, masks and cells, and which rows are on top and
// selected. Two texts differ exactly when a page changed something.
#pragma once

#include <cstdint>
#include <string>

#include "vistell/variants/data_table_list.h"

inline std::string ListStateText(const CListPart3Box& list) {
  std::string out = "rows ";
  const LinkedList* rows = list.Rows();
  if (!rows) return out.append("none");
  out.append(std::to_string(rows->count));
  int32_t i = 0;
  for (const LinkedListNode* node = rows->first; node; node = node->next, ++i) {
    const auto* row = static_cast<const ListRow*>(node->data);
    out.append("\n").append(std::to_string(i));
    if (!row) continue;
    if (row == list.TopRow()) out.append(" top");
    if (row == list.SelectedRow()) out.append(" selected");
    out.append(row->hidden ? " hidden" : " shown");
    out.append(" p").append(std::to_string(row->pageNumber));
    out.append(" m").append(std::to_string(row->hideMaskLow)).append("/").append(std::to_string(row->hideMaskHigh));
    for (const LinkedListNode* c = row->cells ? row->cells->first : nullptr; c; c = c->next) {
      const auto* cell = static_cast<const ListCell*>(c->data);
      if (!cell) continue;
      out.append(" ");
      if (cell->text)
        out.append("'").append(cell->text).append("'");
      else
        out.append(std::to_string(cell->value));
    }
  }
  return out;
}

// The history tables' reply reader and the cell texts of every record it
// lets through, for every column format.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vistell/elements/history_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint16_t words = static_cast<uint16_t>(data[0] % 40);
  const uint32_t rows = data[1];
  HistoryColumn column;
  column.memFmt = data[2] % 11;
  column.memLen = data[3] % 48;
  column.memPos = data[4] % 40;
  column.intNum = data[5];
  column.dotNum = data[6];
  column.fillZero = data[7] & 1;
  HistoryRecords records;
  if (!ReadHistoryRecords(data + 8, size - 8, words, rows, records) || words == 0) return 0;
  std::string text;
  for (uint32_t r = 0; r < records.count; ++r) HistoryFieldText(records.words.data() + size_t{r} * words, words, column, &text);
  return 0;
}

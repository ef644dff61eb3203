// Page replies of the data table from the panel: any bytes, against a table
// of every column kind. The list holds at most 30 rows (ten pages): a reply
// may claim any count and the rows stop there, and each row costs an
// allocation per column, so a longer list would only repeat the same work.
#include <cstddef>
#include <cstdint>

#include "vistell/variants/data_table_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CListPart3Box list;
  list.Init();
  ProjectCursor cursor;
  const char* keys[][2] = {{"Width", "120"}, {"Height", "60"}, {"ColCount", "5"}, {"RowsPerPage", "3"},
                           {"MaxItemCount", "30"}};
  for (auto& k : keys) list.ParseProperty(cursor, k[0], k[1]);
  const char* columns[][2] = {{"ColType", "0"}, {"ColNumMemLen", "1"}, {"ColType", "0"}, {"ColType", "1"},
                              {"ColStrLength", "6"}, {"ColType", "2"}, {"ColType", "7"}};
  for (auto& k : columns) list.ParseListColumnProperty(cursor, k[0], k[1]);
  list.AddState(0);
  // The first reply sets the rows, the second reuses them.
  list.ApplyPage(data, size);
  list.ApplyPage(data, size);
  return 0;
}

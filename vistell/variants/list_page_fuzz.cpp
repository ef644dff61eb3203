// Page replies of the data table from the panel: any bytes, against a table
// of every column kind. The list holds at most 30 rows (ten pages): a reply
// may claim any count and the rows stop there, and each row costs an
// allocation per column, so a longer list would only repeat the same work.
// A reply the table refuses must leave it exactly as the page before did.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/byte_io.h"
#include "vistell/variants/data_table_list.h"
#include "vistell/variants/testing/list_state_test_util.h"

namespace {

// A whole page for rows 0 and 1 of the table below (cells of 2, 4, 6, 2 and
// 0 bytes), so that a refused reply has rows and cells to leave alone.
std::string FirstPage() {
  platform::ByteWriter w;
  for (uint32_t v : {4u, 1u, 1u, 0u}) w.U32LE(v);
  for (uint32_t row : {0u, 1u}) {
    w.U32LE(row);
    w.U16LE(0x0002);
    w.U16LE(0);
    w.U16LE(static_cast<uint16_t>(row + 7));
    w.U32LE(0xBEEF);
    w.Bytes("panel!", 6);
    w.U16LE(0);
  }
  const auto& b = w.bytes();
  return std::string(b.begin(), b.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string first = FirstPage();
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
  if (!list.ApplyPage(reinterpret_cast<const uint8_t*>(first.data()), first.size())) std::abort();
  // The reply lands on rows a page made, then reuses the rows it made itself.
  for (int pass = 0; pass < 2; ++pass) {
    const std::string before = ListStateText(list);
    if (!list.ApplyPage(data, size) && ListStateText(list) != before) std::abort();
  }
  return 0;
}

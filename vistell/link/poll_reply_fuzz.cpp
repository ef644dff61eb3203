// The poll's reply parsers: screen data (request 22) and the login-item list
// (request 84), on registered items of every size code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/link/login_item.h"
#include "vistell/link/testing/poll_items_fuzz_util.h"
#include "vistell/link/virtual_comm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VirtualComm* comm = [] {
    auto* vc = new VirtualComm();
    RegisterEveryKindOfItem(*vc);
    return vc;
  }();
  comm->ParseScreenData(data, size);
  std::vector<LoginItem> list;
  if (ParseRecordList(data, size, list, 0).taken() != list.size()) __builtin_trap();
  list.clear();
  if (ParseRecordList(data, size, list, kRecordListLevelEight | kRecordListInputTitle).taken() != list.size())
    __builtin_trap();
  return 0;
}

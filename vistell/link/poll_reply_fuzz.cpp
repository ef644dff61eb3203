// The poll's reply parsers: screen data (request 22) and the login-item list
// (request 84), on registered items of every size code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/link/login_item.h"
#include "vistell/link/virtual_comm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VirtualComm* comm = [] {
    auto* vc = new VirtualComm();
    const uint8_t codes[] = {1, 2, 3, 4, 5, 6, 255, 7, 0};
    uint16_t element = 1;
    for (uint16_t screen = 1; screen <= 3; ++screen) {
      for (uint8_t code : codes) {
        ItemDescriptor d;
        d.memLen = code;
        d.count = static_cast<uint16_t>(element % 4 + 1);
        vc->RegisterItem(screen, element++, &d);
      }
    }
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

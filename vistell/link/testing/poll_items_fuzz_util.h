// The registered items of the poll's fuzz targets: on screens 1 to 3, one
// of every size code the screen data knows (and two it does not), with
// counts from 1 to 4, so a screen record's values may fit, fall short or
// run on into the next record.
#pragma once

#include <cstdint>

#include "vistell/link/virtual_comm.h"

inline void RegisterEveryKindOfItem(VirtualComm& comm) {
  const uint8_t codes[] = {1, 2, 3, 4, 5, 6, 255, 7, 0};
  uint16_t element = 1;
  for (uint16_t screen = 1; screen <= 3; ++screen) {
    for (uint8_t code : codes) {
      ItemDescriptor d;
      d.memLen = code;
      d.count = static_cast<uint16_t>(element % 4 + 1);
      comm.RegisterItem(screen, element++, &d);
    }
  }
}

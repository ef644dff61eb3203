// Where a keypad's keys stand on the panel, for tests that touch them
// through the running program.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/win_types.h"

namespace e2e {

// A keypad key's centre in panel points, where its own layout puts it.
template <typename Keypad>
POINT KeyCentre(Keypad& places, const std::string& caption) {
  for (size_t i = 0; i < places.GetKeyCount(); ++i) {
    if (caption != places.GetKey(i)->GetCaption()) continue;
    const RECT& r = places.GetKey(i)->GetRect();
    POINT p{(r.left + r.right) >> 1, (r.top + r.bottom) >> 1};
    places.ClientToPanelPoint(p);
    return p;
  }
  ADD_FAILURE() << "no key " << caption;
  return POINT{0, 0};
}

}  // namespace e2e

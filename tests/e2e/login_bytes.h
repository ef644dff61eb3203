// The password a login request carries, read off the wire by the codec that
// learnt it apart, and bytes as hex for a failure to show.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/sim_codec.h"

namespace e2e {

// "70 e9 " for the two bytes 70 and E9.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x ", b);
    out += two;
  }
  return out;
}

// The password bytes of a login request a panel with the independent codec
// recorded: its payload unscrambled, past the four bytes before the text.
inline std::string LoginPasswordBytes(const panelsim::RecordedRequest& login) {
  std::vector<uint8_t> plain = login.payload;
  if (plain.size() < 4) return {};
  panelsim::Unscramble(panelsim::Codec::kIndependent, plain.data(), plain.size(), 1);
  return std::string(plain.begin() + 4, plain.end());
}

}  // namespace e2e

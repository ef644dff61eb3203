#include "vistell/core/element_keys.h"

#include <algorithm>

KeyIndex::KeyIndex(std::vector<std::string_view> names) : names_(std::move(names)) {
  for (const std::string_view name : names_) longest_ = std::max(longest_, name.size());
  uint32_t bits = 3;
  while ((size_t{1} << bits) < names_.size() * 2) ++bits;
  // Four slots a name leave most tables a multiplier that parts all names;
  // tried from a fixed sequence, so every run builds the same table.
  bits += 1;
  shift_ = 32 - bits;
  mask_ = (1u << bits) - 1;
  uint32_t best = 0x9E3779B1u;
  size_t fewest = Place(best);
  uint32_t candidate = best;
  for (int attempt = 0; attempt < 256 && fewest != 0; ++attempt) {
    candidate = candidate * 0x2C1B3C6Du + 0x297A2D39u;
    const size_t displaced = Place(candidate | 1u);
    if (displaced < fewest) {
      fewest = displaced;
      best = candidate | 1u;
    }
  }
  Place(best);
  multiplier_ = best;
}

size_t KeyIndex::Place(uint32_t multiplier) {
  slots_.assign(size_t{mask_} + 1, -1);
  size_t displaced = 0;
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string_view name = names_[i];
    // A name listed twice keeps its first entry, as the first branch of a
    // chain of comparisons would.
    uint32_t at = Hash(name.data(), name.size(), multiplier) >> shift_;
    bool listed = false;
    bool moved = false;
    for (; slots_[at] >= 0; at = (at + 1) & mask_) {
      if (names_[static_cast<size_t>(slots_[at])] == name) listed = true;
      moved = true;
    }
    if (!listed) {
      slots_[at] = static_cast<int16_t>(i);
      displaced += moved;
    }
  }
  return displaced;
}

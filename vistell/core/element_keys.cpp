#include "vistell/core/element_keys.h"

KeyIndex::KeyIndex(std::vector<std::string_view> names) : names_(std::move(names)) {
  size_t capacity = 8;
  while (capacity < names_.size() * 2) capacity *= 2;
  mask_ = static_cast<uint32_t>(capacity - 1);
  slots_.assign(capacity, -1);
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string_view name = names_[i];
    // A name listed twice keeps its first entry, as the first branch of a
    // chain of comparisons would.
    uint32_t at = Hash(name.data(), name.size()) & mask_;
    bool listed = false;
    for (; slots_[at] >= 0; at = (at + 1) & mask_) {
      if (names_[static_cast<size_t>(slots_[at])] == name) listed = true;
    }
    if (!listed) slots_[at] = static_cast<int16_t>(i);
  }
}

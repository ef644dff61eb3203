#include "vistell/core/element_keys.h"

#include <cstring>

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

uint32_t KeyIndex::Hash(const char* key, size_t length) {
  if (length == 0) return 0;
  const auto c = [key](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(key[i])); };
  uint32_t h = static_cast<uint32_t>(length) * 0x9E3779B1u;
  h = (h ^ c(0)) * 0x85EBCA6Bu;
  h = (h ^ c(length - 1)) * 0xC2B2AE35u;
  h = (h ^ c(length / 2)) * 0x27D4EB2Fu;
  return h ^ (h >> 15);
}

int KeyIndex::Find(const char* key) const {
  const size_t length = std::strlen(key);
  for (uint32_t at = Hash(key, length) & mask_;; at = (at + 1) & mask_) {
    const int16_t slot = slots_[at];
    if (slot < 0) return -1;
    const std::string_view name = names_[static_cast<size_t>(slot)];
    if (name.size() == length && std::memcmp(name.data(), key, length) == 0) return slot;
  }
}

// Element keys by table: each element class lists the keys it takes, each
// with what it does to the element, and looks a key up once instead of
// comparing it against every name in turn. A class looks in its own table
// first and hands the keys it lacks to its base, as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vistell/core/project_cursor.h"

// What an entry is handed: the cursor (keys followed by a binary block move
// it), the key and its value.
struct KeyArgs {
  ProjectCursor& cursor;
  const char* key;
  const char* value;
  int32_t Number() const { return ProjectNumber(value); }
  bool Flag() const { return ProjectNumber(value) != 0; }
};

// The keys shared by several element kinds, named once.
namespace element_keys {
inline constexpr std::string_view kReadVar = "ReadVar";
inline constexpr std::string_view kFontSize = "FontSize";
inline constexpr std::string_view kShowDate = "ShowDate";
inline constexpr std::string_view kShowTime = "ShowTime";
inline constexpr std::string_view kDateFmt = "DateFmt";
inline constexpr std::string_view kTimeFmt = "TimeFmt";
inline constexpr std::string_view kStyle = "Style";
}  // namespace element_keys

// Names to slots: an open-addressed table, built once per class. Its hash
// multiplier is chosen when it is built so that, as a rule, every name has a
// slot of its own and a lookup takes one probe.
class KeyIndex {
 public:
  explicit KeyIndex(std::vector<std::string_view> names);
  // The slot of the name, or -1.
  int Find(const char* key) const {
    // The key's length, up to the longest name: a longer key is none of them.
    size_t length = 0;
    while (key[length] != '\0') {
      if (++length > longest_) return -1;
    }
    for (uint32_t at = Hash(key, length, multiplier_) >> shift_;; at = (at + 1) & mask_) {
      const int16_t slot = slots_[at];
      if (slot < 0) return -1;
      const std::string_view name = names_[static_cast<size_t>(slot)];
      if (name.size() == length && SameBytes(name.data(), key, length)) return slot;
    }
  }

 private:
  // The length and three of the key's bytes, mixed by one multiplication;
  // the top bits are the slot.
  static uint32_t Hash(const char* key, size_t length, uint32_t multiplier) {
    if (length == 0) return 0;
    const auto c = [key](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(key[i])); };
    const uint32_t mixed = static_cast<uint32_t>(length) | c(0) << 8 | c(length / 2) << 16 | c(length - 1) << 24;
    return (mixed ^ (mixed >> 13)) * multiplier;
  }
  // Keys are a few bytes long: compared in at most two overlapping words
  // each way instead of a call.
  static bool SameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
      if (n > 16) return std::memcmp(a, b, n) == 0;
      return (Word<uint64_t>(a) ^ Word<uint64_t>(b)) == 0 &&
             (Word<uint64_t>(a + n - 8) ^ Word<uint64_t>(b + n - 8)) == 0;
    }
    if (n >= 4) {
      return (Word<uint32_t>(a) ^ Word<uint32_t>(b)) == 0 && (Word<uint32_t>(a + n - 4) ^ Word<uint32_t>(b + n - 4)) == 0;
    }
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  template <class T>
  static T Word(const char* p) {
    T word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  // Fills the slots with the multiplier; the number of names that did not
  // get the slot their hash gives.
  size_t Place(uint32_t multiplier);

  std::vector<std::string_view> names_;
  std::vector<int16_t> slots_;
  size_t longest_ = 0;
  uint32_t multiplier_ = 0;
  uint32_t shift_ = 0;
  uint32_t mask_ = 0;
};

template <class E>
class ElementKeys {
 public:
  using Take = void (*)(E& element, const KeyArgs& args);
  // A key some forms of an element take and the others leave to the base.
  using When = bool (*)(const E& element);
  struct Entry {
    std::string_view name;
    Take take;
    When when = nullptr;
  };

  ElementKeys(std::initializer_list<Entry> entries) : index_(Names(entries)), entries_(entries) {}

  // Runs the key's entry and returns 1; 0 for a key the table lacks or the
  // element does not take in its form.
  int Parse(E& element, ProjectCursor& cursor, const char* key, const char* value) const {
    const int slot = index_.Find(key);
    if (slot < 0) return 0;
    const Entry& entry = entries_[static_cast<size_t>(slot)];
    if (entry.when && !entry.when(element)) return 0;
    entry.take(element, KeyArgs{cursor, key, value});
    return 1;
  }

  // An entry for a key whose number goes straight into one member (of E or
  // a base), converted to the member's type: `{"MemLen", Keys::Store<&E::memLen_>}`.
  template <auto Member>
  static void Store(E& element, const KeyArgs& args) {
    using Value = std::remove_reference_t<decltype(element.*Member)>;
    element.*Member = static_cast<Value>(args.Number());
  }

 private:
  static std::vector<std::string_view> Names(std::initializer_list<Entry> entries) {
    std::vector<std::string_view> names;
    for (const Entry& e : entries) names.push_back(e.name);
    return names;
  }
  KeyIndex index_;
  std::vector<Entry> entries_;
};

// A key that is taken and has no effect.
template <class E>
void IgnoreKey(E&, const KeyArgs&) {}

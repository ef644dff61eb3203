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

// Names to slots: an open-addressed table, built once per class.
class KeyIndex {
 public:
  explicit KeyIndex(std::vector<std::string_view> names);
  // The slot of the name, or -1.
  int Find(const char* key) const {
    const size_t length = std::strlen(key);
    for (uint32_t at = Hash(key, length) & mask_;; at = (at + 1) & mask_) {
      const int16_t slot = slots_[at];
      if (slot < 0) return -1;
      const std::string_view name = names_[static_cast<size_t>(slot)];
      if (name.size() == length && std::memcmp(name.data(), key, length) == 0) return slot;
    }
  }

 private:
  static uint32_t Hash(const char* key, size_t length) {
    if (length == 0) return 0;
    const auto c = [key](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(key[i])); };
    uint32_t h = static_cast<uint32_t>(length) * 0x9E3779B1u;
    h = (h ^ c(0)) * 0x85EBCA6Bu;
    h = (h ^ c(length - 1)) * 0xC2B2AE35u;
    h = (h ^ c(length / 2)) * 0x27D4EB2Fu;
    return h ^ (h >> 15);
  }
  std::vector<std::string_view> names_;
  std::vector<int16_t> slots_;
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

// The user-interface texts of one language, read from an id-keyed UTF-8 file
// ("Language/<name>.lng" beside the program). One entry a line:
//
//   # a comment; blank lines are skipped
//   S 104 = text        string-table text of id 104
//   M 32771 = text      caption of the menu command 32771
//   P 128.0 = text      caption of a popup menu: menu id, then its position
//                       path (128.0.4 is the fifth entry of the first popup)
//   D 500 = text        title of dialog 500
//   D 500.1569 = text   caption of control 1569 of dialog 500; controls
//                       without an id use a name of letters, digits and '_'
//                       ("D 500.label_address"), combo-box items add their
//                       index ("D 500.1933.0")
//
// Spaces around the key and the text are dropped; in the text "\n" is a line
// break, "\t" a tab, "\s" a space kept at either end and "\\" a backslash.
// A file is outside input: its size, line length and entry count are
// bounded, every line must follow the format, and a key may appear once.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LanguageFile {
 public:
  static constexpr size_t kMaxFileBytes = 1u << 20;
  static constexpr size_t kMaxLineBytes = 4096;
  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxKeyBytes = 64;

  // Replaces the entries by those of the text. On a bad file returns false,
  // keeps no entries and describes the first fault (with its line number).
  bool Parse(std::string_view bytes, std::string* error);
  // Reads and parses a file; false when it cannot be read or is too large.
  bool Load(const std::string& path, std::string* error);

  // The UTF-8 text of an entry; null when the file has none.
  const std::string* Find(char kind, std::string_view key) const;
  // The string-table text of an id as UTF-16; false when missing.
  bool FindString(int id, std::u16string& out) const;

  // Every key in the file as (kind, key).
  std::vector<std::pair<char, std::string>> Keys() const;
  size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  std::map<std::pair<char, std::string>, std::string, std::less<>> entries_;
};

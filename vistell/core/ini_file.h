// Reads INI files by the rules of the Windows private-profile functions, so
// the settings file, the connection file and the model database read as
// they always have:
// - section and key names compare without regard to ASCII case;
// - spaces and tabs around keys and values are dropped;
// - one pair of matching quotes (" or ') around a value is removed;
// - a value is cut to 2046 characters;
// - an empty value counts as missing;
// - lines whose first non-blank character is ';' are comments;
// - when a key appears more than once, the first occurrence wins.
// Gets read the image that Load read, which is the same file the
// private-profile functions would read by its path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
 public:
  static constexpr size_t kMaxValueChars = 2046;
  // The settings, the connection file and Panel.dat are a few kilobytes;
  // anything near this is no INI file of ours and is not read.
  static constexpr size_t kMaxFileBytes = 1u << 20;

  IniFile() = default;
  explicit IniFile(const char* path) { Load(path); }

  // Reads the whole file and keeps its path whole, for WriteString: cut, it
  // would name another file. 1 when loaded; 0 when the file cannot be read,
  // leaving nothing loaded.
  int Load(const char* path);
  void FreeBuffers();

  // Stores the value (or, with item >= 0, its item-th comma-separated field,
  // counted from 0, spaces around it dropped), cut to capacity - 1
  // characters. Returns the length stored; 0 when the value or the item is
  // empty or missing, and the output is then left as it was.
  size_t GetString(const char* section, const char* key, char* buffer, size_t capacity, int item = -1) const;
  // Convert the leading number of the whole value as atoi does (white space,
  // a sign, decimal digits; out-of-range values saturate at the 32-bit
  // limits). 1 when the key has a value; 0 leaves the output untouched.
  int GetInt(const char* section, const char* key, int32_t* out) const;
  // The low 16 bits of the same number.
  int GetUShort(const char* section, const char* key, uint16_t* out) const;
  // Writes the value into the file at the kept path as the private-profile
  // writer does (replacing the key's first occurrence, or adding the key at
  // the end of its section, or the section at the end of the file); a null
  // value removes the key, a null key the whole section. The image is read
  // again afterwards. Non-zero on success.
  int WriteString(const char* section, const char* key, const char* value);

  // Whether a value can hold the character: a line break ends the key's line.
  static constexpr bool HoldsCharacter(char32_t c) { return c != U'\n' && c != U'\r'; }
  // What to write after "key=" for the value to read back byte for byte:
  // quoted where reading would drop blanks at its ends or a pair of quotes
  // around it. None for a value the file cannot hold (a line break, or more
  // than kMaxValueChars). An empty value reads back as a missing key.
  static std::optional<std::string> StoredText(std::string_view value);

  bool IsLoaded() const { return loaded_; }
  const std::string& Path() const { return path_; }
  // Loaded, and more than blanks and line ends.
  bool HasContent() const;

 private:
  bool FindValue(const char* section, const char* key, std::string_view& value) const;

  bool loaded_ = false;
  std::string path_;
  std::string image_;
};

/*
 * Looks up and edits INI text by scanning it line by line, with no index built. The getters share
 * FindValue, which scans the image from its start and hands back a view into it, so nothing is
 * copied until a getter stores its result. WriteString leaves the image alone while it works: it
 * reads the file afresh, edits that text, writes it back whole and then calls Load. Lookups and
 * writes need a Load that succeeded, since it alone sets the image and the path.
 */
#include "vistell/core/ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/whole_file.h"

namespace {

// ParseLine splits at '\n' alone, so counting '\r' as blank is what drops the CR of a CRLF ending.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Name and value are views into the parsed text and die with it or with an edit of it; the default
// kind kBlank doubles as "not found".
struct IniLine {
  enum Kind { kBlank, kComment, kSection, kKey } kind = kBlank;
  size_t begin = 0;  // first byte of the line
  size_t next = 0;   // first byte after its line break
  std::string_view name;
  std::string_view value;
};

// Splits one line starting at `pos` of the text.
IniLine ParseLine(std::string_view text, size_t pos) {
  IniLine line;
  line.begin = pos;
  size_t end = text.find('\n', pos);
  // A last line without a break ends at the text's size, so next lies past pos for any pos inside
  // the text and the scanning loops end.
  line.next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view body = Trim(text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos));
  if (body.empty()) return line;
  if (body.front() == ';') {
    line.kind = IniLine::kComment;
    return line;
  }
  if (body.front() == '[') {
    // The last ']' closes the name: "[a]b] x" names the section "a]b". Without any ']' the line
    // falls through and is read as a key.
    size_t close = body.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = IniLine::kSection;
      line.name = body.substr(1, close - 1);
      return line;
    }
  }
  line.kind = IniLine::kKey;
  size_t equals = body.find('=');
  if (equals == std::string_view::npos) {
    line.name = body;
  } else {
    line.name = Trim(body.substr(0, equals));
    line.value = Trim(body.substr(equals + 1));
  }
  return line;
}

// The first line of the key (any section of that name, in file order), or
// a line of kind kBlank when there is none.
IniLine FindKeyLine(std::string_view text, const char* section, const char* key) {
  bool inSection = section[0] == '\0';
  for (size_t pos = 0; pos < text.size();) {
    IniLine line = ParseLine(text, pos);
    pos = line.next;
    if (line.kind == IniLine::kSection) {
      // Set anew at every header, so a later section of the same name is searched too.
      inSection = SameName(line.name, section);
    } else if (line.kind == IniLine::kKey && inSection && SameName(line.name, key)) {
      return line;
    }
  }
  return IniLine{};
}

// atoi's reading, saturating where atoi's result would be undefined.
int32_t LeadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Clamping at 2147483648 after each digit keeps value * 10 + 9 within 64 bits. That is one
    // past INT32_MAX so that a negative number can still reach INT32_MIN; a positive one is
    // brought down below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<std::string> IniFile::StoredText(std::string_view value) {
  if (value.size() > kMaxValueChars) return std::nullopt;
  for (const char c : value)
    if (!HoldsCharacter(static_cast<unsigned char>(c))) return std::nullopt;
  // Mirrors the test in FindValue: a lone quote is both first and last character but no pair, so
  // it is written bare, while 'q' becomes "'q'" and loses only the outer pair on reading.
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  if (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back()) && !quoted)) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

int IniFile::Load(const char* path) {
  FreeBuffers();
  if (path == nullptr) return 0;
  std::string image;
  if (!platform::ReadWholeFile(path, kMaxFileBytes, image, nullptr)) return 0;
  image_ = std::move(image);
  path_ = path;
  loaded_ = true;
  return 1;
}

bool IniFile::HasContent() const {
  return loaded_ && image_.find_first_not_of(" \t\r\n") != std::string::npos;
}

void IniFile::FreeBuffers() {
  loaded_ = false;
  image_.clear();
  image_.shrink_to_fit();
  path_.clear();
}

bool IniFile::FindValue(const char* section, const char* key, std::string_view& value) const {
  if (!loaded_ || section == nullptr || key == nullptr) return false;
  IniLine line = FindKeyLine(image_, section, key);
  if (line.kind != IniLine::kKey) return false;
  std::string_view v = line.value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  // The cut comes after the quotes are gone, so a quoted value may still hold the full 2046
  // characters.
  if (v.size() > kMaxValueChars) v = v.substr(0, kMaxValueChars);
  if (v.empty()) return false;
  value = v;
  return true;
}

size_t IniFile::GetString(const char* section, const char* key, char* buffer, size_t capacity, int item) const {
  std::string_view value;
  if (buffer == nullptr || capacity == 0 || !FindValue(section, key, value)) return 0;
  if (item >= 0) {
    // Each round drops one field and its comma: for item 1 of "a, b ,c" the rest is " b ,c", which
    // is then cut at its first comma and trimmed to "b".
    for (int i = 0; i < item; ++i) {
      size_t comma = value.find(',');
      if (comma == std::string_view::npos) return 0;
      value.remove_prefix(comma + 1);
    }
    value = Trim(value.substr(0, value.find(',')));
    if (value.empty()) return 0;
  }
  size_t n = value.size() < capacity - 1 ? value.size() : capacity - 1;
  memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

int IniFile::GetInt(const char* section, const char* key, int32_t* out) const {
  std::string_view value;
  if (out == nullptr || !FindValue(section, key, value)) return 0;
  *out = LeadingNumber(value);
  return 1;
}

int IniFile::GetUShort(const char* section, const char* key, uint16_t* out) const {
  std::string_view value;
  if (out == nullptr || !FindValue(section, key, value)) return 0;
  *out = static_cast<uint16_t>(LeadingNumber(value));
  return 1;
}

int IniFile::WriteString(const char* section, const char* key, const char* value) {
  if (path_.empty() || section == nullptr) return 0;
  std::string text;
  if (!platform::ReadWholeFile(path_, kMaxFileBytes, text, nullptr)) {
    // Only a file that is not there yet reads as empty: one that is there
    // but cannot be read whole must not be written over with the one key.
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 || errno != ENOENT) return 0;
    text.clear();
  }

  // Where the section starts and where its last non-blank line ends.
  bool found = false;
  size_t sectionBegin = 0, sectionEnd = 0;
  IniLine keyLine;
  bool inSection = false;
  for (size_t pos = 0; pos < text.size();) {
    IniLine line = ParseLine(text, pos);
    pos = line.next;
    if (line.kind == IniLine::kSection) {
      if (found && inSection) break;
      inSection = SameName(line.name, section);
      if (inSection) {
        found = true;
        sectionBegin = line.begin;
        sectionEnd = line.next;
      }
    } else if (inSection && line.kind != IniLine::kBlank) {
      // Blank lines do not move the end, so a new key goes in before the blank lines that part
      // this section from the next.
      sectionEnd = line.next;
      if (line.kind == IniLine::kKey && key != nullptr && keyLine.kind == IniLine::kBlank && SameName(line.name, key))
        keyLine = line;
    }
  }

  std::string entry = key != nullptr && value != nullptr ? std::string(key) + "=" + value + "\r\n" : "";
  if (key == nullptr) {
    if (found) {
      // The section reaches to the next section header or the end.
      size_t next = sectionEnd;
      for (size_t pos = sectionEnd; pos < text.size();) {
        IniLine line = ParseLine(text, pos);
        if (line.kind == IniLine::kSection) break;
        pos = next = line.next;
      }
      text.erase(sectionBegin, next - sectionBegin);
    }
  } else if (keyLine.kind == IniLine::kKey) {
    // The line goes with its break, and the entry brings its own; for a null value the entry is
    // empty and the line disappears.
    text.replace(keyLine.begin, keyLine.next - keyLine.begin, entry);
  } else if (value != nullptr) {
    if (found) {
      if (sectionEnd > 0 && text[sectionEnd - 1] != '\n') entry.insert(0, "\r\n");
      text.insert(sectionEnd, entry);
    } else {
      if (!text.empty() && text.back() != '\n') text += "\r\n";
      text.append("[").append(section).append("]\r\n").append(entry);
    }
  }

  FILE* file = fopen(path_.c_str(), "wb");
  if (file == nullptr) return 0;
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first so that it runs even after a short write; it also flushes, so its failure
  // can mean lost data.
  ok = fclose(file) == 0 && ok;
  // Load clears path_ before it reads its argument, so it must be given a copy.
  std::string path = path_;
  Load(path.c_str());
  return ok ? 1 : 0;
}

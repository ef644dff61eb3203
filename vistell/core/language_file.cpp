/*
 * Turns the text of a language file into a map from kind letter and key to text, and answers
 * lookups from it. Load only gathers the bytes within the size limit and hands them to Parse,
 * which checks the whole text as UTF-8 first and then goes line by line: trim, split at the equals
 * sign, check the key, undo the escapes, store. The first fault ends the work and empties the map,
 * so callers see either a complete file or no entries.
 */
#include "vistell/core/language_file.h"

#include <cstdio>

#include "platform/codepage.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Splits at '.'; false when a part is empty.
bool SplitDots(std::string_view key, std::vector<std::string_view>& parts) {
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    // Without a further dot the part is the rest of the key. After a trailing dot, as in "128.",
    // start equals the size and the empty rest is refused.
    std::string_view part = key.substr(start, dot == std::string_view::npos ? key.npos : dot - start);
    if (part.empty()) return false;
    parts.push_back(part);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// At most 9 digits, so the number fits a 32-bit int. Leading zeros stay as written: "0104" and
// "104" are different keys, and FindString asks for the second form.
bool AllDigits(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

bool AllNameChars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsNameChar(c)) return false;
  return true;
}

bool KeyValid(char kind, std::string_view key) {
  if (key.empty() || key.size() > LanguageFile::kMaxKeyBytes) return false;
  std::vector<std::string_view> parts;
  if (!SplitDots(key, parts)) return false;
  switch (kind) {
    case 'S':
    case 'M':
      return parts.size() == 1 && AllDigits(parts[0]);
    case 'P':
      if (parts.size() < 2) return false;
      for (auto p : parts)
        if (!AllDigits(p)) return false;
      return true;
    // One to three parts: dialog number, control number or name, item index. "500.label_address"
    // passes, "500.1933.x" fails on its index.
    case 'D':
      if (parts.size() > 3 || !AllDigits(parts[0])) return false;
      if (parts.size() >= 2 && !AllNameChars(parts[1])) return false;
      if (parts.size() == 3 && !AllDigits(parts[2])) return false;
      return true;
    default:
      return false;
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (s.size() - i - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The lead byte alone does not rule these out: ED A0 80 has a valid shape but gives 0xD800, a
    // surrogate.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and look
    // like control characters.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Steps on to the letter after the backslash; a backslash that ends the text has none.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 's': out.push_back(' '); break;
      case '\\': out.push_back('\\'); break;
      default: return false;
    }
  }
  return true;
}

std::string LineError(size_t line, const char* what) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "line %zu: %s", line, what);
  return buffer;
}

}  // namespace

bool LanguageFile::Parse(std::string_view bytes, std::string* error) {
  entries_.clear();
  auto fail = [&](std::string message) {
    entries_.clear();
    if (error) *error = std::move(message);
    return false;
  };
  if (bytes.size() > kMaxFileBytes) return fail("file too large");
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Done on the whole text before lines are counted, so this error carries no line number.
  if (!ValidUtf8(bytes)) return fail("not UTF-8 text");
  size_t lineNo = 0;
  while (!bytes.empty()) {
    ++lineNo;
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Measured before trimming, so blanks at either end count, but the line ending does not.
    if (line.size() > kMaxLineBytes) return fail(LineError(lineNo, "line too long"));
    std::string_view body = Trim(line);
    if (body.empty() || body.front() == '#') continue;
    if (body.size() < 2 || (body[1] != ' ' && body[1] != '\t'))
      return fail(LineError(lineNo, "expected a kind letter and a blank"));
    char kind = body[0];
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) return fail(LineError(lineNo, "missing '='"));
    // For "S 104 = a" eq is 6 and the 5 characters after the letter trim to "104". Only the first
    // '=' splits, so the text may hold more. If the kind letter itself is '=', eq - 1 wraps and
    // the key takes the rest, but KeyValid refuses that kind.
    std::string_view key = Trim(body.substr(1, eq - 1));
    if (!KeyValid(kind, key)) return fail(LineError(lineNo, "bad kind or key"));
    std::string text;
    // Trimmed before unescaping, otherwise a space written as \s at either end would be lost.
    if (!Unescape(Trim(body.substr(eq + 1)), text)) return fail(LineError(lineNo, "bad escape or control character"));
    if (entries_.size() >= kMaxEntries) return fail(LineError(lineNo, "too many entries"));
    if (!entries_.emplace(std::make_pair(kind, std::string(key)), std::move(text)).second)
      return fail(LineError(lineNo, "key given twice"));
  }
  return true;
}

bool LanguageFile::Load(const std::string& path, std::string* error) {
  entries_.clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::string bytes;
  char buffer[65536];
  size_t got;
  bool tooLarge = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Checked before appending, so an oversized file is never held whole in memory.
    if (bytes.size() + got > kMaxFileBytes) {
      tooLarge = true;
      break;
    }
    bytes.append(buffer, got);
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge || readError) {
    if (error) *error = tooLarge ? "file too large" : "cannot read " + path;
    return false;
  }
  return Parse(bytes, error);
}

// The pointer leads into the map and holds only until the entries are next cleared or replaced.
const std::string* LanguageFile::Find(char kind, std::string_view key) const {
  auto it = entries_.find(std::make_pair(kind, std::string(key)));
  return it == entries_.end() ? nullptr : &it->second;
}

// An entry with empty text counts as found; out is left alone when there is none.
bool LanguageFile::FindString(int id, std::u16string& out) const {
  const std::string* text = Find('S', std::to_string(id));
  if (text == nullptr) return false;
  out = Utf8ToWide(*text);
  return true;
}

// Copies in map order: by kind, then by key as text, so "10" comes before "9".
std::vector<std::pair<char, std::string>> LanguageFile::Keys() const {
  std::vector<std::pair<char, std::string>> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

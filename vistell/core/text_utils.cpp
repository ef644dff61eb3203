/*
 * Searches, cuts, filters and parses text held in caller-owned buffers, and encodes operands into
 * bytes. The 8-bit and 16-bit searches and copies share templates, and much of the output goes
 * through PutBounded, which cuts and terminates it. A section lookup runs from SectionBody through
 * LineAt line by line, then KeyOf and ItemOf slice the line found; the views passed between them
 * point into the caller's text, which must stay unchanged meanwhile. The only state kept between
 * calls is the CPU sampler's mutex-guarded counters; the line readers keep their place in the
 * caller's cursor or in the file descriptor.
 */
#include "vistell/core/text_utils.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/codepage.h"
#include "platform/fixed_field.h"
#include "platform/mutex.h"

namespace {

// Copies n characters into a buffer of the given capacity, cut to fit, terminated.
template <typename Char>
void PutBounded(Char* out, size_t capacity, const Char* from, size_t n) {
  // A zero capacity must leave here, because capacity - 1 below would wrap to a huge number.
  if (out == nullptr || capacity == 0) return;
  // One place is kept for the terminator: capacity 4 with n = 10 stores three characters and puts
  // the terminator in out[3].
  if (n > capacity - 1) n = capacity - 1;
  for (size_t i = 0; i < n; ++i) out[i] = from[i];
  out[n] = Char(0);
}

void PutBounded(char* out, size_t capacity, std::string_view s) { PutBounded(out, capacity, s.data(), s.size()); }

template <typename Char>
size_t Length(const Char* text) {
  size_t n = 0;
  while (text[n] != Char(0)) ++n;
  return n;
}

template <typename Char>
int FindTextT(const Char* text, const Char* sought, int start) {
  // An empty sought text counts as not found; the view's find would otherwise report a match at
  // start itself.
  if (text == nullptr || sought == nullptr || sought[0] == Char(0) || start < 0) return -1;
  std::basic_string_view<Char> t(text), s(sought);
  if (static_cast<size_t>(start) >= t.size()) return -1;
  size_t at = t.find(s, static_cast<size_t>(start));
  return at == std::basic_string_view<Char>::npos ? -1 : static_cast<int>(at);
}

template <typename Char>
int FindCharT(const Char* text, Char c, int start) {
  if (text == nullptr || start < 0) return -1;
  size_t n = Length(text);
  // A start equal to the length passes this test, but the loop then runs zero times and the result
  // is still -1.
  if (static_cast<size_t>(start) > n) return -1;
  for (size_t i = static_cast<size_t>(start); i < n; ++i) {
    if (text[i] == c) return static_cast<int>(i);
  }
  return -1;
}

template <typename Char>
int CopySubtextT(const Char* text, int start, int count, Char* out, size_t capacity) {
  size_t n = 0;
  if (text != nullptr && start >= 0 && count > 0) {
    size_t len = Length(text);
    // The remaining length is taken by subtraction, so start + count is never formed and cannot
    // overflow. With "ABCDE", start 3 and count 10 this gives min(5 - 3, 10) = 2, so "DE" is
    // copied.
    if (static_cast<size_t>(start) < len) n = std::min(len - static_cast<size_t>(start), static_cast<size_t>(count));
    // The offset is added only when there is something to copy, so a start beyond the text never
    // forms a pointer outside it; the output then becomes empty.
    PutBounded(out, capacity, text + (n > 0 ? start : 0), n);
  } else {
    // The text may be null here; with n = 0 it is not read and the output is just emptied.
    PutBounded(out, capacity, text, 0);
  }
  return 1;
}

// Removes the bytes the predicate picks, in place; returns the former length.
template <typename Pred>
size_t FilterInPlace(char* text, Pred drop) {
  if (text == nullptr) return 0;
  // The write position w never passes the read position r, so no byte is overwritten before it has
  // been read.
  size_t w = 0, r = 0;
  for (; text[r] != '\0'; ++r) {
    // The predicate gets an unsigned byte; with a signed char, bytes from 0x80 up would be
    // negative and pass for control characters in a test such as c < 0x20.
    if (!drop(static_cast<unsigned char>(text[r]))) text[w++] = text[r];
  }
  text[w] = '\0';
  return r;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The range [start, start + count) when it is non-empty text and lies within it.
bool RangeInText(const char* text, int start, int count) {
  // An empty text fails even for count 0, while a non-empty text with count 0 passes and makes
  // AllOf return 1.
  if (text == nullptr || text[0] == '\0' || start < 0 || count < 0) return false;
  size_t len = strlen(text);
  // Both numbers are widened before the addition, so two large int values cannot overflow.
  return static_cast<size_t>(start) + static_cast<size_t>(count) <= len;
}

template <typename Pred>
int AllOf(const char* text, int start, int count, Pred ok) {
  if (!RangeInText(text, start, count)) return 0;
  for (int i = start; i < start + count; ++i) {
    if (!ok(i)) return 0;
  }
  return 1;
}

int DigitsWithPoint(const char* text, int start, int count, int sign) {
  if (!RangeInText(text, start, count)) return 0;
  int end = start + count;
  int i = start;
  if (sign && i < end && text[i] == '-') ++i;
  for (; i < end; ++i) {
    // The look-ahead stops at the end of the range, not of the text: "1.5" with count 3 passes,
    // but with count 2 the point has no digit after it in the range and the result is 0. Two
    // points in a row fail as well.
    if (text[i] == '.' && i + 1 < end && IsDigit(text[i + 1])) continue;
    if (!IsDigit(text[i])) return 0;
  }
  return 1;
}

// --- Section readers.

// One CR LF line of a NUL-terminated text.
struct TextLine {
  // Points into the caller's text and is not terminated, so its size has to travel with it.
  std::string_view body;  // without its CR LF
  const char* next;       // the start of the next line, null after the last
};

TextLine LineAt(const char* p) {
  const char* crlf = strstr(p, "\r\n");
  if (crlf == nullptr) return {std::string_view(p), nullptr};
  // next may point at the terminator when the text ends with CR LF, which is why loops over lines
  // test both for null and for '\0'.
  return {std::string_view(p, static_cast<size_t>(crlf - p)), crlf + 2};
}

// Tests for a ']' with no '[' after it in first place, and for END at positions 1 to 3. "[END]"
// and "[ENDING]" both qualify; "[Alarm]" does not, so another section's header is no end line.
bool IsEndLine(std::string_view line) {
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  size_t open = line.find('[');
  if (open != std::string_view::npos && open > close) return false;
  return line.size() >= 4 && line[1] == 'E' && line[2] == 'N' && line[3] == 'D';
}

// The first line after the header's line, or null when the header is missing.
const char* SectionBody(const char* text, const char* header) {
  // The header is matched at its first occurrence anywhere in the text, and the rest of that line
  // is skipped. The result is also null when no CR LF follows the header.
  if (text == nullptr || header == nullptr || header[0] == '\0') return nullptr;
  const char* at = strstr(text, header);
  if (at == nullptr) return nullptr;
  return LineAt(at).next;
}

std::string_view KeyOf(std::string_view line) {
  size_t eq = line.find('=');
  // A line without '=' gives the same empty key as a line starting with '='. Callers therefore
  // test for '=' themselves, or an empty key would match plain lines.
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

// Expects a line that contains '='. For "K=a,b,c" and item 1, the value "a,b,c" loses "a," and is
// then cut at the next comma, giving "b"; item 5 stops at "c". A negative item gives the first.
std::string_view ItemOf(std::string_view line, int item) {
  std::string_view value = line.substr(line.find('=') + 1);
  for (int i = 0; i < item; ++i) {
    size_t comma = value.find(',');
    if (comma == std::string_view::npos) break;  // beyond the last: the last
    value.remove_prefix(comma + 1);
  }
  return value.substr(0, value.find(','));
}

// The key's line within the section, or an empty view with found false.
bool FindKeyLineView(const char* text, const char* header, const char* key, std::string_view& line,
                     const char** lineStart = nullptr) {
  if (key == nullptr) return false;
  for (const char* p = SectionBody(text, header); p != nullptr && *p != '\0';) {
    TextLine l = LineAt(p);
    if (IsEndLine(l.body)) return false;
    // The comparison is exact, so case and any spaces before the '=' count as part of the key.
    if (l.body.find('=') != std::string_view::npos && KeyOf(l.body) == key) {
      line = l.body;
      if (lineStart) *lineStart = p;
      return true;
    }
    p = l.next;
  }
  return false;
}

int64_t Atoi64(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  // strtoll stops at the ends of the 64-bit range, so an oversized number stays huge and still
  // fails the narrower range tests below.
  long long v = strtoll(text, nullptr, 10);
  return static_cast<int64_t>(v);
}

bool IsDbcsLeadByte(unsigned char c, unsigned codePage) {
  switch (codePage) {
    case 932:
      // The gap from 0xA0 to 0xDF is left out because the half-width katakana of code page 932 lie
      // there as single bytes.
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

// Empties both outputs, then splits the line at its first '=': the key
// without the characters in `dropFromKey`, and the text after the '='.
bool SplitAtEquals(char* key, size_t keyCapacity, char* value, size_t valueCapacity, const char* line,
                   const char* dropFromKey, std::string& k, std::string_view& rest) {
  PutBounded(key, keyCapacity, "", 0);
  PutBounded(value, valueCapacity, "", 0);
  if (line == nullptr) return false;
  std::string_view l(line);
  size_t eq = l.find('=');
  if (eq == std::string_view::npos) return false;
  for (char c : l.substr(0, eq)) {
    if (strchr(dropFromKey, c) == nullptr) k += c;
  }
  rest = l.substr(eq + 1);
  return true;
}

}  // namespace

bool FormatTextV(std::string& out, const char* format, va_list args) {
  out.clear();
  if (format == nullptr) return false;
  va_list copy;
  // The first vsnprintf uses up the list it is given, so measuring works on a copy and args stays
  // whole for the real pass.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return false;
  // Makes room for the terminator that vsnprintf writes; the last resize takes it off again. No
  // argument may point into out, which has already been cleared.
  out.resize(static_cast<size_t>(n) + 1);
  vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return true;
}

// For " My Key= a b" followed by CR LF, the key becomes "MyKey" and the value " a b".
void SplitKeyValue(char* key, size_t keyCapacity, char* value, size_t valueCapacity, const char* line) {
  std::string k;
  std::string_view v;
  if (!SplitAtEquals(key, keyCapacity, value, valueCapacity, line, " \r\n", k, v)) return;
  while (!v.empty() && (v.front() == '\r' || v.front() == '\n')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  PutBounded(key, keyCapacity, k);
  PutBounded(value, valueCapacity, v);
}

int ReadBufferLine(const char** cursor, const char* end, char* line, size_t lineCapacity) {
  if (cursor == nullptr || *cursor == nullptr || end == nullptr || *cursor >= end) return 0;
  const char* p = *cursor;
  size_t available = static_cast<size_t>(end - p);
  // Testing i + 1 keeps p[i + 1] inside the data. A CR as the very last byte therefore does not
  // end a line, and a final line without CR LF is not delivered.
  for (size_t i = 0; i < kBufferLineBytes && i + 1 < available; ++i) {
    if (p[i] == '\r' && p[i + 1] == '\n') {
      // A small output buffer cuts the text, yet the cursor still moves past the whole line, so
      // the part cut off is not seen again.
      PutBounded(line, lineCapacity, p, i);
      *cursor = p + i + 2;
      return 1;
    }
  }
  return 0;
}

// The caller sets cursor and end first; with their null defaults the result is 0. On 0 the line
// still holds the text of the previous call.
int ReadBufferLine(BufferLineReader& reader) {
  return ReadBufferLine(&reader.cursor, reader.end, reader.line, sizeof reader.line);
}

int CopySubtext(const char* text, int start, int count, char* out, size_t capacity) {
  return CopySubtextT(text, start, count, out, capacity);
}

void SplitAtDash(char* before, size_t beforeCapacity, char* after, size_t afterCapacity, const char* text) {
  if (text == nullptr) return;
  std::string_view t(text);
  if (t.empty()) {
    PutBounded(before, beforeCapacity, t);
    PutBounded(after, afterCapacity, t);
    return;
  }
  size_t dash = t.find('-');
  if (dash == std::string_view::npos) return;
  // Only the first dash splits: "10-20-30" gives "10" and "20-30".
  PutBounded(before, beforeCapacity, t.substr(0, dash));
  PutBounded(after, afterCapacity, t.substr(dash + 1));
}

int StripControlChars(char* text) {
  FilterInPlace(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  return 1;
}

// A backslash already in the text is not escaped, so the output is meant for display and cannot be
// turned back with certainty.
std::string EscapedControls(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
    shown += escape;
  }
  return shown;
}

int CpuLoadPercent() {
  // The previous sample is shared by all callers, so the load covers the time since the last call
  // from whichever thread made it.
  static platform::Mutex mutex;
  static bool havePrevious GUARDED_BY(mutex) = false;
  static unsigned long long previousIdle GUARDED_BY(mutex) = 0, previousTotal GUARDED_BY(mutex) = 0;

  std::ifstream stat("/proc/stat");
  std::string label;
  // The first eight counters are enough for the total; Linux already includes guest time, which
  // comes after them, in user time.
  unsigned long long fields[8] = {};
  if (!(stat >> label) || label != "cpu") return 0;
  for (auto& f : fields) {
    // Failures return before the stored sample is touched, so the next successful call still
    // measures from the last good one.
    if (!(stat >> f)) return 0;
  }
  unsigned long long idle = fields[3] + fields[4];  // idle and waiting for I/O
  unsigned long long total = 0;
  for (auto f : fields) total += f;

  platform::MutexLock lock(mutex);
  int load = 0;
  // The total may not have grown when two calls fall within one clock tick, or when another thread
  // stored a later sample first; the division then has to be skipped.
  if (havePrevious && total > previousTotal) {
    double idleShare = static_cast<double>(idle - previousIdle) / static_cast<double>(total - previousTotal);
    // With idle going from 800 to 850 and the total from 1000 to 1200, the idle share is 50 / 200
    // = 0.25 and the load 75. The added 0.5 rounds to the nearest whole number.
    load = static_cast<int>(100.0 - idleShare * 100.0 + 0.5);
    if (load < 0) load = 0;
    if (load > 100) load = 100;
  }
  havePrevious = true;
  previousIdle = idle;
  previousTotal = total;
  return load;
}

void CopyTextBounded(char* out, const char* text, size_t capacity) {
  platform::CopyToField(out, capacity, text ? text : "", platform::kCutToFit);
}

int FindText(const char* text, const char* sought, int start) { return FindTextT(text, sought, start); }
int FindTextW(const char16_t* text, const char16_t* sought, int start) { return FindTextT(text, sought, start); }

int FindTextInBytes(const char* bytes, const char* sought, int start, int count) {
  if (bytes == nullptr || sought == nullptr || sought[0] == '\0' || count <= 0 || start < 0 || start >= count)
    return -1;
  // The explicit length lets the search run across NUL bytes, and a match has to lie wholly within
  // the first count bytes.
  std::string_view b(bytes, static_cast<size_t>(count));
  size_t at = b.find(sought, static_cast<size_t>(start));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int FindChar(const char* text, char c, int start) { return FindCharT(text, c, start); }
int FindCharW(const char16_t* text, char16_t c, int start) { return FindCharT(text, c, start); }

int CopySubtextW(const char16_t* text, int start, int count, char16_t* out, size_t capacity) {
  return CopySubtextT(text, start, count, out, capacity);
}

int ExpandTabEscape(char* text) {
  if (text == nullptr) return 1;
  char* at = strstr(text, "\\t");
  if (at != nullptr) {
    *at = '\t';
    // The tail moves left by one because one TAB replaces two characters. The ranges overlap,
    // hence memmove, and the extra 1 carries the terminator along.
    memmove(at + 1, at + 2, strlen(at + 2) + 1);
  }
  return 1;
}

int IsHexDigits(const char* text, int start, int count) {
  return AllOf(text, start, count, [text](int i) { return IsHex(text[i]); });
}

int IsDecimalDigits(const char* text, int start, int count) {
  return AllOf(text, start, count, [text](int i) { return IsDigit(text[i]); });
}

int IsDecimalNumber(const char* text, int start, int count, int sign) {
  return AllOf(text, start, count,
               [=](int i) { return IsDigit(text[i]) || (sign && i == start && text[i] == '-'); });
}

int IsDigitsWithPoint(const char* text, int start, int count) { return DigitsWithPoint(text, start, count, 0); }
int IsDecimalWithPoint(const char* text, int start, int count, int sign) {
  return DigitsWithPoint(text, start, count, sign);
}

int PutText(char* out, size_t capacity, int pos, const char* text) {
  if (text == nullptr) return pos;
  size_t len = strlen(text);
  for (size_t i = 0; i < len && pos >= 0 && static_cast<size_t>(pos) + i < capacity; ++i) out[pos + i] = text[i];
  // The full length is added even when the text was cut. With capacity 4, pos 2 and "abc", two
  // characters are stored and 5 is returned, so later calls given that position write nothing and
  // the caller can see the overrun.
  return pos + static_cast<int>(len);
}

int HexDump(const uint8_t* bytes, int count, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 1;
  static const char kDigits[] = "0123456789abcdef";
  size_t w = 0;
  // Two digits and the terminator must fit, so only whole bytes are written: capacity 5 and
  // capacity 6 both hold two bytes.
  for (int i = 0; bytes != nullptr && i < count && w + 2 < capacity; ++i) {
    out[w++] = kDigits[bytes[i] >> 4];
    out[w++] = kDigits[bytes[i] & 15];
  }
  out[w] = '\0';
  return 1;
}

int HexDumpTrimmed(const uint8_t* bytes, int count, char* out, size_t capacity) {
  HexDump(bytes, count, out, capacity);
  if (out == nullptr || capacity == 0) return 1;
  size_t n = strlen(out);
  while (n > 0 && out[n - 1] == '0') out[--n] = '\0';
  // Trimming goes by digit, not by byte. The bytes 12 00 give "1200", then "12", then "120"; a
  // single 00 byte is trimmed to nothing and ends as "0".
  if (n < 4 && n + 1 < capacity) {
    out[n] = '0';
    out[n + 1] = '\0';
  }
  return 1;
}

int ListSectionKeys(const char* text, const char* header, char* out, size_t capacity) {
  std::string keys;
  int count = 0;
  const char* p = SectionBody(text, header);
  // Separates a missing header, which leaves the output untouched, from a section without keys,
  // which empties it.
  if (text == nullptr || header == nullptr || strstr(text, header) == nullptr) return 0;
  for (; p != nullptr && *p != '\0';) {
    TextLine l = LineAt(p);
    p = l.next;
    // Comment lines are skipped before the bracket test, so brackets inside a comment do not end
    // the list.
    if (!l.body.empty() && l.body.front() == ';') continue;
    bool bracketed = l.body.find('[') != std::string_view::npos && l.body.find(']') != std::string_view::npos;
    // A blank line ends the list too, as does any line holding both brackets, even if it has an
    // '='.
    if (bracketed || l.body.find('=') == std::string_view::npos) break;
    keys.append(KeyOf(l.body)).append("|");
    ++count;
  }
  // The count covers every key found, even when the joined list is cut to fit.
  PutBounded(out, capacity, keys);
  return count;
}

const char* FindKeyLine(const char* text, const char* header, const char* key) {
  std::string_view line;
  const char* start = nullptr;
  return FindKeyLineView(text, header, key, line, &start) ? start : nullptr;
}

int CountKeyItems(const char* text, const char* header, const char* key) {
  std::string_view line;
  if (!FindKeyLineView(text, header, key, line)) return 0;
  std::string_view value = line.substr(line.find('=') + 1);
  // An empty value still counts as one item, while "a,b," gives 1 + 2 - 1 = 2.
  int items = 1;
  for (char c : value) items += c == ',';
  if (!value.empty() && value.back() == ',') --items;
  return items;
}

int GetKeyItem(const char* text, const char* header, const char* key, int item, char* out, size_t capacity) {
  std::string_view line;
  // When the key is missing the output keeps its old content, so callers have to check the result
  // first.
  if (!FindKeyLineView(text, header, key, line)) return 0;
  PutBounded(out, capacity, ItemOf(line, item));
  return 1;
}

int GetKeyItemInt(const char* text, const char* header, const char* key, int item, int* out) {
  char buffer[32];
  if (!GetKeyItem(text, header, key, item, buffer, sizeof buffer)) return 0;
  // The result 1 only says that the key was found; an item that does not start with a number is
  // stored as 0.
  if (out) *out = atoi(buffer);
  return 1;
}

int GetKeyItemEx(const char* text, const char* header, const char* key, int item, char* out, size_t capacity,
                 int escape) {
  int found = GetKeyItem(text, header, key, item, out, capacity);
  // Works on the copy, which it can only shorten, so the capacity still holds.
  if (found && escape == 1) ExpandTabEscape(out);
  return found;
}

int GetLineItem(const char* text, const char* key, int item, char* out, size_t capacity) {
  if (text == nullptr || key == nullptr) return 0;
  std::string_view line = LineAt(text).body;
  // The key must begin right at text, so a pointer from FindKeyLine can be passed in to read
  // further items without searching the section again.
  if (IsEndLine(line) || line.find('=') == std::string_view::npos || KeyOf(line) != key) return 0;
  PutBounded(out, capacity, ItemOf(line, item));
  return 1;
}

int GetLineItemEx(const char* text, const char* key, int item, char* out, size_t capacity, int escape) {
  int found = GetLineItem(text, key, item, out, capacity);
  if (found && escape == 1) ExpandTabEscape(out);
  return found;
}

int RemoveChar(char* text, char c) {
  FilterInPlace(text, [c](unsigned char b) { return b == static_cast<unsigned char>(c); });
  return 1;
}

int RemoveSpaces(char* text) { return static_cast<int>(FilterInPlace(text, [](unsigned char b) { return b == ' '; })); }

uint32_t ParseDottedNumber(const char* text, char* out, size_t capacity, int base) {
  std::string digits;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p != '.') digits += *p;
  }
  PutBounded(out, capacity, digits);
  // Converts the full digit string, not the output that may have been cut: "1.2.3" in base 10
  // gives 123 whatever the capacity.
  return static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, base));
}

void SplitKeyValueRaw(char* key, size_t keyCapacity, char* value, size_t valueCapacity, const char* line) {
  std::string k;
  std::string_view v;
  if (!SplitAtEquals(key, keyCapacity, value, valueCapacity, line, " ", k, v)) return;
  // The last character goes whatever it is, so the line is expected to end with one extra
  // character: "K=abc" plus LF gives "abc", but a bare "K=abc" gives "ab".
  if (!v.empty()) v.remove_suffix(1);
  PutBounded(key, keyCapacity, k);
  PutBounded(value, valueCapacity, v);
}

void StripBrackets(char* text) {
  if (text == nullptr || text[0] == '\0') return;
  size_t len = strlen(text);
  // For "[Alarm]", seven bytes move down: six characters and the terminator. That leaves "Alarm]",
  // which is then cut at the bracket.
  memmove(text, text + 1, len);  // moves the terminator too
  char* close = strchr(text, ']');
  if (close != nullptr) *close = '\0';
}

int ReadBufferLineAny(const char** cursor, const char* end, char* line, size_t lineCapacity) {
  if (cursor == nullptr || *cursor == nullptr || end == nullptr || *cursor >= end) return 0;
  const char* p = *cursor;
  size_t available = static_cast<size_t>(end - p);
  for (size_t i = 0; i < 512 && i < available; ++i) {
    if (p[i] == '\r' || p[i] == '\n') {
      PutBounded(line, lineCapacity, p, i);
      size_t next = i + 1;
      // Takes the second half of a CR LF pair, but also a second LF, so a blank line between two
      // LF-ended lines is passed over.
      if (next < available && (p[next] == '\r' || p[next] == '\n')) ++next;
      *cursor = p + next;
      return 1;
    }
  }
  return 0;
}

int ReadFileLine(int fd, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  size_t stored = 0;
  bool readAny = false;
  // A CR is held back until the next byte shows whether it belongs to a CR LF.
  bool pendingCr = false;
  char c;
  while (stored + 1 < capacity) {
    // Reading single bytes leaves the descriptor right after the line end, so nothing read ahead
    // is lost to the next call.
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // The end of the file and a read error both finish the line here, and what was read so far is
    // still delivered.
    if (n <= 0) break;
    readAny = true;
    if (c == '\n') {
      pendingCr = false;
      break;
    }
    if (pendingCr) {
      buffer[stored++] = '\r';
      pendingCr = false;
      if (stored + 1 >= capacity) break;
    }
    if (c == '\r') {
      pendingCr = true;
      continue;
    }
    buffer[stored++] = c;
  }
  // A CR that was the file's last byte had no LF after it, so it is kept as text.
  if (pendingCr && stored + 1 < capacity) buffer[stored++] = '\r';
  buffer[stored] = '\0';
  // An empty line gives 1 with an empty buffer, which sets it apart from the end of the file.
  return readAny ? 1 : 0;
}

int ReplaceCharPair(char* text, const char* pattern, const char* replacement) {
  if (text == nullptr || pattern == nullptr || replacement == nullptr || pattern[0] == '\0' || pattern[1] == '\0' ||
      replacement[0] == '\0' || replacement[1] == '\0')
    return 1;
  unsigned codePage = GetTextCodePage();
  for (size_t i = 0; text[i] != '\0';) {
    // Reading text[i + 1] is fine at the last character: it is the terminator, which cannot equal
    // the non-zero pattern[1].
    if (text[i] == pattern[0] && text[i + 1] == pattern[1]) {
      text[i] = replacement[0];
      text[i + 1] = replacement[1];
      // Steps past the replacement so that it is not matched again: with "ab" to "xa", the text
      // "abb" becomes "xab" and stays so.
      i += 2;
    } else if (IsDbcsLeadByte(static_cast<unsigned char>(text[i]), codePage) && text[i + 1] != '\0') {
      // A trail byte can equal an ASCII character, such as the backslash in code page 932.
      // Stepping over both bytes keeps it from being taken for the start of a pattern.
      i += 2;
    } else {
      ++i;
    }
  }
  return 1;
}

int ReplaceCharPairW(char16_t* text, const char16_t* pattern, const char16_t* replacement) {
  if (text == nullptr || pattern == nullptr || replacement == nullptr || pattern[0] == 0 || pattern[1] == 0 ||
      replacement[0] == 0 || replacement[1] == 0)
    return 1;
  for (size_t i = 0; text[i] != 0;) {
    if (text[i] == pattern[0] && text[i + 1] == pattern[1]) {
      text[i] = replacement[0];
      text[i + 1] = replacement[1];
      i += 2;
    } else {
      ++i;
    }
  }
  return 1;
}

// These four test only the range: null or text without a leading number reads as 0 and passes.
int IsInt32Text(const char* text) {
  int64_t v = Atoi64(text);
  return v >= INT32_MIN && v <= INT32_MAX ? 1 : 0;
}
int IsUInt32Text(const char* text) {
  int64_t v = Atoi64(text);
  return v >= 0 && v <= static_cast<int64_t>(UINT32_MAX) ? 1 : 0;
}
int IsInt16Text(const char* text) {
  int64_t v = Atoi64(text);
  return v >= INT16_MIN && v <= INT16_MAX ? 1 : 0;
}
int IsUInt16Text(const char* text) {
  int64_t v = Atoi64(text);
  return v >= 0 && v <= UINT16_MAX ? 1 : 0;
}

// Picks the form from the text: a point after the first character means a float, a leading '-' a
// negative integer, a final 'H' hexadecimal, anything else plain decimal digits. Malformed text
// returns before out is written.
int EncodeConstOperand(const char* text, uint8_t* out, int* outLength, int width) {
  if (text == nullptr || out == nullptr) return 2;
  std::string_view t(text);
  uint32_t value = 0;
  size_t point = t.find('.');
  auto allDigits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
      if (!IsDigit(c)) return false;
    }
    return true;
  };
  // A point in first place does not count as a float: ".5" falls through to the plain digits test
  // and gives 2, while "-.5" is accepted.
  if (point != std::string_view::npos && point >= 1) {
    std::string_view body = t.front() == '-' ? t.substr(1) : t;
    if (body.empty()) return 2;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '.') {
        if (i + 1 >= body.size() || !IsDigit(body[i + 1])) return 2;
      } else if (!IsDigit(body[i])) {
        return 2;
      }
    }
    float f = static_cast<float>(atof(text));
    // Copies the float's bit pattern rather than its rounded value: 1.5 becomes 0x3FC00000.
    memcpy(&value, &f, sizeof value);
  } else if (!t.empty() && t.front() == '-') {
    if (!allDigits(t.substr(1))) return 2;
    // The cast keeps the low 32 bits in two's complement, so "-1" becomes 0xFFFFFFFF.
    value = static_cast<uint32_t>(strtoll(text, nullptr, 10));
  } else if (!t.empty() && t.back() == 'H') {
    std::string_view digits = t.substr(0, t.size() - 1);
    if (digits.empty()) return 2;
    for (char c : digits) {
      // Only capital digits pass, and the text is not upper-cased here: "1FH" gives 31, "1fH" is
      // malformed.
      if (!IsDigit(c) && !(c >= 'A' && c <= 'F')) return 2;
    }
    value = static_cast<uint32_t>(strtoull(std::string(digits).c_str(), nullptr, 16));
  } else {
    if (!allDigits(t)) return 2;
    value = static_cast<uint32_t>(strtoull(text, nullptr, 10));
  }
  if (width == 2) {
    out[0] = 0xF0;
    // Lowest byte first: 1.5 is written as F0 00 00 C0 3F.
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(value >> (8 * i));
    if (outLength) *outLength = 5;
  } else {
    out[0] = 0xE0;
    // Only the low 16 bits go out in this form: 70000 is 0x11170 and is written as E0 70 11.
    out[1] = static_cast<uint8_t>(value);
    out[2] = static_cast<uint8_t>(value >> 8);
    if (outLength) *outLength = 3;
  }
  return 1;
}

int EncodeAddressOperand(char* text, uint8_t* out, int* outLength, int wordFlag) {
  if (text == nullptr || out == nullptr) return 0;
  // The caller's text is changed even when it then turns out not to be an address.
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
  // Each prefix is tested at the start of what the previous ones left.
  static const struct {
    const char* prefix;
    int kind;
  } kPrefixes[] = {{"$M", 4}, {"$", 0}, {"*$", 5}, {"RCPNO", 2}, {"RCPG", 6}, {"RCP", 3}, {"CTRL", 1}};
  const char* p = text;
  int kind = -1;
  for (const auto& k : kPrefixes) {
    size_t n = strlen(k.prefix);
    if (strncmp(p, k.prefix, n) == 0) {
      kind = k.kind;
      p += n;
    }
  }
  if (kind < 0) return 0;

  uint32_t index = 0, bit = 0;
  // These two kinds stand alone without a number, so index and bit stay 0 in the output.
  if (kind == 2 || kind == 6) {
    if (*p != '\0') return 2;
  } else {
    if (!IsDigit(*p)) return 2;
    for (; IsDigit(*p); ++p) index = index * 10 + static_cast<uint32_t>(*p - '0');
    if (wordFlag) {
      if (*p != '\0') return 2;
    } else {
      // Without the word flag a bit number is required: "$M100" alone is malformed, "$M100.3" is
      // accepted.
      if (*p != '.' || !IsDigit(p[1])) return 2;
      for (++p; IsDigit(*p); ++p) bit = bit * 10 + static_cast<uint32_t>(*p - '0');
      if (*p != '\0') return 2;
    }
  }
  out[1] = static_cast<uint8_t>(index);
  out[2] = static_cast<uint8_t>(index >> 8);
  if (wordFlag) {
    // "$M100" as a word gives kind 4, so the bytes are 84 64 00.
    out[0] = static_cast<uint8_t>(kind | 0x80);
    if (outLength) *outLength = 3;
  } else {
    // "$M100.3" as a bit gives C4 64 00 03, with the bit number in a fourth byte.
    out[0] = static_cast<uint8_t>(kind | 0xC0);
    out[3] = static_cast<uint8_t>(bit);
    if (outLength) *outLength = 4;
  }
  return 1;
}

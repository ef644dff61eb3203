// Plain functions over NUL-terminated 8-bit text (the names ending in W work
// on 16-bit text). Positions count from 0; a search that finds nothing gives
// -1. Every function that writes into a caller's buffer takes its capacity
// (bytes, or characters for 16-bit text, terminator included) and cuts its
// output to fit; the in-place filters work on texts of any length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// --- In use by the loader, the alarm parser, start-up and the drawing thread.

// Key: the text before the first '=' without any space, CR or LF (TAB
// stays). Value: the text after it without the CR and LF right after the
// '=' and at the end; spaces stay. A line without '=' empties both.
void SplitKeyValue(char* key, size_t keyCapacity, char* value, size_t valueCapacity, const char* line);

// The loader's line reader never reads past the end of the caller's data. A
// line is taken when a CR LF pair starts within the first 780 positions
// after the cursor: its text goes to the output (780 bytes hold any line),
// the cursor moves past the CR LF and the result is 1; else 0, cursor kept.
constexpr size_t kBufferLineBytes = 780;
int ReadBufferLine(const char** cursor, const char* end, char* line, size_t lineCapacity);
// The same with the cursor, the end and the line in one record.
struct BufferLineReader {
  const char* cursor = nullptr;
  const char* end = nullptr;
  char line[kBufferLineBytes] = {};
};
int ReadBufferLine(BufferLineReader& reader);

// Copies count characters from start (to the text's end), terminated; 1.
int CopySubtext(const char* text, int start, int count, char* out, size_t capacity);
// At the first '-': the text before it to `before`, after it to `after`. An
// empty text empties both; a text without '-' leaves both unchanged.
void SplitAtDash(char* before, size_t beforeCapacity, char* after, size_t afterCapacity, const char* text);
// Removes bytes 0x01-0x1F and 0x7F in place (0x80-0xFF stay); 1.
int StripControlChars(char* text);
// The text for one line on standard error: each of those bytes written as
// its escape (\x1b), which a terminal shows rather than obeys.
std::string EscapedControls(std::string_view text);
// Processor load in percent since the previous call (from /proc/stat); 0 on
// the first call and on any failure.
int CpuLoadPercent();

// --- The rest of the component.

// Copies at most capacity - 1 characters and terminates.
void CopyTextBounded(char* out, const char* text, size_t capacity);
int FindText(const char* text, const char* sought, int start);
int FindTextW(const char16_t* text, const char16_t* sought, int start);
// Searches the first count bytes (no terminator needed).
int FindTextInBytes(const char* bytes, const char* sought, int start, int count);
int FindChar(const char* text, char c, int start);
int FindCharW(const char16_t* text, char16_t c, int start);
int CopySubtextW(const char16_t* text, int start, int count, char16_t* out, size_t capacity);
// The first backslash-t pair becomes one TAB; 1.
int ExpandTabEscape(char* text);
// 1 when the text is not empty and the count characters from start (all
// within the text) are of the kind; 0 otherwise.
int IsHexDigits(const char* text, int start, int count);
int IsDecimalDigits(const char* text, int start, int count);
// With the sign flag a '-' at start is skipped (the range still ends at start + count).
int IsDecimalNumber(const char* text, int start, int count, int sign);
// A '.' followed by a digit is allowed, any number of times.
int IsDigitsWithPoint(const char* text, int start, int count);
int IsDecimalWithPoint(const char* text, int start, int count, int sign);
// Copies the text into the output at pos without a terminator (what fits
// below the capacity); returns pos plus the text's length.
int PutText(char* out, size_t capacity, int pos, const char* text);
// "%02x" per byte, terminated; 1.
int HexDump(const uint8_t* bytes, int count, char* out, size_t capacity);
// HexDump, then trailing '0's removed, then "0" appended when fewer than
// four characters remain; 1.
int HexDumpTrimmed(const uint8_t* bytes, int count, char* out, size_t capacity);

// Section readers: the header is the text searched for (e.g. "[Alarm]"), the
// lines after it end with CR LF, and the section ends at an end line such as
// [END] or at the end of the text.
// Appends "key|" for each key line; returns the number of keys.
int ListSectionKeys(const char* text, const char* header, char* out, size_t capacity);
// The start of the key's line in the section, or null.
const char* FindKeyLine(const char* text, const char* header, const char* key);
// 1 + commas in the key's value, less 1 when it ends with a comma; 0 when missing.
int CountKeyItems(const char* text, const char* header, const char* key);
// Item `item` (from 0) of the comma-separated value; beyond the last gives
// the last. 1 when the key is found.
int GetKeyItem(const char* text, const char* header, const char* key, int item, char* out, size_t capacity);
int GetKeyItemInt(const char* text, const char* header, const char* key, int item, int* out);
int GetKeyItemEx(const char* text, const char* header, const char* key, int item, char* out, size_t capacity,
                 int escape);
// GetKeyItem on the text's first line: 0 when its key differs or it is an end line.
int GetLineItem(const char* text, const char* key, int item, char* out, size_t capacity);
int GetLineItemEx(const char* text, const char* key, int item, char* out, size_t capacity, int escape);

// In-place: removes every occurrence; 1.
int RemoveChar(char* text, char c);
// In-place: removes every space; returns the former length.
int RemoveSpaces(char* text);
// The text without its '.' characters (into out), converted with strtoul.
uint32_t ParseDottedNumber(const char* text, char* out, size_t capacity, int base);
// Key: before the first '=', spaces left out; value: after it less its last character.
void SplitKeyValueRaw(char* key, size_t keyCapacity, char* value, size_t valueCapacity, const char* line);
// Drops the first character and ends the text before the first ']'.
void StripBrackets(char* text);
// A line ended by CR or LF within the first 512 characters; the cursor moves
// past it and one more CR or LF. 0 when none is found.
int ReadBufferLineAny(const char** cursor, const char* end, char* line, size_t lineCapacity);
// Reads a line byte by byte from a file descriptor: CR LF or a lone LF ends it
// (not stored), a CR followed by another byte is kept with it. At most
// capacity - 1 bytes, terminated. 0 at the end of the file when nothing was
// read, else 1.
int ReadFileLine(int fd, char* buffer, size_t capacity);
// Replaces every two-character pattern left to right; the 8-bit form steps
// over double-byte characters of the text code page whole. 1.
int ReplaceCharPair(char* text, const char* pattern, const char* replacement);
int ReplaceCharPairW(char16_t* text, const char16_t* pattern, const char16_t* replacement);
// Whether the text's decimal value (read as a 64-bit atoi) lies in range.
int IsInt32Text(const char* text);
int IsUInt32Text(const char* text);
int IsInt16Text(const char* text);
int IsUInt16Text(const char* text);

// Operand encoders. Output buffers hold 5 bytes. 1 done, 2 malformed.
int EncodeConstOperand(const char* text, uint8_t* out, int* outLength, int width);
// Upper-cases the text in place. 0 not an address, 1 done, 2 malformed.
int EncodeAddressOperand(char* text, uint8_t* out, int* outLength, int wordFlag);

// printf-style formatting of any length into a string; false on a format error.
bool FormatTextV(std::string& out, const char* format, va_list args);

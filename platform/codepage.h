// Conversion between the program's 8-bit texts (in the ANSI code page) and
// the wide (UTF-16) texts of the user interface.
//
// The code page follows the locale as Windows' follows the system: zh_TW
// gives 950, zh_CN 936, tr 1254, anything else 1252. VISTELL_CODEPAGE (a
// number such as 950) overrides it. Bytes that are not valid in the code page,
// and characters it cannot represent, become '?' rather than failing the whole
// conversion, as the Windows calls without error flags do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

constexpr unsigned CP_THREAD_ACP = 3;

// Text for the panel: bytes in the text code page, as a password, an
// address or a name is sent to the panel or kept for it. A file's path is
// never one: paths are the system's own bytes and never go through the code
// page. Neither kind turns into the other by itself: a PanelText is made on
// purpose from bytes known to be in the code page, and its bytes are taken
// by name (.bytes) where they go into a packet or a fixed field.
struct PanelText {
  std::string bytes;

  PanelText() = default;
  explicit PanelText(std::string codePageBytes) : bytes(std::move(codePageBytes)) {}
  friend bool operator==(const PanelText&, const PanelText&) = default;
};

// The code page of every conversion (a Windows code-page number, e.g. 950).
unsigned GetTextCodePage();
// Overrides the code page for this process (0 returns to the locale's); for tests.
void SetTextCodePageOverride(unsigned codePage);

// Converts the zero-terminated source including its terminator into at most
// dstLen wide characters. Returns dst, or null when a pointer is null, dstLen
// is not positive, or the text does not fit (dst then holds an empty string).
// CP_THREAD_ACP (or 0) means GetTextCodePage().
char16_t* AnsiToWide(char16_t* dst, const char* src, int dstLen, unsigned codePage);
// The same in the other direction; dstLen is in bytes.
char* WideToAnsi(char* dst, const char16_t* src, int dstLen, unsigned codePage);

// Convenience forms for our own code.
std::u16string AnsiToWide(const PanelText& text, unsigned codePage = CP_THREAD_ACP);
PanelText WideToAnsi(const std::u16string& text, unsigned codePage = CP_THREAD_ACP);
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);
// Exact forms, for texts that must arrive as they were typed (a password,
// an address, a program's arguments): no value when a character has no form
// in the target or the bytes are no text of the source, never a stand-in '?'.
std::optional<PanelText> WideToAnsiExact(std::u16string_view text, unsigned codePage = CP_THREAD_ACP);
// The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG, as the C library
// reads them), in iconv's name: the encoding of the program's arguments.
std::string LocaleEncoding();
std::optional<std::u16string> LocaleToWide(std::string_view text);
std::optional<std::string> WideToLocale(std::u16string_view text);

// Length of a zero-terminated wide text.
size_t WideLength(const char16_t* text);

#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdint.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<unsigned> g_override{0};

unsigned CodePageFromLocaleName(const char* name) {
  if (!name) return 1252;
  std::string n(name);
  if (n.rfind("zh_TW", 0) == 0 || n.rfind("zh_HK", 0) == 0) return 950;
  if (n.rfind("zh_CN", 0) == 0 || n.rfind("zh_SG", 0) == 0) return 936;
  if (n.rfind("tr", 0) == 0) return 1254;
  return 1252;
}

unsigned LocaleCodePage() {
  const char* envOverride = getenv("VISTELL_CODEPAGE");
  if (envOverride && *envOverride) {
    unsigned cp = static_cast<unsigned>(strtoul(envOverride, nullptr, 10));
    if (cp != 0) return cp;
  }
  // The locale the user runs under, as the environment names it.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(var);
    if (v && *v) return CodePageFromLocaleName(v);
  }
  return 1252;
}

unsigned Resolve(unsigned codePage) {
  if (codePage == 0 || codePage == CP_THREAD_ACP) return GetTextCodePage();
  return codePage;
}

std::string IconvName(unsigned codePage) {
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// Converts with iconv, replacing undecodable input by '?' one byte or one
// code unit at a time. Returns false when iconv does not know the code page.
bool Convert(const std::string& from, const std::string& to, const char* in, size_t inLen,
             size_t unit, const std::string& replacement, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char buffer[1024];
  char* src = const_cast<char*>(in);
  size_t left = inLen;
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a cut multi-byte sequence at the end): skip one unit.
      size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
      out += replacement;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buffer;
  size_t room = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<size_t>(dst - buffer));
  iconv_close(cd);
  return true;
}

const std::string kWideQuestion("\x3f\x00", 2);

// Converts the whole input with iconv, or gives no value at the first byte
// sequence that is not text of the source or has no form in the target.
std::optional<std::string> ConvertExact(const std::string& from, const std::string& to, std::string_view in) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[1024];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  bool whole = true;
  for (;;) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    // The last round (null input) writes what a stateful encoding still owes.
    const size_t r = left > 0 ? iconv(cd, &src, &left, &dst, &room) : iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno == E2BIG) continue;
    // Any other error, and a conversion iconv calls irreversible (a stand-in
    // character), is no exact form.
    if (r != 0) whole = false;
    if (!whole || left == 0) break;
  }
  iconv_close(cd);
  if (!whole) return std::nullopt;
  return out;
}

std::string WideBytesLE(std::u16string_view text) {
  std::string raw;
  raw.reserve(text.size() * 2);
  for (char16_t c : text) {
    raw.push_back(static_cast<char>(c & 0xFF));
    raw.push_back(static_cast<char>(c >> 8));
  }
  return raw;
}

std::u16string WideFromBytesLE(const std::string& raw) {
  std::u16string out(raw.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  }
  return out;
}

// The encoding a locale's name gives ("de_DE.UTF-8@euro": "UTF-8"), for a
// locale this system has not installed.
std::string EncodingOfName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot + 1, name.find('@', dot) - dot - 1));
}

}  // namespace

unsigned GetTextCodePage() {
  unsigned o = g_override.load(std::memory_order_relaxed);
  if (o != 0) return o;
  static const unsigned fromLocale = LocaleCodePage();
  return fromLocale;
}

void SetTextCodePageOverride(unsigned codePage) { g_override.store(codePage, std::memory_order_relaxed); }

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

namespace {

bool ToWide(const std::string& text, unsigned codePage, std::u16string& out) {
  std::string raw;
  if (!Convert(IconvName(Resolve(codePage)), "UTF-16LE", text.data(), text.size(), 1, kWideQuestion, raw)) {
    return false;
  }
  out = WideFromBytesLE(raw);
  return true;
}

bool ToAnsi(const std::u16string& text, unsigned codePage, std::string& out) {
  const std::string raw = WideBytesLE(text);
  return Convert("UTF-16LE", IconvName(Resolve(codePage)), raw.data(), raw.size(), 2, "?", out);
}

}  // namespace

namespace {

std::u16string ToWideOrEmpty(const std::string& text, unsigned codePage) {
  std::u16string out;
  if (!ToWide(text, codePage, out)) out.clear();
  return out;
}

std::string ToAnsiOrEmpty(const std::u16string& text, unsigned codePage) {
  std::string out;
  if (!ToAnsi(text, codePage, out)) out.clear();
  return out;
}

}  // namespace

std::u16string AnsiToWide(const PanelText& text, unsigned codePage) { return ToWideOrEmpty(text.bytes, codePage); }

PanelText WideToAnsi(const std::u16string& text, unsigned codePage) {
  return PanelText(ToAnsiOrEmpty(text, codePage));
}

std::u16string Utf8ToWide(const std::string& text) { return ToWideOrEmpty(text, 65001); }
std::string WideToUtf8(const std::u16string& text) { return ToAnsiOrEmpty(text, 65001); }

char16_t* AnsiToWide(char16_t* dst, const char* src, int dstLen, unsigned codePage) {
  if (!dst || !src || dstLen <= 0) return nullptr;
  dst[0] = 0;
  std::u16string wide;
  if (!ToWide(std::string(src), codePage, wide)) return nullptr;
  if (wide.size() + 1 > static_cast<size_t>(dstLen)) return nullptr;
  std::memcpy(dst, wide.data(), wide.size() * sizeof(char16_t));
  dst[wide.size()] = 0;
  return dst;
}

char* WideToAnsi(char* dst, const char16_t* src, int dstLen, unsigned codePage) {
  if (!dst || !src || dstLen <= 0) return nullptr;
  dst[0] = 0;
  std::string narrow;
  if (!ToAnsi(std::u16string(src, WideLength(src)), codePage, narrow)) return nullptr;
  if (narrow.size() + 1 > static_cast<size_t>(dstLen)) return nullptr;
  std::memcpy(dst, narrow.data(), narrow.size());
  dst[narrow.size()] = 0;
  return dst;
}

std::optional<PanelText> WideToAnsiExact(std::u16string_view text, unsigned codePage) {
  const std::string name = IconvName(Resolve(codePage));
  std::optional<std::string> ansi = ConvertExact("UTF-16LE", name, WideBytesLE(text));
  // A best-fit mapping iconv counts reversible still shows on the way back.
  if (!ansi) return std::nullopt;
  const std::optional<std::string> back = ConvertExact(name, "UTF-16LE", *ansi);
  if (!back || WideFromBytesLE(*back) != text) return std::nullopt;
  return PanelText(std::move(*ansi));
}

std::string LocaleEncoding() {
  std::string encoding;
  if (locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    encoding = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return encoding;
  }
  // A locale the system lacks: the C library falls back to "C", but its
  // name still says what the terminal and the caller write in.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(var);
    if (v && *v) {
      encoding = EncodingOfName(v);
      break;
    }
  }
  return encoding.empty() ? std::string("ANSI_X3.4-1968") : encoding;
}

std::optional<std::u16string> LocaleToWide(std::string_view text) {
  const std::optional<std::string> raw = ConvertExact(LocaleEncoding(), "UTF-16LE", text);
  if (!raw) return std::nullopt;
  return WideFromBytesLE(*raw);
}

std::optional<std::string> WideToLocale(std::u16string_view text) {
  return ConvertExact("UTF-16LE", LocaleEncoding(), WideBytesLE(text));
}

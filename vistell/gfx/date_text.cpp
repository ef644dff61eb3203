/*
 * Builds date and time text from separate fields or from a stamp packed into 32 bits, and measures
 * the room it needs. DateText and TimeText make the string and report whether the order or form is
 * known. GfxFormatDateTime unpacks the stamp first and then calls them with bytes 2 and 3 of the
 * mode word, which also selects the width templates. Nothing is kept between calls, yet the
 * caller's buffer becomes input when the time form is unknown.
 */
#include "vistell/gfx/date_text.h"

#include <cstring>

#include "vistell/gfx/number_format.h"
#include "vistell/gfx/system_font.h"

using gfx_number::FormatUnsigned;
using gfx_number::StoreText;

namespace {

// Assigns out only for a known order, so after false the caller's string is unchanged.
bool DateText(const GfxDateTime& dt, uint8_t order, std::string& out) {
  std::string y = FormatUnsigned(dt.year, 10, 4);
  std::string m = FormatUnsigned(dt.month, 10, 2);
  std::string d = FormatUnsigned(dt.day, 10, 2);
  switch (order) {
    case 0: out = m + "/" + d + "/" + y; return true;
    case 1: out = d + "/" + m + "/" + y; return true;
    case 2: out = d + "." + m + "." + y; return true;
    case 3: out = y + "." + m + "." + d; return true;
    case 4: out = y + "/" + m + "/" + d; return true;
    case 5: out = m + "." + d; return true;
    case 6: out = m + "/" + d; return true;
    default: return false;
  }
}

bool TimeText(const GfxDateTime& dt, uint8_t form, std::string& out) {
  std::string hm = FormatUnsigned(dt.hour, 10, 2) + ":" + FormatUnsigned(dt.minute, 10, 2);
  switch (form) {
    case 0: out = hm + ":" + FormatUnsigned(dt.second, 10, 2); return true;
    case 1: out = hm; return true;
    default: return false;
  }
}

}  // namespace

void GfxFormatDate(GfxDateTime dt, char* text, uint8_t order) {
  std::string out;
  if (text != nullptr && DateText(dt, order, out)) StoreText(text, kGfxDateTextSize, out);
}

void GfxFormatTime(GfxDateTime dt, char* text, uint8_t form) {
  std::string out;
  if (text != nullptr && TimeText(dt, form, out)) StoreText(text, kGfxDateTextSize, out);
}

// Month takes the whole top byte and the others six bits each, so values outside the calendar pass
// through unchecked. 0x031C9143 gives month 3, day 7, 09:05:03.
GfxDateTime* GfxUnpackDateTime(GfxDateTime* out, uint32_t packed, uint16_t year) {
  if (out == nullptr) return nullptr;
  out->second = static_cast<uint16_t>(packed & 0x3F);
  out->minute = static_cast<uint16_t>((packed >> 6) & 0x3F);
  out->hour = static_cast<uint16_t>((packed >> 12) & 0x3F);
  out->day = static_cast<uint16_t>((packed >> 18) & 0x3F);
  out->month = static_cast<uint16_t>(packed >> 24);
  out->year = year;
  return out;
}

void GfxFormatDateTime(uint32_t mode, uint32_t packed, uint16_t year, char* text,
                       size_t capacity) {
  bool showTime = (mode & 0xFF) != 0;
  bool showDate = ((mode >> 8) & 0xFF) != 0;
  if (text == nullptr || capacity == 0 || (!showTime && !showDate)) return;
  GfxDateTime dt{};
  GfxUnpackDateTime(&dt, packed, year);
  uint8_t form = static_cast<uint8_t>(mode >> 16);
  uint8_t order = static_cast<uint8_t>(mode >> 24);
  std::string date;
  // With the date alone, an unknown order leaves the buffer as it was.
  if (!showTime) {
    if (DateText(dt, order, date)) StoreText(text, capacity, date);
    return;
  }
  std::string out;
  // The old text is read here, so the buffer must hold readable text on entry. The zero capacity
  // refused above keeps capacity - 1 from wrapping.
  if (!TimeText(dt, form, out)) out.assign(text, strnlen(text, capacity - 1));
  if (showDate) {
    // An unknown date order leaves the work buffer empty: only the blank.
    DateText(dt, order, date);
    out += " ";
    out += date;
  }
  StoreText(text, capacity, out);
}

std::vector<std::string> GfxDateTimeWidthTemplates(uint32_t mode) {
  std::vector<std::string> templates;
  // Any form but 1 reserves room for seconds, including unknown forms.
  if (mode & 0xFF) templates.push_back(((mode >> 16) & 0xFF) == 1 ? "88:88 " : "88:88:88 ");
  if ((mode >> 8) & 0xFF) templates.push_back("8888-88-88 ");
  return templates;
}

int GfxGetDateTimeTextWidth(uint32_t mode, int font) {
  int width = 0;
  for (const std::string& t : GfxDateTimeWidthTemplates(mode)) width += GfxGetTextWidth(t.c_str(), 0, font);
  return width;
}

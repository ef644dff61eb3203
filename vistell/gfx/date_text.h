// Date and time texts of the date, time, alarm and history displays, and the
// packed time stamp the panel stores with alarm events and history records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistell/gfx/gfx_port.h"

// Room for the longest date or time text any field values can give
// ("65535/65535/65535" and the terminator).
inline constexpr size_t kGfxDateTextSize = 18;

// Display mode word: byte 0 time shown, byte 1 date shown, byte 2 time form,
// byte 3 date order.
inline constexpr uint32_t GfxDateTimeMode(bool time, bool date, uint8_t timeForm,
                                          uint8_t dateOrder) {
  return (time ? 1u : 0u) | (date ? 0x100u : 0u) | (static_cast<uint32_t>(timeForm) << 16) |
         (static_cast<uint32_t>(dateOrder) << 24);
}

// Writes the date (orders 0 to 6) into text, at least kGfxDateTextSize
// bytes; another order leaves text untouched.
void GfxFormatDate(GfxDateTime dt, char* text, uint8_t order);
// Writes the time (form 0 h:m:s, form 1 h:m) into text, at least
// kGfxDateTextSize bytes; another form leaves text untouched.
void GfxFormatTime(GfxDateTime dt, char* text, uint8_t form);
// Bits 0-5 second, 6-11 minute, 12-17 hour, 18-23 day, 24-31 month; the
// weekday is not filled.
GfxDateTime* GfxUnpackDateTime(GfxDateTime* out, uint32_t packed, uint16_t year);
// The text of a packed time stamp by the mode word. The date is appended to
// what the buffer holds when the time form is unknown (a panel quirk), so
// the buffer's capacity bounds the whole text.
void GfxFormatDateTime(uint32_t mode, uint32_t packed, uint16_t year, char* text,
                       size_t capacity);
// The templates whose widths make the widest text a mode word can produce.
std::vector<std::string> GfxDateTimeWidthTemplates(uint32_t mode);
// Those templates' width in the font; 0 when neither time nor date shows.
int GfxGetDateTimeTextWidth(uint32_t mode, int font);

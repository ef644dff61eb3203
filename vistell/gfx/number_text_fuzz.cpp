// Typed number texts (keypad input) through the value and decimal-text
// helpers: the first bytes choose the kind, digit counts and buffer room, the
// rest is the text. Every helper must stay inside its buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t kind = data[0] % 9;
  const uint8_t intDigits = data[1];
  const uint8_t fracDigits = data[2];
  const size_t room = 1 + data[3] % 64;
  std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  text = text.substr(0, strnlen(text.c_str(), text.size()));

  uint32_t value = 0;
  GfxTextToValue(kind, text.c_str(), &value);
  GfxParseUnsignedText(text.c_str(), 2);
  char shown[kGfxValueTextSize];
  GfxValueToText(value, shown, 2 + data[1] % 3, kind, data[2]);
  GfxConvertBcdValue(value, &value, data[1] % 8, kind, data[2]);

  // The buffer is exactly `room` bytes, so ASan sees any write past it.
  std::vector<char> buffer(room);
  auto load = [&] {
    std::memcpy(buffer.data(), text.c_str(), std::min(room - 1, text.size()));
    buffer[std::min(room - 1, text.size())] = '\0';
  };
  load();
  GfxFormatDecimalText(buffer.data(), room, intDigits, fracDigits, data[3] & 0x80);
  load();
  GfxInsertDecimalPoint(buffer.data(), room, fracDigits);
  load();
  GfxScaleDecimalText(buffer.data(), room, fracDigits);
  load();
  GfxInsertLeadingZeros(buffer.data(), room, intDigits);
  GfxDropLeadingDigits(buffer.data(), fracDigits);
  GfxToggleSign(buffer.data(), room);
  GfxAppendChar(buffer.data(), room, '7');
  GfxRemoveDecimalPoint(buffer.data());
  return 0;
}

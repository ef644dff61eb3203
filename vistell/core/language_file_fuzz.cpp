// Language files come from beside the program and may be edited by hand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vistell/core/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LanguageFile file;
  std::string error;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (file.Parse(bytes, &error)) {
    for (const auto& key : file.Keys()) {
      if (file.Find(key.first, key.second) == nullptr) __builtin_trap();
    }
    std::u16string text;
    file.FindString(104, text);
  } else if (file.Size() != 0 || error.empty()) {
    __builtin_trap();
  }
  return 0;
}

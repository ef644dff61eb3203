// The settings and connection files as the program reads them: the input
// is the file, read as the per-user "Vistell.env" (through the INI reader,
// with its item lists and numbers), and as a ".vin" connection file. Every
// text field must stay terminated within its size whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testing/memory_file_fuzz_util.h"
#include "vistell/core/debug.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/ini_file.h"
#include "vistell/shell/settings.h"

namespace {

template <size_t N>
void CheckField(const char (&field)[N]) {
  if (::strnlen(field, N) >= N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  const platform::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  const std::string& path = file.path();

  ResetSettings();
  // A program folder nobody can make, root included: the default record
  // folder the load makes when missing must leave nothing on this machine.
  LoadEnvironmentFrom(path, "/proc/no-program-folder");
  CheckField(EnvironmentSettings::StaticIP);
  CheckField(EnvironmentSettings::Language);
  CheckField(EnvironmentSettings::RecordPath);

  ReadConnectionFile(path.c_str());
  CheckField(ConnectionSettings::CinPath);
  CheckField(ConnectionSettings::ConnIP);
  CheckField(ConnectionSettings::ConnPass);

  // The reader's own lookups, as the shell and the model database use them.
  IniFile ini;
  if (ini.Load(path.c_str())) {
    char value[64];
    for (const char* section : {"Environment", "Panel", "environment"}) {
      for (const char* key : {"StaticIP", "Language", "NetPort", "ConnIP", "ConnPort", "CinPath"}) {
        for (int item = -1; item < 3; ++item) {
          const size_t n = ini.GetString(section, key, value, sizeof(value), item);
          if (n >= sizeof(value)) std::abort();
        }
        int32_t number = 0;
        uint16_t low = 0;
        ini.GetInt(section, key, &number);
        ini.GetUShort(section, key, &low);
      }
    }
  }
  return 0;
}

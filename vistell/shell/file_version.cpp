/*
 * Parses the program's version text into four numbers and formats them as text again. The global
 * object loads itself in its constructor; a text that does not parse leaves it empty, and both
 * getters then return an empty string.
 */
#include "vistell/shell/file_version.h"

#include <cstdio>
#include <cstdlib>

extern const char* const kVistellVersion;

const CFileVersion g_FileVersion;

CFileVersion::CFileVersion() { Load(kVistellVersion); }

int CFileVersion::Load(const std::string& versionText) {
  uint16_t parts[4] = {};
  size_t count = 0;
  size_t pos = 0;
  while (count < 4) {
    size_t end = pos;
    while (end < versionText.size() && versionText[end] >= '0' && versionText[end] <= '9') ++end;
    // Five digits at most keep the value far from overflow; the check below then turns away 65536
    // to 99999.
    if (end == pos || end - pos > 5) return 0;
    unsigned long value = std::strtoul(versionText.substr(pos, end - pos).c_str(), nullptr, 10);
    if (value > 0xFFFF) return 0;
    parts[count++] = static_cast<uint16_t>(value);
    if (end == versionText.size()) break;
    if (versionText[end] != '.') return 0;
    pos = end + 1;
  }
  if (count < 3 || pos > versionText.size()) return 0;
  // With no revision the fourth part is still 0, so 1.2.3 reads 1.02.03.0.
  for (size_t i = 0; i < 4; ++i) parts_[i] = parts[i];
  empty_ = false;
  return 1;
}

std::string CFileVersion::GetFileVersionText() const {
  if (empty_) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d.%.2d.%.2d.%d", parts_[0], parts_[1], parts_[2], parts_[3]);
  return buffer;
}

std::string CFileVersion::GetVersionText() const {
  if (empty_) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d.%.2d.%.2d", parts_[0], parts_[1], parts_[2]);
  return buffer;
}

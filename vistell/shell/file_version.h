// The program's version, as the About box and the per-user settings folder
// show it. The build's project version stands in for the version resource.
#pragma once
#include <cstdint>
#include <string>

class CFileVersion {
 public:
  // Reads the version the program was built with.
  CFileVersion();
  // Takes "major.minor.build[.revision]"; 1 when parsed, else unchanged.
  int Load(const std::string& versionText);
  // "%d.%.2d.%.2d.%d" (1, 2, 3, 4 gives 1.02.03.4); empty when nothing was read.
  std::string GetFileVersionText() const;
  // "%d.%.2d.%.2d" (1.02.03).
  std::string GetVersionText() const;
  bool IsEmpty() const { return empty_; }

 private:
  bool empty_ = true;
  uint16_t parts_[4] = {};
};

extern const CFileVersion g_FileVersion;

// Reflasher as the end-to-end tests start it: a private copy of the build's
// program beside a firmware package of one type, and clicks on its dialogs
// placed in their templates' dialog units.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/vistell_process.h"

namespace e2e {

// FOLDER/reflasher with FOLDER/Firmware.bin holding `imageBytes` bytes of
// firmware for the QMX-B070 (model code B0000001); false when the build has
// no reflasher or fwpack, or the package could not be written.
inline bool ReflasherFolder(const std::string& folder, size_t imageBytes) {
  namespace fs = std::filesystem;
  const std::string reflasher = platform::JoinPath(platform::ProgramFolder(), "reflasher");
  const std::string fwpack = platform::JoinPath(platform::ProgramFolder(), "fwpack");
  if (access(reflasher.c_str(), X_OK) != 0 || access(fwpack.c_str(), X_OK) != 0) return false;
  fs::create_directories(folder);
  fs::copy_file(reflasher, folder + "/reflasher");
  fs::permissions(folder + "/reflasher", fs::perms::owner_all);
  const std::string image = folder + "/image.bin";
  std::ofstream(image, std::ios::binary) << std::string(imageBytes, '\x5A');
  const bool packed = RunCommand("'" + fwpack + "' '" + folder + "/Firmware.bin' 'B0000001,B070,1.02,R1|R2," + image +
                                 "' >/dev/null 2>&1; echo \"exit $?\"")
                          .find("exit 0") != std::string::npos;
  fs::remove(image);
  return packed;
}

// A window's size in pixels, as xdotool reports it.
struct WindowSize {
  int width = 0, height = 0;
};

inline WindowSize SizeOf(const std::string& xdotool, const std::string& display, const std::string& window) {
  std::istringstream shell(
      RunCommand("DISPLAY=" + display + " " + xdotool + " getwindowgeometry --shell " + window + " 2>/dev/null"));
  WindowSize size;
  for (std::string line; std::getline(shell, line);) {
    if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
  }
  return size;
}

// xdotool's words for a click on a point of a window of that size given in
// the dialog units of its template (the window is templateWidth x
// templateHeight of them): the controls are placed in those units, so their
// share of the window holds whatever the font. The point is placed relative
// to the window itself: the position xdotool reports for a window that a
// manager has framed is off by the frame.
inline std::string ClickWords(const std::string& window, WindowSize size, int templateWidth, int templateHeight, int x,
                              int y) {
  return "mousemove --window " + window + " " + std::to_string(size.width * x / templateWidth) + " " +
         std::to_string(size.height * y / templateHeight) + " click 1";
}

inline void ClickInDialogUnits(const std::string& xdotool, const std::string& display, const std::string& window,
                               int templateWidth, int templateHeight, int x, int y) {
  RunCommand("DISPLAY=" + display + " " + xdotool + " " +
             ClickWords(window, SizeOf(xdotool, display, window), templateWidth, templateHeight, x, y));
}

}  // namespace e2e

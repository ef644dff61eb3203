/*
 * Reads a line-based layout text into screens, items and open windows and hands them to a
 * PanelSim. LoadLayoutFile reads the file within the size limit and passes its text on to
 * LoadLayoutText, which does the parsing. Item values go to the simulator as their line is read,
 * but the screens and the open list only after the last line, so a bad line leaves the simulator's
 * own screens unreplaced.
 */
#include "tools/panelsim/layout_file.h"

#include <sstream>

#include "platform/whole_file.h"
#include "vistell/core/item_descriptor.h"

namespace panelsim {

bool LoadLayoutText(const std::string& text, PanelSim& sim, std::string* error) {
  std::vector<SimScreen> screens;
  std::vector<uint16_t> open;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Returns false so a bad line can be refused in one statement; the number counts blank and
  // comment lines too, as an editor does.
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "screen") {
      long n = -1;
      SimScreen screen;
      // Checked as a long, before the cast to 16 bits could turn 65537 into 1.
      if (!(words >> n) || n <= 0 || n > 65535) return fail("screen number 1 to 65535 expected");
      screen.number = static_cast<uint16_t>(n);
      int flags = 0;
      if (words >> flags) {
        screen.flags = static_cast<uint8_t>(flags);
        for (auto& v : screen.rect)
          if (!(words >> v)) return fail("four rectangle numbers expected after the flags");
      }
      screens.push_back(screen);
    } else if (word == "item") {
      if (screens.empty()) return fail("item before any screen");
      std::string address;
      int memLen = 0, count = 0;
      if (!(words >> address >> memLen >> count) || memLen < 0 || memLen > 255 || count < 0 || count > 4096)
        return fail("item <address> <size code> <count> expected");
      SimItem item;
      item.memLen = static_cast<uint8_t>(memLen);
      item.count = static_cast<uint16_t>(count);
      ParseItemAddressText(address.c_str(), item.address.data());
      std::vector<uint32_t> values;
      unsigned long v;
      while (words >> v) values.push_back(static_cast<uint32_t>(v));
      if (!values.empty()) sim.SetValues(item.address, values);
      screens.back().items.push_back(item);
    } else if (word == "open") {
      long n;
      while (words >> n) {
        if (n <= 0 || n > 65535) return fail("screen number 1 to 65535 expected");
        open.push_back(static_cast<uint16_t>(n));
      }
    } else {
      return fail("unknown keyword");
    }
  }
  // Also taken when an open line names no number.
  if (open.empty() && !screens.empty()) open.push_back(screens.front().number);
  sim.SetScreens(std::move(screens));
  sim.SetOpenScreens(std::move(open));
  return true;
}

bool LoadLayoutFile(const std::string& path, PanelSim& sim, std::string* error) {
  std::string text, why;
  if (!platform::ReadWholeFile(path, kMaxLayoutFileBytes, text, &why)) {
    if (error) *error = "cannot read " + path + ": " + why;
    return false;
  }
  return LoadLayoutText(text, sim, error);
}

}  // namespace panelsim

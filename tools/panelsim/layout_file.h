// The screens and items a panelsim command serves, from a small text file:
//
//   screen <number> [<flags> <left> <top> <right> <bottom>]
//   item <address hex> <size code> <count> [<value>...]
//   open <number>...
//
// Items belong to the screen above them, in the project's element order;
// "open" lists the windows the poll reports (default: the first screen).
// '#' starts a comment.
#pragma once

#include <cstddef>
#include <string>

#include "tools/panelsim/panel_sim.h"

namespace panelsim {

// A layout lists a few screens and items: a larger file is no layout.
constexpr size_t kMaxLayoutFileBytes = 16u << 20;

// Loads the file into the simulator; false with a message on a bad line, or
// when the file cannot be read whole within kMaxLayoutFileBytes.
bool LoadLayoutFile(const std::string& path, PanelSim& sim, std::string* error);
bool LoadLayoutText(const std::string& text, PanelSim& sim, std::string* error);

}  // namespace panelsim

// Our own bezel pictures: a dark frame with a black display window and,
// where the model has keys, raised numbered keys at their hit rectangles.
// Written as 8-bit palette BMP files, bottom row first, as the view loads.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/bezel_keys.h"

// Palette indexes of the picture.
enum BezelInk : uint8_t {
  kInkDisplay = 0,  // black display window
  kInkBody = 1,
  kInkBodyLight = 2,
  kInkBodyShade = 3,
  kInkKey = 4,
  kInkKeyLight = 5,
  kInkKeyShade = 6,
  kInkLabel = 7,
};

// Palette indexes of every pixel, rows top first.
std::vector<uint8_t> DrawBezel(const BezelPicture& picture);
// The complete BMP file of the picture.
std::vector<uint8_t> BezelBmpFile(const BezelPicture& picture);

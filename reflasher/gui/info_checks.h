// What the main dialog reads out of a panel's information text before it
// updates the panel: whether a model-kind-1 panel wants the 16-byte image
// header, whether a model-kind-2 panel's ROM type is one the package accepts,
// and whether the panel asks for its password. The text is lines ended by
// "\r\n"; what follows the last "\r\n" is not a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reflasher/firmware_package.h"

// Splits text at delim into pieces (possibly empty); a delimiter that ends
// the text makes no empty last piece. Returns the number of pieces.
int SplitText(const std::string& text, const std::string& delim, std::vector<std::string>& pieces);

// Removes every "." from text.
std::string ParseDottedNumber(const std::string& text);

// 1 when the firmware version is at least 1.0900 (read as hexadecimal digits)
// and the model is one of the two that take the image header; else 0.
int CheckFirmwareVersion(const std::string& text);

// 1 when the panel's "FlashRom" type is among the ROM types that the
// package's record for the panel's model accepts; else 0.
int CheckRomType(const std::string& text, const CFirmwareTypeArray& types);

// The password mark of the information text for the model kind.
bool IsPasswordFlagSet(const std::string& text, uint8_t modelKind);

// What the main dialog decides after an information session.
struct InfoDecision {
  int result = 1;                 // 0 stop, 1 go on, 2 go on with a password step
  bool romMismatch = false;       // "Rom Type is not match" is to be shown
  bool imageHeaderChecked = false;  // the image-header flag is to become imageHeaderFlag
  int imageHeaderFlag = 0;
};
InfoDecision DecideAfterInfo(const std::string& text, uint8_t modelKind, const CFirmwareTypeArray& types);

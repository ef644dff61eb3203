// A key a project places on a screen to build its own keypad. The character
// it types is the panel's business: the PC forwards the press and the
// release and shows the key pressed in between.
#pragma once

#include <cstdint>

#include "vistell/core/element.h"

class CKeypadButton : public CElement {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override {}
  // The key keeps the pen until it comes up, wherever that is.
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  void Paint(GfxContext* context) override;

  bool IsPressed() const { return pressed_ != 0; }
  uint16_t GetAsciiValue() const { return asciiValue_; }

 protected:
  uint8_t pressed_ = 0;
  uint16_t asciiValue_ = 0;
};

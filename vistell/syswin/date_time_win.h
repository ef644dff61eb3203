// The panel's date-and-time window: one field selected, arrows move the
// selection, plus and minus change the value, Save stores it. The mirror
// only forwards touches; it reads back every 100 ms what the panel shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/read_result.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/syswin/keypad_window.h"

// What the panel's window shows: the first 14 bytes in GfxDateTime order,
// then the selected field (0 year .. 5 second).
struct PanelDateTimeRecord {
  GfxDateTime time{};
  uint8_t field = 0;
};
constexpr size_t kPanelDateTimeBytes = 15;
// Reads the reply of the date-and-time read: seven 16-bit little-endian
// fields and the selected field. Short (and out untouched) below 15 bytes.
platform::ReadResult DecodePanelDateTime(const uint8_t* bytes, size_t length, PanelDateTimeRecord* out);

// The A and B look: six buttons under a sunken display, touches on them
// sent as the pen pair at the touched point.
class CDateTimeWin : public CKeypadWin {
 public:
  CDateTimeWin(const RECT& rect, CHmiView* parent);
  ~CDateTimeWin() override;
  void Refresh() override;
  void PaintClient(GfxContext* context) override;
  // PC keys do nothing: the panel's window has no key input.
  void KeyDown(uint32_t, uint32_t) override {}

  const PanelDateTimeRecord& GetRecord() const { return record_; }
  // The display's text: year.month.day hours:minutes:seconds.
  std::string DisplayText() const;
  // Where the selected field's highlight starts (from the display's text
  // edge) and how wide it is in the font; width 0 is never returned, a
  // field above 5 highlights the whole text.
  struct Highlight {
    int offset, width;
    std::string text;
  };
  Highlight SelectedField(int font) const;
  // Font of the display by panel width.
  static int DisplayFont();

 protected:
  // Reads what the panel's window shows when 100 ms have passed.
  void PollDateTime(KeypadReadClock& clock);
  PanelDateTimeRecord record_;
};

// The CE look: the panel's pictures, the selected value in yellow with spin
// arrows; any touch in the client area goes to the panel as it is, a pen
// down at pen down and a pen up at pen up.
class CDateTimeWinCE : public CDateTimeWin {
 public:
  CDateTimeWinCE(const RECT& rect, CHmiView* parent);
  void Refresh() override;
  void PaintClient(GfxContext* context) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;

  // Field i's value box (0 year .. 5 second) in client coordinates, from the
  // client rectangle's left and width; only left and right are set.
  static RECT ValueBox(int field, int left, int width);
};

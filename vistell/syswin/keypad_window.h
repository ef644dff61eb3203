// What every keypad mirror shares: an owned row of push buttons kept in
// client coordinates, a touch on a key sent to the panel as the pen pair
// 24, 26 at the touched point, a PC key pressed as that pair at its key's
// centre, the close button and the title drag reported to the panel instead
// of acted on, and the text the panel's window holds read back every 500 ms.
// The mirror changes nothing itself: the panel answers on the next poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/syswin/hmi_window.h"
#include "vistell/syswin/window_controls.h"

struct KeypadReadClock;

// What its periodic read brought is dated by the read's asking (a screen's
// picture is as old as the oldest thing it shows, the windows over it too).
class CKeypadWin : public CHmiWindow {
 public:
  // The keys are made by the derived class (AddKey); none at first.
  CKeypadWin(const RECT& rect, CHmiView* parent);
  ~CKeypadWin() override;

  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;
  void PaintTitle(GfxContext* context) override;

  size_t GetKeyCount() const { return keys_.size(); }
  CButtonCtrl* GetKey(size_t i) const { return i < keys_.size() ? keys_[i] : nullptr; }
  // The key whose rectangle (client coordinates, edges included) holds the
  // point, first in index order; -1 for none.
  int KeyAt(int x, int y) const;
  // The pen pair at the centre of key i, in panel coordinates; no pressed look.
  void PressKey(size_t i);
  const std::string& GetTypedText() const { return typed_; }

  // 1 shows one '*' for each typed character; returns the previous flag.
  int SetPasswordMask(int flag);
  // Per-language text pictures in place of the title; a count of 0 changes nothing.
  void SetTitleTexts(const int32_t* ids, size_t count);
  // The CLR, DEL and Enter keys show the per-language text pictures of ids
  // in place of their caption and take the caption and face colours.
  void SetClrKey(const int32_t* ids, size_t count, uint32_t captionColour, uint32_t faceColour);
  void SetDelKey(const int32_t* ids, size_t count, uint32_t captionColour, uint32_t faceColour);
  void SetEnterKey(const int32_t* ids, size_t count, uint32_t captionColour, uint32_t faceColour);

 protected:
  // How the panel's window of this class answers a close and a drag.
  struct Behaviour {
    bool closeUpOnCE = false;      // a close touch also sends 26 on CE models
    bool fullHeightReport = false; // the drag report keeps the title height
  };
  void SetBehaviour(Behaviour b) { behaviour_ = b; }
  // Which keys SetClrKey, SetDelKey and SetEnterKey style.
  struct CommandKeys {
    size_t clr, del, enter;
  };
  void SetCommandKeys(CommandKeys keys) { commandKeys_ = keys; }

  CButtonCtrl* AddKey(const RECT& rect, const char* caption, uint32_t colour);
  static void PlaceKey(CButtonCtrl* key, int left, int top, int right, int bottom);
  // Key i shows the per-language text pictures of ids and takes the colours.
  void StyleKey(size_t i, const int32_t* ids, size_t count, uint32_t captionColour, uint32_t faceColour);
  // Keys first to last - 1, except every step-th one after the first
  // (step 0: none), take the caption font and colours.
  void StyleKeys(size_t first, size_t last, size_t skipEvery, int font, uint32_t captionColour, uint32_t faceColour);
  void PaintKeys(GfxContext* context);
  // Whether more than the period (500 ms) passed since the class's last read;
  // the first call starts the clock, MarkRead restarts it.
  static bool ReadDue(KeypadReadClock& clock, uint32_t periodMs = 500);
  static void MarkRead(KeypadReadClock& clock);
  // The window's periodic read, which waits for the panel away from the
  // view lock: `read` is asked when one is due, and a later call hands out
  // its answer once it came (the clock then starts again).
  std::optional<PanelReadAnswer> PollRead(KeypadReadClock& clock, uint32_t periodMs,
                                          std::function<void(PanelReadAnswer&)> read);
  // What shows stands in for the panel's (the PC's time, sliders at their
  // middle) until an answer replaces it; the picture is marked meanwhile.
  void ShowStandIn();
  // After each answer PollRead handed out: what shows is dated by its asking
  // when the panel answered and it replaced what shows; else it stays as old
  // as it was (a cut record leaves the last one, which ages).
  void DateByAnswer(const PanelReadAnswer& answer, bool replaced);
  // Reads the typed text when a read is due; longer texts cut to limit.
  void PollTypedText(KeypadReadClock& clock, size_t limit);
  // The shown text: the typed text, or one '*' a character under the mask.
  std::string ShownText(bool masked) const;
  // The entry box of the A and B looks: outlined in the text colour, filled
  // with the window's colour.
  void DrawEntryBox(GfxContext* context, int x, int y, int width, int height);
  // The entry line with the cursor below its last character (the A and B look).
  static void DrawEntryText(GfxContext* context, const std::string& text, int x, int textY, int cursorY, int font,
                            uint32_t colour);
  // The same text in the CE look: at (0, 0), cursor a bar after the text.
  static void DrawCeEntryText(GfxContext* context, const std::string& text, int font, uint32_t colour, int cursorBottom);

  std::vector<CButtonCtrl*> keys_;
  std::string typed_;
  std::vector<int32_t> titleIds_;
  Behaviour behaviour_;
  CommandKeys commandKeys_{SIZE_MAX, SIZE_MAX, SIZE_MAX};
  int mask_ = 0;
  uint32_t textColour_;

 private:
  // The periodic read, which dates what the window shows from it.
  PanelRead<PanelReadAnswer> read_{Reads()};
};

// The range texts of a numeric or hexadecimal keypad: minimum and maximum
// formatted by the data format, with the decimals.
struct KeypadRange {
  uint32_t minimum = 0;
  uint32_t maximum = 100;
  uint8_t format = 3;
  uint8_t decimals = 0;
};
// The minimum and maximum as the range line shows them.
void FormatKeypadRange(const KeypadRange& range, std::string* minimum, std::string* maximum);
// The next smaller system font of the keypads' size table; -1 for none.
int NextSmallerKeypadFont(int font);
// The range line of a keypad window, its font shrunk to `window`'s width.
void DrawKeypadRangeLine(GfxContext* context, const CHmiWindow& window, const KeypadRange& range, int width, int x,
                         int y, int font, uint32_t colour, bool maxForm);

// The numeric and hexadecimal keypads: a range line under the entry, formatted
// from what the owner hands over.
class CRangeKeypadWin : public CKeypadWin {
 public:
  void SetRangeColor(uint32_t colour) { rangeColour_ = colour; }
  const KeypadRange& GetRange() const { return range_; }

 protected:
  CRangeKeypadWin(const RECT& rect, CHmiView* parent, const KeypadRange& range);
  // The range line at (0, y): on A-series models in the A and B look and
  // without a custom title in the "Max:" form and red, else in the "~" form
  // and the range colour.
  void DrawRange(GfxContext* context, int width, int y, int font, bool ceLook);

  KeypadRange range_;
  uint32_t rangeColour_;
};

// Registers every keypad class with the window factory, by the type-name
// texts the desktop and the inputs ask for and by class name.
void RegisterKeypadWindows();

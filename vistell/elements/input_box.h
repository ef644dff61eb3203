// The input boxes: a number or a text of the panel that the operator edits
// on the panel's own keypad. A touch goes to the panel as touch event 24 (the
// screen sends the release); while the panel's input focus names the box it
// blinks and the PC mirrors the entry: a keypad window shows the panel's
// keypad, or the box itself shows the text being typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistell/core/element_windows.h"
#include "vistell/elements/display_number_box.h"

class CHmiView;

// The keypad look a project may give its inputs, read key by key.
struct InputKeypadKeys {
  RECT rect{};
  KeypadSetup setup;
  // One of the keypad's own keys; 1 when it was one.
  int Parse(ProjectCursor& cursor, const char* key, const char* value);
  // A copy of the setup with the project's look when a rectangle was given.
  KeypadSetup With(const KeypadSetup& base) const;
  bool HasRect() const { return rect.left || rect.top || rect.right || rect.bottom; }
};

inline constexpr size_t kTypedTextSize = 1024;
// What a number box paints at most of its text.
inline constexpr size_t kInputNumberShown = 35;
inline constexpr int32_t kStringLenLimit = 256;
inline constexpr size_t kInputStringShown = 255;

class CInputNumberBox : public CDisplayNumberBox {
 public:
  // It also shows what is typed on the panel: drawn again after new data.
  DataChanges DataChangeKind() const override { return DataChanges::kAnyData; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  int PenUp(int, int) override { return 0; }
  void Paint(GfxContext* context) override;
  CHmiView* OpenKeypad();

  const char* GetTypedText() const { return typed_; }
  CHmiView* GetWindow() const { return window_; }
  uint8_t GetActive() const { return active_; }

 protected:
  // The limits of a Variation box in the form the range check compares.
  bool OutOfRange(uint32_t value, uint32_t low, uint32_t high) const;
  // While the panel's input focus names the box: the typed text, the blink
  // and, for Active 0, the keypad window opened or moved with the panel's;
  // when the focus leaves, the window closes.
  void MirrorKeypad();

  char typed_[kTypedTextSize] = {};
  PanelRead<PanelReadAnswer> typedRead_{Reads()};
  CHmiView* window_ = nullptr;
  uint32_t dispAsterisk_ = 0;
  uint8_t active_ = 0;
  uint8_t showOverRange_ = 0;
  uint32_t rangeFontIndex_ = 0;
  InputKeypadKeys keypad_;
};

class CInputStringBox : public CElement {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  void Paint(GfxContext* context) override;
  void OpenKeypad();

  const char* GetString() const { return text_.empty() ? "" : text_.data(); }
  const char* GetTypedText() const { return typed_; }
  int32_t GetStringLen() const { return stringLen_; }
  CHmiView* GetWindow() const { return window_; }
  uint8_t GetActive() const { return active_; }
  // The text the box shows now (before masking).
  const char* ShownText() const;

 protected:
  char typed_[kTypedTextSize] = {};
  PanelRead<PanelReadAnswer> typedRead_{Reads()};
  CHmiView* window_ = nullptr;
  std::vector<char> text_;
  int32_t stringLen_ = 0;
  uint8_t dispAsterisk_ = 0;
  uint8_t active_ = 0;
  int32_t fontOffset_ = -1;
  InputKeypadKeys keypad_;
};

// An input box's text as painted: at most `shown` characters, "*" if masked.
std::string InputShownText(const char* text, size_t shown, bool masked);
// The face every input box shares: the frame of its style and the value
// window R (returned), the text drawn by the caller, then the bands and
// frames of style 5 by FinishInputFrame.
RECT PaintInputFace(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h);
void FinishInputFrame(GfxContext* ctx, const CElement& element, const RECT& r, int w, int h);

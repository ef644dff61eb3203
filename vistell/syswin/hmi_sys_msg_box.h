// The mirror of the panel's own modal message box: title, message, icon and
// OK, Cancel or YES and NO buttons as the panel reports them. A touch on it
// goes to the panel, which decides what the button does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/read_result.h"
#include "vistell/syswin/message_window.h"

constexpr size_t kSysMsgBoxTextCapacity = 1024;
constexpr uint32_t kSysMsgBoxOk = 0x10;
constexpr uint32_t kSysMsgBoxCancel = 0x02;
constexpr uint32_t kSysMsgBoxYesNo = 0x08 | 0x40;
constexpr uint32_t kSysMsgBoxIconMask = 0x70000;

// A text-or-id record as the panel's system-message reply carries it: a
// message id when its first four bytes are zero and an id follows them,
// else a text up to its zero or the record's end (a record of fewer than
// eight bytes is always a text).
struct TextOrId {
  bool isId = false;
  int32_t id = -1;
  std::string_view text;  // into the record
};
// Short for no record at all; refused for an id above the 31 bits message
// ids have, which no picture could carry.
platform::ReadResult ReadTextOrId(const uint8_t* record, size_t length, TextOrId* out);

class CHmiSysMsgBox : public CHmiMessageWindow {
 public:
  CHmiSysMsgBox(const RECT& rect, CHmiView* parent);
  ~CHmiSysMsgBox() override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void PaintTitle(GfxContext* context) override;
  void PaintClient(GfxContext* context) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;

  // A text-or-id record of `length` bytes: a zero-terminated text, or, when
  // its first four bytes are zero, a message id in bytes 4 to 7. A record
  // that does not read leaves the title or text as it was.
  void SetTitle(const uint8_t* record, size_t length);
  void SetText(const uint8_t* record, size_t length, uint32_t flags);

  void SetPanelMessage(const int32_t (&)[kSystemMessageWords]) override {}
  void SetMessage(const char* title, const char* text, uint32_t boxType) override;
  void SetMessageRecords(const char* title, size_t titleLength, const char* text, size_t textLength,
                         uint32_t boxType) override;

  const char* GetText() const { return text_; }
  uint32_t GetFlags() const { return flags_; }
  int32_t GetTitleId() const { return titleId_; }
  int32_t GetTextId() const { return textId_; }
  CHmiView* GetButton(int i) const { return i >= 0 && i < 5 ? buttons_[i] : nullptr; }

 private:
  void RemoveButtons();
  void MakeButtons();

  char text_[kSysMsgBoxTextCapacity] = {};
  uint32_t flags_ = 0;
  CHmiView* buttons_[5] = {};
  int32_t titleId_ = -1;
  int32_t textId_ = -1;
};

// Makes the two message boxes known to the desktop by their class names,
// unless a maker is registered for a name already.
void RegisterMessageBoxes();

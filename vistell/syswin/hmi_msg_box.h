// The panel's error box: the PC builds its title and four lines from the
// error code and detail of the last poll (FormatSystemMessage) and paints a
// temporary box over the frame while the code is set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/syswin/message_window.h"

constexpr size_t kMsgBoxLineCapacity = 128;
using MsgBoxLine = char[kMsgBoxLineCapacity];

// Title and four lines from status[0] (the error code) and status[1] (its
// detail); every output starts empty.
void FormatSystemMessage(MsgBoxLine& title, MsgBoxLine& line1, MsgBoxLine& line2, MsgBoxLine& line3,
                         MsgBoxLine& line4, const int32_t* status);

class CHmiMsgBox : public CHmiMessageWindow {
 public:
  CHmiMsgBox(const RECT& rect, CHmiView* parent);
  ~CHmiMsgBox() override;
  void PaintTitle(GfxContext* context) override;
  void PaintClient(GfxContext* context) override;

  // At most 127 characters of each line are kept.
  void SetLines(const char* line1, const char* line2, const char* line3, const char* line4);
  const char* GetLine(int i) const { return i >= 0 && i < 4 ? lines_[i] : ""; }

  void SetPanelMessage(const int32_t (&block)[kSystemMessageWords]) override;
  void SetMessage(const char*, const char*, uint32_t) override {}

 private:
  MsgBoxLine lines_[4] = {};
};

// Shared by both boxes: a known title drawn as its message picture,
// vertically centred in the title band.
void PaintTitlePicture(GfxContext* context, CHmiWindow* window, uint32_t id);

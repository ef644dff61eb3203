// What the CE login windows' children (level list, keyboard) share: they
// stand for a login item of the panel, their touches go to the panel, and a
// title drag is reported with request 85 and the item's id.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/syswin/hmi_window.h"

// The 23-byte payload of request 85: where a dragged login window now lies.
std::vector<uint8_t> EncodeLoginWindowPosition(const RECT& dragRect, uint32_t itemId);

class CLoginChildWinCE : public CHmiWindow {
 public:
  ~CLoginChildWinCE() override;
  void Refresh() override {}
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void PaintClient(GfxContext* context) override;
  uint32_t GetItemId() const { return itemId_; }

 protected:
  // closePenUp: a touch on the close button's place also sends the pen up.
  CLoginChildWinCE(const RECT& rect, CHmiView* parent, const char* typeName, const char* title, bool closePenUp);

  uint32_t itemId_ = 0;

 private:
  bool closePenUp_;
};

// What the tests of the process elements share: a panel driver that serves
// item values and rendered rows from a script, and an element painted into
// a context of its own size.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/testing/gfx_test_support.h"

class ItemPanel : public ScriptedPanelDriver {
 public:
  // Values by (screen, element) as little-endian words of `bytes` each.
  void Serve(uint16_t element, size_t bytes, const std::vector<uint32_t>& words, uint16_t screen = 0) {
    std::vector<uint8_t> raw;
    for (uint32_t w : words)
      for (size_t i = 0; i < bytes; ++i) raw.push_back(static_cast<uint8_t>(w >> (8 * i)));
    items[{screen, element}] = raw;
  }
  int ReadItem(uint16_t screen, uint16_t element, ItemDescriptor* d) override {
    auto it = items.find({screen, element});
    if (it == items.end()) return 0;
    if (d && d->value) {
      const size_t n = std::min({it->second.size(), d->valueCapacity, size_t{d->count} * ItemSizeOfMemLen(d->memLen)});
      if (n) std::memcpy(d->value, it->second.data(), n);
    }
    return 1;
  }

  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> items;
  // The panel's renderings, oldest first, each sent compressed as the panel
  // does; an empty one (or none left) is not answered.
  std::deque<std::vector<uint8_t>> images;
  std::vector<std::array<int32_t, 4>> imageRequests;

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command != panel_request::kImageCompressed) return ScriptedPanelDriver::Scripted(r);
    imageRequests.push_back({Low(r.arg1), High(r.arg1), Low(r.arg2), High(r.arg2)});
    if (images.empty()) return PanelAnswer::Silent();
    std::vector<uint8_t> reply = std::move(images.front());
    images.pop_front();
    return reply.empty() ? PanelAnswer::Silent() : PanelAnswer::Bytes(Packed(reply));
  }
};

// The element's Paint into a context of its drawing size, cleared to the
// transparent key first as the base Draw does.
class Painted {
 public:
  explicit Painted(CElement& element)
      : ctxHandle_(GfxMakeContext(element.GetDrawingWidth(), element.GetDrawingHeight())), ctx_(ctxHandle_.get()) {
    GfxSetTransparentColour(ctx_, g_GfxTransparentKey);
    GfxClearContext(ctx_, g_GfxTransparentKey);
    element.Paint(ctx_);
  }
  ~Painted() { ctxHandle_.reset(); }
  Painted(const Painted&) = delete;
  Painted& operator=(const Painted&) = delete;
  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  // True when some pixel of the inclusive box has the colour.
  bool Any(int x1, int y1, int x2, int y2, int colour) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (At(x, y) == colour) return true;
    return false;
  }
  // Rows of column x in the colour.
  int RowsOf(int x, int colour) const {
    int n = 0;
    for (int y = 0; y < ctx_->height; ++y) n += At(x, y) == colour;
    return n;
  }
  GfxContext* get() const { return ctx_; }

 private:
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_;
};

// A process-element test: a 65536-colour session, the item panel as the
// driver, the tick clock in the test's hand.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTickSource([this] { return tick; });
  }
  void TearDown() override { platform::SetTickSource(nullptr); }

  GfxSession session{65536};
  ItemPanel panel;
  uint32_t tick = 50000;
};

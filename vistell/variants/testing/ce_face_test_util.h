// What the tests of the CE keys and lamps share: a 16-bit picture bank of one
// solid picture, and a probe of the blink phase under the test's clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "vistell/elements/testing/process_test_util.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/project_source.h"

// Bank 1 holds a w x h picture of one colour under key 1.
class SolidPictureBank : public GfxProjectSource {
 public:
  SolidPictureBank(int w, int h, int colour) {
    std::vector<uint8_t> rows;
    for (int i = 0; i < w * h; ++i) {
      rows.push_back(static_cast<uint8_t>(colour));
      rows.push_back(static_cast<uint8_t>(colour >> 8));
    }
    picture_ = MakePicture(w, h, 16, rows);
    GfxSetProjectSource(this);
  }
  ~SolidPictureBank() override { GfxSetProjectSource(nullptr); }
  const uint8_t* BankRecord(int bank, int32_t key, size_t* length) const override {
    if (bank != 1 || key != 1) return nullptr;
    *length = picture_.size();
    return picture_.data();
  }
  int LanguageCount() const override { return 0; }
  size_t CurrentLanguage() const override { return 0; }
  bool LockIconOfSeriesB() const override { return true; }

 private:
  std::vector<uint8_t> picture_;
};

// An element of some blinking class painted at the test's tick: whether the
// probe pixel, of colour `plain` when not blinking, shows inverted.
struct BlinkProbe {
  CElement* element;
  int x, y, plain;
  bool Inverted() const {
    Painted p(*element);
    const int seen = p.At(x, y);
    EXPECT_TRUE(seen == plain || seen == (~plain & 0xFFFF)) << std::hex << seen;
    return seen != plain;
  }
};

// Two elements of classes with clocks of their own: a's clock is set to
// flip at `tick` + 1001 and b's 500 ms later. Whether a changes over the ms
// in which its clock flips while b does not. Each probe paints b first: were
// the clock shared, b's paint would flip it and a would show no change.
inline bool OnlyFirstFlips(uint32_t& tick, const BlinkProbe& a, const BlinkProbe& b) {
  // Whatever a clock holds, two paints 1001 ms apart end in a flip at the
  // second paint's time.
  a.Inverted();
  b.Inverted();
  tick += 1001;
  a.Inverted();
  tick += 500;
  b.Inverted();
  tick += 501;  // 1001 after a's flip, 501 after b's
  const bool bBefore = b.Inverted(), aBefore = a.Inverted();
  tick += 1;
  const bool bAfter = b.Inverted(), aAfter = a.Inverted();
  return aBefore != aAfter && bBefore == bAfter;
}

// The blink of one class at its edges: with its clock set to flip at `tick`,
// the phase holds for 1000 ms and flips at the first paint after them, every
// element of the class in step.
inline void ExpectBlinksEverySecond(uint32_t& tick, const BlinkProbe& a, const BlinkProbe& b) {
  a.Inverted();
  tick += 1001;
  a.Inverted();  // the clock flipped here
  tick += 500;
  const bool phase = a.Inverted();
  EXPECT_EQ(b.Inverted(), phase) << "two blinking elements of one class";
  tick += 500;  // exactly 1000 ms: no flip yet
  EXPECT_EQ(a.Inverted(), phase);
  tick += 1;
  EXPECT_EQ(a.Inverted(), phase) << "shown before the flip";
  EXPECT_EQ(b.Inverted(), !phase);
  EXPECT_EQ(a.Inverted(), !phase);
}

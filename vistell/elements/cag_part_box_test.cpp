// The fittings' geometry and the flow pipes' steps, worked out by hand:
// D = 13 k, flanges D / 3 thick and D + 2 D / 5 long, the valve of radius D
// with an inner circle of 10 D / 13; the flow phase steps by 5 modulo twice
// the pipe's height, kept in 8 bits, once per twinkle period.
#include "vistell/elements/cag_part_box.h"

#include <gtest/gtest.h>

#include "vistell/core/globals.h"
#include "vistell/elements/testing/process_test_util.h"

namespace {

constexpr uint32_t kCross = 0x3000E, kTee = 0x4000E, kElbow = 0x5000E, kAcross = 0x6000E, kUpright = 0x7000E;

using Fittings = ProcessTest;

KeyList Fitting(const char* style, const char* size) {
  return {{"Style", style}, {"Width", size}, {"Height", size}};
}

TEST_F(Fittings, CrossArmsFlangesAndValve) {
  // Style 768: k = 3, D = 39 on 117 x 117; flanges 13 thick, 53 long from 32.
  auto cross = MakeElement<CCAGPipe3>(kCross, Fitting("768", "117"));
  ASSERT_TRUE(cross);
  EXPECT_EQ(cross->PipeWidth(), 39);
  Painted p(*cross);
  const int key = g_GfxTransparentKey, shadow = g_GfxShadowColour, black = g_GfxBlackColour;
  EXPECT_EQ(p.At(20, 38), key);      // above the horizontal arm, right of the flange
  EXPECT_EQ(p.At(20, 39), shadow);   // the arm from 39 ...
  EXPECT_EQ(p.At(20, 78), shadow);   // ... to 78
  EXPECT_EQ(p.At(20, 79), key);
  EXPECT_EQ(p.At(6, 32), black);     // the left flange's outline, 32 to 84
  EXPECT_EQ(p.At(6, 84), black);
  EXPECT_EQ(p.At(6, 33), shadow);
  EXPECT_EQ(p.At(6, 31), key);
  EXPECT_EQ(p.At(12, 50), black);    // 13 thick
  EXPECT_EQ(p.At(58, 28), black);    // the inner circle of radius 30
  EXPECT_EQ(p.At(58, 32), g_GfxWhiteColour);  // the white arc at radius 26 through 12 o'clock
  EXPECT_EQ(p.At(58 + 36, 58), shadow);       // the wheel of radius 39
  EXPECT_TRUE(p.Any(72, 72, 80, 80, black));  // the black arc low on the right
}

TEST_F(Fittings, TeeLeavesOutTheArmItsOrientationNames) {
  const int key = g_GfxTransparentKey, shadow = g_GfxShadowColour;
  const struct {
    const char* style;
    int x, y;  // a pixel of the missing arm's far end
  } cases[] = {{"768", 110, 58}, {"769", 58, 110}, {"770", 6, 58}, {"771", 58, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto tee = MakeElement<CCAGPipe4>(kTee, Fitting(c.style, "117"));
    Painted p(*tee);
    EXPECT_EQ(p.At(c.x, c.y), key);
    // The opposite arm is there.
    EXPECT_NE(p.At(116 - c.x, 116 - c.y), key);
  }
  auto full = MakeElement<CCAGPipe4>(kTee, Fitting("775", "117"));
  Painted f(*full);
  for (const auto& c : cases) EXPECT_EQ(f.At(c.x, c.y), shadow);
}

TEST_F(Fittings, ElbowBendBandsAndItsFixedSize) {
  // k = 1: D = 13, every band one ring wide, the drawing 39 x 39 even on a
  // 60 x 60 element. Orientation 0: centre (12, 12), the bend right and down,
  // arms to the left and to the top.
  auto elbow = MakeElement<CCAGPipe5>(kElbow, Fitting("256", "60"));
  ASSERT_TRUE(elbow);
  Painted p(*elbow);
  EXPECT_EQ(p.At(25, 12), g_GfxBlackColour);  // ring r = 13, band 0
  EXPECT_EQ(p.At(19, 12), g_GfxWhiteColour);  // ring r = 7, band 6
  EXPECT_EQ(p.At(21, 12), g_GfxLightColour);  // ring r = 9, band 4
  EXPECT_EQ(p.At(45, 20), g_GfxTransparentKey);
  EXPECT_EQ(p.At(20, 45), g_GfxTransparentKey);
  // The top arm's flange: (11, 4) to (28, 6) in shadow.
  EXPECT_EQ(p.At(11, 5), g_GfxShadowColour);
  EXPECT_EQ(p.At(28, 5), g_GfxShadowColour);
  EXPECT_EQ(p.At(29, 5), g_GfxTransparentKey);
  // The left arm's stub runs across rows 13 to 26: black at its edges.
  EXPECT_EQ(p.At(2, 13), g_GfxBlackColour);
}

using FlowPipe = ProcessTest;

TEST_F(FlowPipe, PhaseStepsOncePerTwinklePeriodAndWraps) {
  g_TwinkleTime = 1000;
  auto pipe = MakeElement<CCAGPipe6>(kAcross, {{"Width", "200"}, {"Height", "40"}, {"Style", "256"}});
  ASSERT_TRUE(pipe);
  EXPECT_EQ(pipe->GetReadItem().memLen, 3);
  EXPECT_EQ(pipe->GetReadItem().count, 1);
  panel.Serve(0, 4, {1});
  std::vector<int> phases;
  std::vector<int> blinks;
  for (int i = 0; i < 100; ++i) {  // 10 s of refreshes every 100 ms
    tick += 100;
    pipe->Refresh();
    if (phases.empty() || phases.back() != pipe->GetPhase()) {
      phases.push_back(pipe->GetPhase());
      blinks.push_back(pipe->GetBlink());
    }
  }
  // A step when more than 1000 ms have passed: at once, then every 1100 ms.
  EXPECT_EQ(phases, (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));
  EXPECT_EQ(blinks, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
  for (int i = 0; i < 6; ++i) {
    tick += 1001;
    pipe->Refresh();
  }
  EXPECT_EQ(pipe->GetPhase(), 0);  // 80 is the cycle
  // No flow, or a state above 2: no steps, the state kept.
  for (uint32_t state : {0u, 3u}) {
    panel.Serve(0, 4, {state});
    tick += 5000;
    pipe->Refresh();
    EXPECT_EQ(pipe->GetPhase(), 0);
    EXPECT_EQ(pipe->GetFlowState(), static_cast<int32_t>(state));
  }
  // An unknown item changes nothing.
  panel.items.clear();
  pipe->Refresh();
  EXPECT_EQ(pipe->GetFlowState(), 3);
}

TEST_F(FlowPipe, PhaseOfATallPipeIsKeptInEightBits) {
  g_TwinkleTime = 10;
  auto pipe = MakeElement<CCAGPipe7>(kUpright, {{"Width", "200"}, {"Height", "30"}, {"Style", "256"}});
  panel.Serve(0, 4, {2});
  for (int i = 0; i < 51; ++i) {
    tick += 11;
    pipe->Refresh();
  }
  EXPECT_EQ(pipe->GetPhase(), 255);
  tick += 11;
  pipe->Refresh();
  EXPECT_EQ(pipe->GetPhase(), 4);  // 260 of a 400 cycle, in 8 bits
  // A pipe of no size steps without a cycle to wrap in.
  auto flat = MakeElement<CCAGPipe6>(kAcross, {{"Width", "20"}, {"Height", "0"}, {"Style", "256"}});
  flat->Refresh();
  EXPECT_EQ(flat->GetPhase(), 5);
}

}  // namespace

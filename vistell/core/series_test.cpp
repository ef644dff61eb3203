/*
 * Runs the three series tests over model codes on both sides of their bit patterns, through the
 * global g_ModelId, which is reset at the end.
 */
#include "vistell/core/series.h"

#include <gtest/gtest.h>

#include "vistell/core/globals.h"

namespace {

struct SeriesCase {
  uint32_t model;
  int a, b, ce;
};

TEST(Series, PredicatesOverModelCodes) {
  // 0x8E000000 fails CE because bit 0x40000000 is missing, and 0xAF000000 fails B because its top
  // four bits are 0xA.
  const SeriesCase cases[] = {
      {0xAE000001, 1, 0, 0}, {0xAEFFFFFF, 1, 0, 0}, {0xB0000010, 0, 1, 0}, {0xBF123456, 0, 1, 0},
      {0x10000000, 0, 1, 0}, {0x1E000000, 0, 1, 0}, {0xCE000000, 0, 0, 1}, {0xFE000005, 0, 0, 1},
      {0xCF000000, 0, 0, 1}, {0x8E000000, 0, 0, 0}, {0x20000000, 0, 0, 0}, {0x00000000, 0, 0, 0},
      {0xAF000000, 0, 0, 0}, {0xCD000000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    g_ModelId = c.model;
    EXPECT_EQ(IsSeriesA(), c.a) << std::hex << c.model;
    EXPECT_EQ(IsSeriesB(), c.b) << std::hex << c.model;
    EXPECT_EQ(IsSeriesCE(), c.ce) << std::hex << c.model;
  }
  ResetCoreGlobals();
}

}  // namespace

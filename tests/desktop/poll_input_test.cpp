// Whatever the panel reports, the desktop follows it without a fault: screen
// records and visibility records made from a seeded generator, with extreme
// coordinates, unknown numbers and truncated records.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "desktop_fixture.h"
#include "scenario.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"

namespace {

using PollInputTest = DesktopTest;

TEST_F(PollInputTest, ArbitraryRecordsNeverFaultRefreshOrFrames) {
  OpenDrawn(kScenarioProject, 1);
  ASSERT_NE(desktop->GetCurrentScreen(), nullptr);
  std::mt19937 random(20261214);
  const int32_t extremes[] = {0, -1, 1, 319, 100000, std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min()};
  auto value = [&] {
    return random() % 3 ? static_cast<int32_t>(random() % 400) - 50 : extremes[random() % std::size(extremes)];
  };
  for (int round = 0; round < 300; ++round) {
    driver.screens.clear();
    const int n = static_cast<int>(random() % 5);
    for (int i = 0; i < n; ++i) {
      const uint16_t number = static_cast<uint16_t>(random() % 8);
      driver.screens.push_back(Record(number, static_cast<uint8_t>(random()), value(), value(), value(), value()));
    }
    driver.visibility.resize(random() % 24);
    for (uint8_t& b : driver.visibility) b = static_cast<uint8_t>(random() % 4 ? random() % 6 : random());
    desktop->Refresh();
    Frame();
  }
  EXPECT_NE(desktop->GetCurrentScreen(), nullptr);
}

}  // namespace

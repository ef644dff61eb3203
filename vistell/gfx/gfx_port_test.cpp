/*
 * Pins the time and tick sources to fixed values to check the port's results exactly, resets them
 * with null afterwards, and walks a semaphore through its whole life.
 */
#include "vistell/gfx/gfx_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"

namespace {

TEST(GfxPort, LocalTimeFields) {
  // Sunday 31 December 2023, 23:59:59 in UTC.
  const char* oldTz = getenv("TZ");
  // The value is copied because setenv may invalidate the string getenv returned.
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  platform::SetTimeSource([] { return static_cast<time_t>(1704067199); });
  GfxDateTime t{};
  EXPECT_EQ(GfxGetLocalTime(&t), 0);
  platform::SetTimeSource(nullptr);
  if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.weekday, 0);
  EXPECT_EQ(t.year, 2023);
}

TEST(GfxPort, TickCountFollowsThePlatformClock) {
  // This is 16 below the 32-bit wrap.
  platform::SetTickSource([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(GfxGetTickCount(), 0xFFFFFFF0u);
  platform::SetTickSource(nullptr);
}

TEST(GfxPort, SemaphoreAsLock) {
  // With one unit free at the start the first wait returns at once; a start of 0 would block this
  // single thread for good.
  GfxSemaphore s = GfxCreateSemaphore(1, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GfxWaitSemaphore(s), 0);
  EXPECT_NE(GfxReleaseSemaphore(s), 0);
  EXPECT_EQ(GfxReleaseSemaphore(s), 0);  // beyond the maximum
  EXPECT_NE(GfxCloseSemaphore(s), 0);
  EXPECT_EQ(GfxWaitSemaphore(s), -1);
  EXPECT_EQ(GfxCloseSemaphore(s), 0);
  EXPECT_EQ(GfxWaitSemaphore(nullptr), -1);
  EXPECT_EQ(GfxCreateSemaphore(1, 2), nullptr);
}

TEST(GfxPort, AcosOfZeroIsHalfPi) {
  EXPECT_EQ(GfxAcos(0.0f), 1.5707964f);
  EXPECT_EQ(GfxAcos(1.0f), 0.0f);
}

}  // namespace

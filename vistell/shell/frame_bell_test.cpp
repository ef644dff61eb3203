/*
 * Checks that three rings from a worker are heard once, on the thread that made the bell, and that
 * a later ring is heard again.
 */
#include "vistell/shell/frame_bell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <thread>

#include "vistell/shell/testing/shell_test_util.h"

namespace {

TEST(FrameBell, RingsFromAnotherThreadAreHeardOnTheGuiThreadOnce) {
  QObject owner;
  int heard = 0;
  const std::thread::id gui = std::this_thread::get_id();
  bool heardOnGui = true;
  FrameBell bell(&owner, [&] {
    ++heard;
    heardOnGui = heardOnGui && std::this_thread::get_id() == gui;
  });
  // Joined before the wait below, so all three rings are in the counter when the event loop first
  // looks.
  std::thread([&] {
    for (int i = 0; i < 3; ++i) bell.Ring();
  }).join();
  ASSERT_TRUE(WaitFor([&] { return heard > 0; }, 10000));
  // The rings before the look are taken together: no further hearing waits.
  QCoreApplication::processEvents();
  EXPECT_EQ(1, heard);
  EXPECT_TRUE(heardOnGui);
  bell.Ring();
  ASSERT_TRUE(WaitFor([&] { return heard > 1; }, 10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(2, heard);
}

}  // namespace

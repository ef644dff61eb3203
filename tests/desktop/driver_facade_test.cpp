/*
 * Calls the free driver functions against a list of recording drivers and checks which one was
 * reached, with what arguments and what came back. The functions pick their driver by name from
 * g_Drivers and, when g_DriverSemaphore is set, hold it around the call. Both are globals, so the
 * fixture empties the list after each test and the semaphore test resets its pointer.
 */
#include "vistell/core/driver_facade.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sync.h"
#include "scripted_driver.h"

namespace {

class FacadeTest : public ::testing::Test {
 protected:
  // The driver to be passed over comes first, so simply taking the front of the list would show in
  // its calls.
  void SetUp() override { g_Drivers = {&other, &driver}; }
  void TearDown() override { g_Drivers.clear(); }
  // A driver of another name is passed over.
  struct Other : ScriptedDriver {
    Other() { SetName("Other"); }
  } other;
  ScriptedDriver driver;
};

TEST_F(FacadeTest, CallsReachTheNamedDriverWithItsOwnArgumentOrder) {
  ItemDescriptor item;
  ReadPanelItem(3, 0x10005, &item);
  FetchElementImage(4, 9, 10, 20, 30, 40, nullptr);
  SendTouchEvent(24, 7, -1, 5);
  EXPECT_TRUE(other.calls.empty());
  ASSERT_EQ(driver.calls.size(), 3u);
  EXPECT_EQ(driver.calls[0].args, (std::vector<int64_t>{3, 5}));  // the id's low 16 bits
  EXPECT_EQ(driver.calls[1].args, (std::vector<int64_t>{4, 9, 20, 10, 30, 40}));  // top before left
  EXPECT_EQ(driver.calls[2].args, (std::vector<int64_t>{24, 7, -1, 5}));
}

TEST_F(FacadeTest, ReadItemFlagBySense) {
  ItemDescriptor item;
  EXPECT_EQ(ReadItemFlag(item, 0), 0);  // the read fails
  driver.itemFound = true;
  driver.itemByte = 0;
  EXPECT_EQ(ReadItemFlag(item, 0), 1);
  EXPECT_EQ(ReadItemFlag(item, 1), 0);
  // A byte of 4 rather than 1 shows that the answer is a flag, not the byte itself.
  driver.itemByte = 4;
  EXPECT_EQ(ReadItemFlag(item, 1), 1);
  // The descriptor never keeps the address of the call's own byte.
  EXPECT_EQ(item.value, nullptr);
}

TEST_F(FacadeTest, WithoutThePanelDriverEverythingIsZero) {
  g_Drivers = {&other};
  ItemDescriptor item;
  EXPECT_EQ(SendTouchEvent(24, 1, 2, 3), 0);
  RegisterPanelItem(1, 1, item);
  // Parsing works without the driver: the first address byte, 01, still comes from the text.
  ParseItemAddress(1, 2, item, "0100A0", 1);
  EXPECT_EQ(item.address[0], 0x01);
  EXPECT_TRUE(other.calls.empty());
  EXPECT_EQ(FindDriver(nullptr), nullptr);
}

TEST_F(FacadeTest, TheSemaphoreIsHeldForEachCallAndGivenBack) {
  platform::Semaphore semaphore(1, 1);
  g_DriverSemaphore = &semaphore;
  SendTouchEvent(24, 1, 2, 3);
  // Success also takes the only unit, so the thread's call below has to wait until Release.
  EXPECT_TRUE(semaphore.TryWait());  // released after the call
  std::thread waiting([] { SendTouchEvent(26, 1, 2, 3); });
  // The call waits while another holds the semaphore.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(driver.CallsNamed("SendEvent").size(), 1u);
  semaphore.Release();
  waiting.join();
  EXPECT_EQ(driver.CallsNamed("SendEvent").size(), 2u);
  g_DriverSemaphore = nullptr;
}

}  // namespace

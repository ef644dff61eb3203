// The library's threads against each other: the caller's transfers, the
// backend's notifications, and a close from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zebusb/testing/fake_bus_test.h"
#include "zebusb/zebusb.h"

namespace {

using std::chrono::milliseconds;

using ZebusbThreadTest = zebusb::FakeBusTest;

TEST_F(ZebusbThreadTest, OpenTakesAPanelPluggedDuringTheWait) {
  std::thread plugger([this] {
    std::this_thread::sleep_for(milliseconds(100));
    bus_.Plug();
  });
  EXPECT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  plugger.join();
  uint8_t byte = 1;
  EXPECT_EQ(ZEBUSB_SendData(&byte, 1), 1);
}

TEST_F(ZebusbThreadTest, UnplugDuringReadEndsTheReadAndLaterTransfersFailAtOnce) {
  auto* panel = OpenPanel(10000);
  std::atomic<int> readResult{-1};
  std::thread reader([&] {
    std::vector<uint8_t> buffer(512);
    readResult = ZEBUSB_GetData(buffer.data(), 512);
  });
  ASSERT_TRUE(bus_.WaitForBlockedRead(panel, milliseconds(5000)));
  bus_.Unplug(panel);
  reader.join();
  EXPECT_EQ(readResult, 0);
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(5000)));
  uint8_t byte = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZEBUSB_GetData(&byte, 1), 0);
  // At once, not after the 30 s read time-out: halfway between the two.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(15000));
}

// A read the unplug does not cut short holds the detach until it ends; the
// device is freed only then, so the read never touches freed memory.
TEST_F(ZebusbThreadTest, DetachWaitsForTheReadRunningOnTheDevice) {
  bus_.StallReadsOnUnplug(true);
  // The read's own time-out ends it; long enough that a loaded machine still
  // sees the detach held back while the read runs.
  auto* panel = OpenPanel(3000);
  std::atomic<bool> readEnded{false};
  std::atomic<int> readResult{-1};
  std::thread reader([&] {
    uint8_t buffer[64];
    readResult = ZEBUSB_GetData(buffer, sizeof buffer);
    readEnded = true;
  });
  ASSERT_TRUE(bus_.WaitForBlockedRead(panel, milliseconds(5000)));
  bus_.Unplug(panel);
  EXPECT_FALSE(bus_.WaitDelivered(milliseconds(150)));
  EXPECT_FALSE(readEnded);
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(5000)));
  // The reader notes its end only after the call returned, so only its
  // result is looked at: the held-back detach above is what shows the wait.
  reader.join();
  EXPECT_EQ(readResult, 0);
}

TEST_F(ZebusbThreadTest, CloseFromAnotherThreadWaitsForTheTransferAndReopenWorks) {
  auto* panel = OpenPanel(300);
  std::atomic<int> readResult{-1};
  std::thread reader([&] {
    uint8_t buffer[64];
    readResult = ZEBUSB_GetData(buffer, sizeof buffer);
  });
  ASSERT_TRUE(bus_.WaitForBlockedRead(panel, milliseconds(5000)));
  ZEBUSB_CloseDevice();
  // The close came back only after the read had left the device; the reader
  // thread may not have stored its result yet on a loaded machine.
  EXPECT_EQ(bus_.BlockedReads(panel), 0);
  reader.join();
  EXPECT_EQ(readResult, 0);
  EXPECT_EQ(bus_.Uninits(), 1);

  ASSERT_EQ(ZEBUSB_OpenDevice(), ZEBUSB_STATUS_SUCCESS);
  bus_.QueueInput(panel, {3});
  uint8_t byte = 0;
  EXPECT_EQ(ZEBUSB_GetData(&byte, 1), 1);
}

TEST_F(ZebusbThreadTest, ReadersWritersAndAnUnplugTogether) {
  auto* panel = OpenPanel(200);
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::atomic<bool> gone{false};
  std::atomic<long> sentWhenGone{0};  // by calls begun after the unplug was delivered
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      std::vector<uint8_t> block(256, 0xAB);
      while (!stop) {
        const bool after = gone;
        const long n = ZEBUSB_SendData(block.data(), 256);
        sent += n;
        if (after) sentWhenGone += n;
      }
    });
    threads.emplace_back([&] {
      std::vector<uint8_t> buffer(100);
      while (!stop) ZEBUSB_GetData(buffer.data(), 100);
    });
  }
  for (int i = 0; i < 20; ++i) {
    bus_.QueueInput(panel, std::vector<uint8_t>(150, static_cast<uint8_t>(i)));
    std::this_thread::sleep_for(milliseconds(2));
  }
  // A loaded machine may not have run a writer yet: the unplug must meet
  // transfers that really moved data.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
  while (sent == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(2));
  bus_.Unplug(panel);
  ASSERT_TRUE(bus_.WaitDelivered(milliseconds(5000)));
  gone = true;
  std::this_thread::sleep_for(milliseconds(50));
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(sentWhenGone, 0);  // nothing moves once the panel is gone
  EXPECT_GT(sent, 0);
}

}  // namespace

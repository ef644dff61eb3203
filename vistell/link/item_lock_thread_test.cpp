// The values of the items stay readable while the panel is slow to answer a
// poll or a write: the elements read them under the view lock, so a reader
// that waited for the panel would hold up every frame. The panel here holds
// its answer until the test has read; the answers are written by hand from
// the packet layout (see hand_panel.h).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/globals.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/globals.h"
#include "vistell/link/testing/hand_panel.h"
#include "vistell/link/virtual_comm.h"

namespace {

using handpanel::HandPanel;
using handpanel::Step;

constexpr uint32_t kPoll = 22, kWrite = 20;
// Long enough for a free lock on a loaded machine, far shorter than the
// panel's hold, which only the test ends.
constexpr auto kBound = std::chrono::seconds(3);

// Screen data with one window (screen 1) and one 4-byte value.
std::vector<uint8_t> ScreenData(uint32_t value) {
  platform::ByteWriter w;
  w.U32LE(44);
  w.Zeros(44);
  w.U32LE(23 + 4);
  w.U16LE(1);
  w.U8(0);
  w.Zeros(16);
  w.U32LE(value);
  return w.Release();
}

// An answer the panel holds until Release: Arrived says the request came.
class HeldAnswer {
 public:
  handpanel::Script Script(std::vector<uint8_t> payload) {
    return [this, payload](int fd, const uint8_t* request) {
      std::unique_lock<std::mutex> hold(mutex_);
      arrived_ = true;
      changed_.notify_all();
      changed_.wait_for(hold, std::chrono::seconds(20), [this] { return released_; });
      const std::vector<uint8_t> out = handpanel::Answer(request, Step{handpanel::How::kInTime, payload});
      ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    };
  }
  bool Arrived() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [this] { return arrived_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool released_ = false;
};

// Item 1 of screen 1: one 4-byte value (size code 3), read into `value`.
ItemDescriptor WordItem(uint8_t* value = nullptr, size_t capacity = 0) {
  ItemDescriptor item;
  item.memLen = 3;
  item.count = 1;
  item.value = value;
  item.valueCapacity = capacity;
  return item;
}

class ItemLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    g_SessionLink.Open();
  }
  void TearDown() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
};

TEST_F(ItemLockTest, AValueIsReadWhileThePanelHoldsItsAnswer) {
  const struct {
    const char* name;
    uint32_t held;  // the request whose answer the panel holds
  } cases[] = {{"poll", kPoll}, {"write", kWrite}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldAnswer answer;
    HandPanel panel([&](uint32_t command, int) {
      if (command != c.held) return Step{};
      return Step(answer.Script(command == kPoll ? ScreenData(0x01020304) : std::vector<uint8_t>{}));
    });
    VirtualComm vc;
    ASSERT_NE(0, vc.Client().Connect(panel.Port(), "127.0.0.1"));
    ItemDescriptor item = WordItem();
    vc.RegisterItem(1, 1, &item);
    uint8_t written[4] = {9, 8, 7, 6};
    std::thread asker([&] {
      if (c.held == kPoll) {
        vc.Poll();
      } else {
        ItemDescriptor write = WordItem(written, sizeof written);
        vc.WriteItem(1, 1, &write);
      }
    });
    ASSERT_TRUE(answer.Arrived());
    auto read = std::async(std::launch::async, [&vc] {
      uint8_t value[4] = {};
      ItemDescriptor d = WordItem(value, sizeof value);
      return vc.ReadItem(1, 1, &d);
    });
    const bool inTime = read.wait_for(kBound) == std::future_status::ready;
    answer.Release();
    EXPECT_TRUE(inTime) << "the read waited for the panel's answer";
    EXPECT_EQ(1, read.get());
    asker.join();
  }
}

// The poll's answer fills the items it was asked for, as the panel sent it.
TEST_F(ItemLockTest, ThePollFillsTheValueWhenItsAnswerComes) {
  HandPanel panel([](uint32_t command, int) {
    return command == kPoll ? Step{handpanel::How::kInTime, ScreenData(0x01020304)} : Step{};
  });
  VirtualComm vc;
  ASSERT_NE(0, vc.Client().Connect(panel.Port(), "127.0.0.1"));
  ItemDescriptor item = WordItem();
  vc.RegisterItem(1, 1, &item);
  vc.Poll();
  uint8_t value[4] = {};
  item = WordItem(value, sizeof value);
  ASSERT_EQ(1, vc.ReadItem(1, 1, &item));
  EXPECT_EQ(0x01020304u, platform::LoadU32LE(value));
}

}  // namespace

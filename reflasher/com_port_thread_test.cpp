// The serial port on a pseudo-terminal pair: its line settings, its queue of
// messages, and where received bytes go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "reflasher/com_port.h"

namespace {

class Owner : public CComPortOwner {
 public:
  bool CollectsRawBytes() const override { return raw.load(); }
  void StoreReceivedByte(uint8_t byte) override { stored.push_back(byte); }  // under the port's lock
  void ParseCommandByte(uint8_t byte, int phase) override {
    std::lock_guard<std::mutex> lock(mutex);
    parsed.emplace_back(byte, phase);
  }
  void ResendCommandBlock() override { ++resends; }

  std::atomic<bool> raw{true};
  std::vector<uint8_t> stored;
  std::mutex mutex;
  std::vector<std::pair<uint8_t, int>> parsed;
  std::atomic<int> resends{0};
};

class ComPortTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    SetComDevicePath(3, name);
  }
  void TearDown() override {
    SetComDevicePath(3, "");
    close(master_);
    close(slave_);
  }

  std::string ReadFromLine(size_t n) {
    std::string got;
    char buffer[256];
    for (int tries = 0; got.size() < n && tries < 100; ++tries) {
      pollfd in{master_, POLLIN, 0};
      if (poll(&in, 1, 20) > 0) {
        const ssize_t r = read(master_, buffer, sizeof buffer);
        if (r > 0) got.append(buffer, static_cast<size_t>(r));
      }
    }
    return got;
  }

  int master_ = -1, slave_ = -1;
  Owner owner_;
};

TEST_F(ComPortTest, MissingPortOpensNothing) {
  SetComDevicePath(9, "/nonexistent/ttyS8");
  CComPort port;
  EXPECT_FALSE(port.Open(&owner_, 9, 9600, 'E', 8, 1, 0x89));
  EXPECT_FALSE(port.StartMonitoring());
  EXPECT_FALSE(port.IsMonitoring());
  SetComDevicePath(9, "");
  EXPECT_EQ(ComDevicePath(9), "/dev/ttyS8");
}

TEST_F(ComPortTest, LineSettingsOfTheHandshake) {
  CComPort port;
  ASSERT_TRUE(port.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
  termios tio{};
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  // (A pseudo-terminal carries no parity bit, so PARENB cannot be seen here.)
  EXPECT_EQ(tio.c_cflag & (PARODD | CSIZE | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_iflag & (INPCK | IXON | IXOFF), 0u);
  // Reopening at another rate; an unknown rate fails.
  ASSERT_TRUE(port.Open(&owner_, 3, 115200, 'E', 8, 1, 0x89));
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_FALSE(port.Open(&owner_, 3, 1000, 'E', 8, 1, 0x89));
}

TEST_F(ComPortTest, LineIsNotShared) {
  CComPort first, second;
  ASSERT_TRUE(first.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
  EXPECT_FALSE(second.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
  first.Close();
  EXPECT_TRUE(second.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
}

TEST_F(ComPortTest, QueuedMessagesGoOutWholeAndInOrder) {
  CComPort port;
  ASSERT_TRUE(port.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
  EXPECT_FALSE(port.QueueWrite("early", 5));  // not monitoring yet
  ASSERT_TRUE(port.StartMonitoring());
  EXPECT_TRUE(port.QueueWrite("first,", 6));
  EXPECT_TRUE(port.QueueWrite("second,", 7));
  EXPECT_TRUE(port.QueueWrite("last", 4));
  port.Shutdown();  // what was queued still goes out
  EXPECT_EQ(ReadFromLine(17), "first,second,last");
  EXPECT_FALSE(port.QueueWrite("after", 5));
}

TEST_F(ComPortTest, ReceivedBytesGoToTheBufferOrTheParser) {
  CComPort port;
  ASSERT_TRUE(port.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
  ASSERT_TRUE(port.StartMonitoring());
  // The monitor starts by dropping what waits on the line; answer only after
  // something was sent, as a panel does.
  ASSERT_TRUE(port.QueueWrite("$", 1));
  ASSERT_EQ(ReadFromLine(1), "$");
  ASSERT_EQ(write(master_, "ACK$", 4), 4);
  for (int i = 0; i < 100; ++i) {
    {
      platform::MutexLock lock(port.ReceiveLock());
      if (owner_.stored.size() >= 4) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    platform::MutexLock lock(port.ReceiveLock());
    EXPECT_EQ(std::string(owner_.stored.begin(), owner_.stored.end()), "ACK$");
  }
  owner_.raw.store(false);
  port.SetPhase(2);
  ASSERT_EQ(write(master_, "NAK", 3), 3);
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> lock(owner_.mutex);
      if (owner_.parsed.size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  port.Shutdown();
  std::lock_guard<std::mutex> lock(owner_.mutex);
  ASSERT_EQ(owner_.parsed.size(), 3u);
  EXPECT_EQ(owner_.parsed[0], std::make_pair(uint8_t{'N'}, 2));
}

TEST_F(ComPortTest, OwnerServesThePortWithoutAThread) {
  CComPort port;
  port.SetOwnThread(false);
  ASSERT_TRUE(port.Open(&owner_, 3, 9600, 'E', 8, 1, 0x89));
  ASSERT_TRUE(port.StartMonitoring());
  EXPECT_TRUE(port.IsMonitoring());
  ASSERT_TRUE(port.QueueWrite("$", 1));
  port.Service();
  ASSERT_EQ(ReadFromLine(1), "$");
  ASSERT_EQ(write(master_, "ACK$", 4), 4);
  // The bytes reach the near end a moment after they were written.
  for (int i = 0; i < 100 && owner_.stored.size() < 4; ++i) {
    port.Service();
    if (owner_.stored.size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::string(owner_.stored.begin(), owner_.stored.end()), "ACK$");
  // What was queued and not yet served still goes out when the port stops.
  ASSERT_TRUE(port.QueueWrite("end", 3));
  port.Shutdown();
  EXPECT_FALSE(port.IsMonitoring());
  EXPECT_EQ(ReadFromLine(3), "end");
  port.Service();  // stopped: nothing more is taken from the line
  ASSERT_EQ(write(master_, "X", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  port.Service();
  EXPECT_EQ(owner_.stored.size(), 4u);
}

}  // namespace

#include "vistell/link/queued_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "vistell/link/testing/http_server_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback connection: `server` is attached to the queued connection, the
// test reads and writes on `peer`.
class QueuedConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { connection_.Attach(Connect(0)); }
  void TearDown() override {
    if (peer_ >= 0) ::close(peer_);
    platform::SetTickSource(nullptr);
  }

  // Makes a new loopback pair: the test's end in peer_, the other returned.
  int Connect(int peerReceiveBuffer) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    peer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peerReceiveBuffer) ::setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &peerReceiveBuffer, sizeof peerReceiveBuffer);
    EXPECT_EQ(::connect(peer_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int fd = ::accept(listener, nullptr, nullptr);
    EXPECT_GE(fd, 0);
    ::close(listener);
    return fd;
  }

  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
  }

  CAsyncTcpClientSocket connection_;
  int peer_ = -1;
};

TEST_F(QueuedConnectionTest, WritesArriveInOrderBeforeTheClose) {
  // Large enough that the socket takes only part at once and the writer sends the rest.
  const std::string first = Pattern(8 << 20);
  const std::string second = "and the second";
  EXPECT_EQ(connection_.Write(first.data(), static_cast<int>(first.size()), 0), 0);
  EXPECT_EQ(connection_.Write(second.data(), static_cast<int>(second.size()), 0), 0);
  std::string received;
  bool closed = false;
  std::thread reader([&] { received = link_test::ReadUntilClosed(peer_, 5000, &closed); });
  connection_.Close();
  reader.join();
  EXPECT_TRUE(closed);
  ASSERT_EQ(received.size(), first.size() + second.size());
  EXPECT_TRUE(received == first + second);  // no byte repeated or lost
  EXPECT_FALSE(connection_.HasHandle());
  const auto start = Clock::now();
  connection_.Close();  // the second close finds nothing to do
  // Not a writer's wait for a stalled peer: halfway to its limit.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(CAsyncTcpClientSocket::kStallLimitMs / 2));
}

// However much of a head-and-body write the socket takes at once, the peer
// gets the head, then the body, each byte once, then what was written next.
TEST_F(QueuedConnectionTest, HeadAndBodyArriveJoinedWhereverTheSocketCutsThem) {
  ::close(peer_);
  peer_ = -1;
  connection_.Close();
  const struct {
    size_t head, body;
  } cases[] = {{8 << 20, 100}, {100, 8 << 20}, {300, 200}, {0, 100}, {100, 0}};
  for (const auto& c : cases) {
    CAsyncTcpClientSocket connection;
    connection.Attach(Connect(0));
    const std::string head = Pattern(c.head);
    const std::string body = Pattern(c.body + 13).substr(13);
    const std::string after = "written after";
    EXPECT_EQ(connection.Write(head.data(), static_cast<int>(head.size()), body.data(), static_cast<int>(body.size())), 0);
    connection.Write(after.data(), static_cast<int>(after.size()), 0);
    connection.CloseWhenSent();
    bool closed = false;
    const std::string received = link_test::ReadUntilClosed(peer_, 5000, &closed);
    EXPECT_TRUE(closed) << c.head << "+" << c.body;
    EXPECT_EQ(received.size(), head.size() + body.size() + after.size()) << c.head << "+" << c.body;
    EXPECT_TRUE(received == head + body + after) << c.head << "+" << c.body;
    ::close(peer_);
    peer_ = -1;
  }
}

TEST_F(QueuedConnectionTest, ReceiveTimesOutOnASilentPeer) {
  char buffer[16];
  const auto start = Clock::now();
  EXPECT_EQ(connection_.Receive(buffer, sizeof buffer, 500), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
  ::send(peer_, "hello", 5, 0);
  EXPECT_EQ(connection_.Receive(buffer, sizeof buffer, 500), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ::shutdown(peer_, SHUT_WR);
  EXPECT_EQ(connection_.Receive(buffer, sizeof buffer, 500), 0);
}

TEST_F(QueuedConnectionTest, CloseWhenSentReturnsAtOnceAndStillDelivers) {
  const std::string answer = Pattern(8 << 20);
  connection_.Write(answer.data(), static_cast<int>(answer.size()), 0);
  const auto start = Clock::now();
  connection_.CloseWhenSent();
  // It leaves the delivery to the writer rather than waiting for it, which
  // a peer that reads nothing would keep up to the stall limit.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(CAsyncTcpClientSocket::kStallLimitMs / 2));
  EXPECT_FALSE(connection_.HasHandle());
  bool closed = false;
  std::string received = link_test::ReadUntilClosed(peer_, 5000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(received == answer);
}

TEST_F(QueuedConnectionTest, ARetiredWriterFinishesAfterTheConnectionIsGone) {
  WriterRetirement retirement;
  auto* connection = new CAsyncTcpClientSocket(&retirement);
  ::close(peer_);
  connection_.Close();
  connection->Attach(Connect(0));
  const std::string answer = Pattern(8 << 20);
  connection->Write(answer.data(), static_cast<int>(answer.size()), 0);
  connection->CloseWhenSent();
  connection->Close();
  delete connection;  // does not wait for the reader below
  EXPECT_EQ(retirement.Count(), 1u);
  bool closed = false;
  std::string received = link_test::ReadUntilClosed(peer_, 5000, &closed);
  EXPECT_TRUE(received == answer);
  ::close(peer_);  // ends the writer's wait for the peer's close
  peer_ = -1;
  for (int i = 0; i < 300 && retirement.Count() != 0; ++i) {
    retirement.JoinFinished();
    platform::SleepMs(10);
  }
  EXPECT_EQ(retirement.Count(), 0u);
}

TEST_F(QueuedConnectionTest, APeerThatTakesNothingIsGivenUp) {
  ::close(peer_);
  peer_ = -1;
  connection_.Close();
  connection_.Attach(Connect(4096));
  link_test::SkewedTicks ticks;
  const std::string answer = Pattern(16 << 20);
  connection_.Write(answer.data(), static_cast<int>(answer.size()), 0);
  std::atomic<bool> done{false};
  std::thread closer([&] {
    connection_.Close();
    done = true;
  });
  platform::SleepMs(700);
  EXPECT_FALSE(done.load());  // still trying
  ticks.Advance(CAsyncTcpClientSocket::kStallLimitMs + 1000);
  for (int i = 0; i < 300 && !done.load(); ++i) platform::SleepMs(10);
  EXPECT_TRUE(done.load());
  closer.join();
}

// Every descriptor given is closed: the first of a wake-up (between Flushes) at
// once, the few after it by Flush, the many of a busy wake-up by the thread,
// all of them by Stop at the latest; and the closer starts again after a Stop.
TEST(DescriptorCloserTest, ClosesWhatItIsGivenAndStartsAgainAfterStop) {
  DescriptorCloser closer;
  // The read end of a pipe whose write end was given to the closer.
  auto give = [&closer] {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);  // a read end still written to fails at once
    closer.Close(ends[1]);
    return ends[0];
  };
  auto closedWithin = [](int readEnd, int ms) {
    char byte;
    for (int waited = 0;; waited += 10) {
      if (::read(readEnd, &byte, 1) == 0) return true;  // end of file: the write end is closed
      if (waited >= ms) return false;
      platform::SleepMs(10);
    }
  };
  for (const char* round : {"first", "after a stop"}) {
    // A lone answer is closed before anything else happens.
    const int lone = give();
    EXPECT_TRUE(closedWithin(lone, 0)) << round;
    closer.Flush();
    // A few in one wake-up: the first at once, the rest by the Flush.
    std::vector<int> few = {give(), give(), give()};
    EXPECT_TRUE(closedWithin(few[0], 0)) << round;
    EXPECT_FALSE(closedWithin(few[1], 0)) << round;
    closer.Flush();
    for (int fd : few) EXPECT_TRUE(closedWithin(fd, 0)) << round;
    // A busy wake-up hands batches to the thread, and its rest with them.
    std::vector<int> busy;
    for (size_t i = 0; i < 2 * DescriptorCloser::kBatch + 2; ++i) busy.push_back(give());
    closer.Flush();
    for (int fd : busy) EXPECT_TRUE(closedWithin(fd, 2000)) << round;
    std::vector<int> many;
    for (int i = 0; i < 200; ++i) many.push_back(give());
    closer.Stop();
    for (int fd : many) EXPECT_TRUE(closedWithin(fd, 0)) << round;
    for (int fd : few) ::close(fd);
    for (int fd : busy) ::close(fd);
    for (int fd : many) ::close(fd);
    ::close(lone);
  }
}

}  // namespace

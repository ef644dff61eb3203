#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "vistell/link/tcp_client_socket.h"
#include "vistell/link/tcp_server_socket.h"

namespace {

struct SeenEvent {
  int event;
  int32_t id;
};

// Records every event; answers data by echoing it back.
class EchoServer : public CTcpServerSocket {
 public:
  ~EchoServer() override { Stop(); }
  void SetLimit(int limit) { connectionLimit_ = limit; }
  void OnEvent(int event, int32_t id) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      events_.push_back({event, id});
    }
    if (event == kServerEventData) {
      CTcpClientSocket* connection = FindConnection(id);
      char buf[256];
      int n = connection->Receive(buf, connection->BytesAvailable() > 256 ? 256 : connection->BytesAvailable(), 100);
      if (n > 0) connection->Send(buf, n);
    }
  }
  std::vector<SeenEvent> Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  bool WaitFor(int event, int32_t id) {
    for (int i = 0; i < 300; ++i) {
      for (const auto& e : Events())
        if (e.event == event && (id == 0 || e.id == id)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<SeenEvent> events_;
};

uint16_t PortOf(CTcpServerSocket& server) {
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  return port;
}

std::atomic<int> g_callbackCalls{0};
void CountingCallback(CTcpServerSocket*, int, int32_t) { ++g_callbackCalls; }

TEST(TcpServerSocket, AcceptsEchoesAndReportsTheClose) {
  CTcpServerSocket::SetConnectionIdCounter(0);
  EchoServer server;
  g_callbackCalls = 0;
  ASSERT_EQ(server.Start(0, "127.0.0.1", CountingCallback), 1);
  CTcpClientSocket client;
  ASSERT_EQ(client.Connect(PortOf(server), "127.0.0.1"), 1);
  ASSERT_TRUE(server.WaitFor(kServerEventAccepted, 1));
  ASSERT_EQ(client.Send("hello", 5), 5);
  char buf[8] = {};
  EXPECT_EQ(client.Receive(buf, 5, 2000), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(server.ConnectionCount(), 1);
  client.Close();
  ASSERT_TRUE(server.WaitFor(kServerEventClosed, 1));
  EXPECT_EQ(server.FindConnection(1), nullptr);
  EXPECT_EQ(server.ConnectionCount(), 0);
  EXPECT_GE(g_callbackCalls.load(), 3);
  server.Stop();
  EXPECT_FALSE(server.IsRunning());
}

TEST(TcpServerSocket, ConnectionOverTheLimitIsClosedWithoutEvent) {
  EchoServer server;
  server.SetLimit(3);  // room for limit - 1 = 2 connections
  ASSERT_EQ(server.Start(0, "127.0.0.1", nullptr), 1);
  CTcpClientSocket a, b, c;
  ASSERT_EQ(a.Connect(PortOf(server), "127.0.0.1"), 1);
  ASSERT_EQ(b.Connect(PortOf(server), "127.0.0.1"), 1);
  for (int i = 0; i < 300 && server.ConnectionCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(c.Connect(PortOf(server), "127.0.0.1"), 1);
  char buf[4];
  EXPECT_EQ(c.Receive(buf, 4, 2000), -1);  // closed by the server at once
  EXPECT_EQ(server.ConnectionCount(), 2);
  int accepted = 0;
  for (const auto& e : server.Events()) accepted += e.event == kServerEventAccepted;
  EXPECT_EQ(accepted, 2);
}

TEST(TcpServerSocket, IdsWrapToOneAndSkipIdsInUse) {
  CTcpServerSocket::SetConnectionIdCounter(0);
  EchoServer server;
  ASSERT_EQ(server.Start(0, "127.0.0.1", nullptr), 1);
  CTcpClientSocket first;
  ASSERT_EQ(first.Connect(PortOf(server), "127.0.0.1"), 1);
  ASSERT_TRUE(server.WaitFor(kServerEventAccepted, 1));
  CTcpServerSocket::SetConnectionIdCounter(999999998);
  CTcpClientSocket second, third;
  ASSERT_EQ(second.Connect(PortOf(server), "127.0.0.1"), 1);
  ASSERT_TRUE(server.WaitFor(kServerEventAccepted, 999999999));
  ASSERT_EQ(third.Connect(PortOf(server), "127.0.0.1"), 1);
  EXPECT_TRUE(server.WaitFor(kServerEventAccepted, 2));  // 1 is still in use
}

TEST(TcpServerSocket, DeletingARunningServerClosesItsConnections) {
  auto* server = new CTcpServerSocket();
  ASSERT_EQ(server->Start(0, "127.0.0.1", CountingCallback), 1);
  CTcpClientSocket client;
  ASSERT_EQ(client.Connect(PortOf(*server), "127.0.0.1"), 1);
  for (int i = 0; i < 300 && server->ConnectionCount() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client.Send("x", 1);
  delete server;
  char buf[4];
  EXPECT_EQ(client.Receive(buf, 1, 1000), -1);
}

TEST(TcpServerSocket, StartFailsOnATakenPort) {
  EchoServer a, b;
  ASSERT_EQ(a.Start(0, "127.0.0.1", nullptr), 1);
  uint16_t port = PortOf(a);
  EXPECT_EQ(b.Start(port, "127.0.0.1", nullptr), 0);
  EXPECT_FALSE(b.IsRunning());
}

}  // namespace

namespace {

TEST(TcpClientSocket, ConcurrentClosesCloseTheDescriptorOnce) {
  CTcpServerSocket server;
  ASSERT_EQ(server.Start(0, "127.0.0.1", nullptr), 1);
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  for (int round = 0; round < 20; ++round) {
    CTcpClientSocket client;
    ASSERT_EQ(client.Connect(port, "127.0.0.1"), 1);
    std::vector<std::thread> closers;
    for (int i = 0; i < 4; ++i) closers.emplace_back([&] { client.Close(); });
    for (auto& t : closers) t.join();
    EXPECT_FALSE(client.HasHandle());
  }
  // The server's own descriptor survived every one of those closes.
  CTcpClientSocket last;
  EXPECT_EQ(last.Connect(port, "127.0.0.1"), 1);
}

TEST(TcpServerSocket, HandlerThatReadsNothingIsAskedAgainLater) {
  static std::atomic<int> dataEvents{0};
  dataEvents = 0;
  CTcpServerSocket server;
  ASSERT_EQ(server.Start(0, "127.0.0.1", [](CTcpServerSocket*, int event, int32_t) {
    if (event == kServerEventData) ++dataEvents;
  }), 1);
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  CTcpClientSocket client;
  ASSERT_EQ(client.Connect(port, "127.0.0.1"), 1);
  client.Send("unread", 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  // Reported again on each walk (about every 100 ms), not in a busy loop.
  EXPECT_GE(dataEvents.load(), 2);
  EXPECT_LE(dataEvents.load(), 10);
}

}  // namespace

// While the server thread is held up (here by its first connection's
// event), clients that connect meanwhile wait in the listen queue: a burst
// of 40 all complete their handshake at once instead of having their
// connection attempts dropped and retried a second later.
class StallingServer : public CTcpServerSocket {
 public:
  ~StallingServer() override {
    release_ = true;
    Stop();
  }
  void OnEvent(int event, int32_t) override {
    if (event != kServerEventAccepted || stalled_.exchange(true)) return;
    while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::atomic<bool> stalled_{false}, release_{false};
};

TEST(TcpServerSocket, ABurstOfConnectionsWaitsInTheListenQueue) {
  StallingServer server;
  ASSERT_EQ(server.Start(0, "127.0.0.1", nullptr), 1);
  CTcpClientSocket first;
  ASSERT_EQ(first.Connect(PortOf(server), "127.0.0.1"), 1);
  for (int i = 0; i < 300 && !server.stalled_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(server.stalled_.load());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(PortOf(server));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> fds;
  for (int i = 0; i < 40; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    fds.push_back({fd, POLLOUT, 0});
  }
  // A dropped attempt is first retried after a second.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  size_t done = 0;
  while (done < fds.size() && std::chrono::steady_clock::now() < until) {
    ::poll(fds.data(), fds.size(), 20);
    done = 0;
    for (pollfd& p : fds) {
      int error = -1;
      socklen_t size = sizeof error;
      if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) ++done;
    }
  }
  EXPECT_EQ(done, fds.size());
  for (pollfd& p : fds) ::close(p.fd);
  server.release_ = true;
}

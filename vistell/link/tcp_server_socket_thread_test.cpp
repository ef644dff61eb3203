/*
 * Runs the listening socket, and the HTTP server built on it, against real loopback clients and
 * checks which events come, in what order and for which connection id. The recording server
 * subclasses note events on the worker thread under a mutex of their own, while the test thread
 * polls those records or the connection count with bounded waits. Servers listen on port 0 and the
 * tests read the chosen port back, so runs do not collide. Connection ids come from one
 * process-wide counter, so a test that names an id sets the counter first.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/http_server.h"
#include "vistell/link/tcp_client_socket.h"
#include "vistell/link/tcp_server_socket.h"
#include "vistell/link/testing/http_server_test_util.h"

namespace {

struct SeenEvent {
  int event;
  int32_t id;
};

// Records every event; answers data by echoing it back.
class EchoServer : public CTcpServerSocket {
 public:
  // Must stop the worker here: by the time the base destructor runs, mutex_ and events_ are gone,
  // and the worker could still be inside this OnEvent.
  ~EchoServer() override { Stop(); }
  // Call before Start: connectionLimit_ is a plain int, neither atomic nor guarded by lock_, and
  // the worker runs from Start on.
  void SetLimit(int limit) { connectionLimit_ = limit; }
  void OnEvent(int event, int32_t id) override {
    {
      // Held for the record alone, so a Receive that waits up to 100 ms below does not keep the
      // test thread out of Events().
      std::lock_guard<std::mutex> hold(mutex_);
      events_.push_back({event, id});
    }
    if (event == kServerEventData) {
      // The worker holds the server's lock during the event, so the pointer stays good until this
      // handler returns.
      CTcpClientSocket* connection = FindConnection(id);
      char buf[256];
      int n = connection->Receive(buf, connection->BytesAvailable() > 256 ? 256 : connection->BytesAvailable(), 100);
      // Zero or a negative result brought no bytes, so nothing is echoed.
      if (n > 0) connection->Send(buf, n);
    }
  }
  // Returns a copy taken under the mutex; the caller can walk it while the worker appends more.
  std::vector<SeenEvent> Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  // Searches the whole record, so an event that came before the call counts too. id 0 matches any
  // connection. Gives up after 300 sleeps of 10 ms, about 3 seconds.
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

// Gives the port the system picked for a Start on port 0.
uint16_t PortOf(CTcpServerSocket& server) {
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  return port;
}

// The callback is a plain function pointer with no object to count in, hence a global; atomic
// because the worker increments it while the test thread reads it.
std::atomic<int> g_callbackCalls{0};
void CountingCallback(CTcpServerSocket*, int, int32_t) { ++g_callbackCalls; }

TEST(TcpServerSocket, AcceptsEchoesAndReportsTheClose) {
  // The counter holds the last id given, so after 0 the first connection gets id 1, which the
  // waits below name.
  CTcpServerSocket::SetConnectionIdCounter(0);
  EchoServer server;
  g_callbackCalls = 0;
  ASSERT_EQ(server.Start(0, "127.0.0.1", CountingCallback), 1);
  CTcpClientSocket client;
  ASSERT_EQ(client.Connect(PortOf(server), "127.0.0.1"), 1);
  ASSERT_TRUE(server.WaitFor(kServerEventAccepted, 1));
  ASSERT_EQ(client.Send("hello", 5), 5);
  // Five bytes are read into eight zeroed ones, which leaves the terminator EXPECT_STREQ needs.
  char buf[8] = {};
  EXPECT_EQ(client.Receive(buf, 5, 2000), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(server.ConnectionCount(), 1);
  client.Close();
  ASSERT_TRUE(server.WaitFor(kServerEventClosed, 1));
  EXPECT_EQ(server.FindConnection(1), nullptr);
  EXPECT_EQ(server.ConnectionCount(), 0);
  // At least accepted, data and closed. Not an exact count, since TCP may deliver the five bytes
  // in more than one piece.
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
  // Connect returns once the kernel has finished the handshake, perhaps before the worker accepts.
  // Waiting for both makes sure that c is the one that finds the server full.
  for (int i = 0; i < 300 && server.ConnectionCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Still succeeds, because the kernel completes the handshake from the listen queue; the refusal
  // shows at the read below.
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
  // The first connection must hold id 1 before the counter is moved, or it would take an id from
  // the top of the range.
  ASSERT_TRUE(server.WaitFor(kServerEventAccepted, 1));
  // The second connection gets 999999999, the highest id. The third wraps to 1, finds it held by
  // the first and moves on to 2.
  CTcpServerSocket::SetConnectionIdCounter(999999998);
  CTcpClientSocket second, third;
  ASSERT_EQ(second.Connect(PortOf(server), "127.0.0.1"), 1);
  ASSERT_TRUE(server.WaitFor(kServerEventAccepted, 999999999));
  ASSERT_EQ(third.Connect(PortOf(server), "127.0.0.1"), 1);
  EXPECT_TRUE(server.WaitFor(kServerEventAccepted, 2));  // 1 is still in use
}

TEST(TcpServerSocket, DeletingARunningServerClosesItsConnections) {
  // A plain CTcpServerSocket overrides nothing, so here the base destructor can stop the worker by
  // itself.
  auto* server = new CTcpServerSocket();
  ASSERT_EQ(server->Start(0, "127.0.0.1", CountingCallback), 1);
  CTcpClientSocket client;
  ASSERT_EQ(client.Connect(PortOf(*server), "127.0.0.1"), 1);
  // Without this wait the delete could come before the connection was accepted, and no entry would
  // be there to close.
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
  // Port a is still listening on this port, so the bind fails: Start returns 0 and leaves the
  // server not running.
  EXPECT_EQ(b.Start(port, "127.0.0.1", nullptr), 0);
  EXPECT_FALSE(b.IsRunning());
}

}  // namespace

namespace {

// Descriptor numbers are reused across the process. A second close of the same number could hit
// one that was opened in between, such as the server's end of a connection, so four threads race
// through Close in 20 rounds.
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
  // Static, so the lambda needs no capture and still converts to the plain function pointer Start
  // takes.
  static std::atomic<int> dataEvents{0};
  // A static keeps its value when the test is repeated in one process.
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
  // In 450 ms there is room for the first report and about four walks; the bounds of 2 and 10
  // leave slack for a slow machine.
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
    // Must come before Stop: the worker may be looping in OnEvent, and Stop would wait for it
    // without end.
    release_ = true;
    Stop();
  }
  void OnEvent(int event, int32_t) override {
    // exchange returns the old value, so the first accepted event stalls the worker and later ones
    // pass straight through.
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
    // Non-blocking, so connect returns at once and all 40 attempts are under way together.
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
    // Counted afresh after each poll, which rewrites every revents; a connected socket stays
    // writable and is counted again.
    done = 0;
    for (pollfd& p : fds) {
      int error = -1;
      socklen_t size = sizeof error;
      // A failed attempt raises POLLOUT as well, so the socket's pending error is looked at too.
      if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) ++done;
    }
  }
  EXPECT_EQ(done, fds.size());
  for (pollfd& p : fds) ::close(p.fd);
  server.release_ = true;
}

namespace {

// Records, by connection, the events the server fires, then lets the server
// handle them as it always does.
class RecordingHttpServer : public CHttpServer {
 public:
  ~RecordingHttpServer() override { Stop(); }
  void OnEvent(int event, int32_t id) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      events_[id].push_back(event);
      if (event == kServerEventAccepted) accepted_.push_back(id);
    }
    // Runs after the record is made and its mutex released, so an effect of the handling that a
    // client can see comes after its event was noted.
    CHttpServer::OnEvent(event, id);
  }
  // Looking up an unknown id adds an empty entry to the map, so even this read needs the mutex.
  std::vector<int> EventsOf(int32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_[id];
  }
  // In order of acceptance, so the last element is the newest connection.
  std::vector<int32_t> Accepted() {
    std::lock_guard<std::mutex> hold(mutex_);
    return accepted_;
  }
  // Waits, a bounded time, until pred holds.
  template <typename Pred>
  bool WaitUntil(Pred pred, int ms) {
    // Tests pred before the first sleep, and adds up the sleeps, not the time pred takes, so the
    // real wait can run past ms.
    for (int waited = 0; !pred(); waited += 10) {
      if (waited >= ms) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<int32_t, std::vector<int>> events_;
  std::vector<int32_t> accepted_;
};

// The body a request for "big" gets: larger than one send takes at once.
std::string BigBody() {
  std::string body(256 * 1024, '\0');
  // The i / 1000 term shifts the pattern every 1000 bytes, so that a lost or misplaced piece
  // shows. Byte 1000 is 'h' (7001 % 26 = 7), where 7 * i alone would give 'g'.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
  return body;
}

// Answers the path "/big", which arrives here without its slash; other text gets -1. On success
// the buffer passes to the caller through Release, and the result is its length.
int32_t AnswerBig(void*, const char* text, int32_t, uint8_t** body, int32_t) {
  if (std::strcmp(text, "big") != 0) return -1;
  static const std::string big = BigBody();
  ReplyBuffer answer(AllocRpcBuffer(big.size()));
  std::memcpy(answer.get(), big.data(), big.size());
  *body = answer.Release();
  return static_cast<int32_t>(big.size());
}

// Loopback clients that never send a byte, closed with the object.
struct IdleClients {
  ~IdleClients() {
    for (int fd : fds) ::close(fd);
  }
  // Whether the server closed every one of them (each reads as ended).
  bool AllClosedByPeer() const {
    for (int fd : fds) {
      char byte;
      pollfd p{fd, POLLIN, 0};
      // recv returns 0 just for an orderly end. Waiting data, a reset or a socket with nothing to
      // report makes the result false.
      if (::poll(&p, 1, 0) != 1 || ::recv(fd, &byte, 1, MSG_DONTWAIT) != 0) return false;
    }
    return true;
  }
  std::vector<int> fds;
};

class CrowdedServerTest : public ::testing::Test {
 protected:
  static constexpr int kIdle = 3000;

  void SetUp() override {
    // Both ends of every connection live in this process.
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // Two descriptors for each of 3000 connections and 512 for everything else: 6512.
    const rlim_t need = 2 * kIdle + 512;
    if (saved_.rlim_cur < need) {
      // The soft limit can be raised no further than the hard one, so a lower hard limit skips the
      // test instead of failing it.
      if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < need) GTEST_SKIP() << "needs " << need << " descriptors";
      rlimit raised = saved_;
      raised.rlim_cur = need;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    // Comes after the limit is raised, because Start sets the descriptor cap that bounds how many
    // connections are kept.
    ASSERT_EQ(server_.Start(0, "127.0.0.1", &AnswerBig, nullptr), 1);
    ASSERT_EQ(server_.GetLocalAddress(&port_, nullptr, 0), 1);
    for (int i = 0; i < kIdle; ++i) {
      const int fd = link_test::ConnectLoopback(port_);
      ASSERT_GE(fd, 0) << "connection " << i;
      idle_.fds.push_back(fd);
    }
    ASSERT_TRUE(server_.WaitUntil([&] { return server_.ConnectionCount() == kIdle; }, 30000))
        << server_.ConnectionCount() << " of " << kIdle << " taken";
  }
  // gtest runs this after a skipped or failed SetUp too. The server stops first, so its worker is
  // not running when the tick source changes. The idle clients are still open when the limit
  // drops; that does not close them, idle_ does so later.
  void TearDown() override {
    server_.Stop();
    platform::SetTickSource(nullptr);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

  rlimit saved_{};
  RecordingHttpServer server_;
  uint16_t port_ = 0;
  IdleClients idle_;
};

// A client among thousands that never send: its request, sent after its
// connection was accepted, is read when it comes and answered whole, and
// its connection's events come in the order accepted, data, closed.
TEST_F(CrowdedServerTest, RequestAmongIdleConnectionsIsAnsweredWholeInEventOrder) {
  // The request time limit stays far off however slow this machine is.
  const uint32_t now = platform::TickCount();
  platform::SetTickSource([now] { return now; });
  const int client = link_test::ConnectLoopback(port_);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(server_.WaitUntil([&] { return server_.Accepted().size() == kIdle + 1u; }, 10000));
  // The counter was not set here, so the id is taken from the record: the last one accepted is
  // this client's.
  const int32_t id = server_.Accepted().back();
  const std::string request = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  bool closed = false;
  const std::string answer = link_test::ReadUntilClosed(client, 10000, &closed);
  ::close(client);
  EXPECT_TRUE(closed);
  const std::string body = BigBody();
  const size_t headEnd = answer.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << answer.substr(0, 200);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  // Skips the four bytes of the blank line. Comparing inside EXPECT_TRUE makes a mismatch print
  // two lengths, not two bodies of 256 KB.
  EXPECT_TRUE(answer.compare(headEnd + 4, std::string::npos, body) == 0)
      << "body of " << answer.size() - headEnd - 4 << " bytes, " << body.size() << " expected";

  // The client can see its connection end before the worker has recorded the closed event, so wait
  // for that record.
  ASSERT_TRUE(server_.WaitUntil([&] { return !server_.EventsOf(id).empty() && server_.EventsOf(id).back() == kServerEventClosed; }, 5000));
  const std::vector<int> events = server_.EventsOf(id);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), kServerEventAccepted);
  // How many data events come is left open; those between the first and the last must all be data.
  for (size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i], kServerEventData) << "event " << i;
  EXPECT_EQ(events.back(), kServerEventClosed);
  // The idle ones were left as they were.
  EXPECT_EQ(server_.ConnectionCount(), kIdle);
  for (int32_t idleId : server_.Accepted()) {
    if (idleId == id) continue;
    EXPECT_EQ(server_.EventsOf(idleId), std::vector<int>{kServerEventAccepted}) << idleId;
  }
}

// Past the request time limit every idle connection is closed and reported
// closed, though none of them ever became readable.
TEST_F(CrowdedServerTest, IdleConnectionsCloseAtTheRequestTimeLimit) {
  link_test::SkewedTicks ticks;
  // Long enough for a few of the periodic walks, to show that none of them closes a connection
  // before its time.
  platform::SleepMs(300);
  EXPECT_EQ(server_.ConnectionCount(), kIdle);
  ticks.Advance(CHttpServer::kRequestTimeLimitMs + 1000);
  ASSERT_TRUE(server_.WaitUntil([&] { return server_.ConnectionCount() == 0; }, 30000))
      << server_.ConnectionCount() << " left";
  for (int32_t id : server_.Accepted()) {
    EXPECT_EQ(server_.EventsOf(id), (std::vector<int>{kServerEventAccepted, kServerEventClosed})) << id;
  }
  // The closed events tell what the server recorded; this checks that its sockets were really
  // closed, as seen from the clients' ends.
  ASSERT_TRUE(server_.WaitUntil([&] { return idle_.AllClosedByPeer(); }, 10000));
}

}  // namespace

namespace {

// Closes the server's socket of the connection whose id a client sends, from
// the handler of that client's connection.
class ClosingServer : public CTcpServerSocket {
 public:
  ~ClosingServer() override { Stop(); }
  void OnEvent(int event, int32_t id) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      events_.push_back({event, id});
    }
    if (event != kServerEventData) return;
    char text[16] = {};
    CTcpClientSocket* connection = FindConnection(id);
    // Reads at most 15 bytes into 16 zeroed ones, so atoi finds a terminator.
    if (connection->Receive(text, sizeof text - 1, 100) <= 0) return;
    // Closes the socket but leaves the entry in the server's map, which is the state the walk has
    // to discover. An id that is not in the map gives null and is passed over.
    if (CTcpClientSocket* other = FindConnection(std::atoi(text))) other->Close();
  }
  std::vector<int> EventsOf(int32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<int> seen;
    for (const auto& e : events_)
      if (e.id == id) seen.push_back(e.event);
    return seen;
  }

 private:
  std::mutex mutex_;
  std::vector<SeenEvent> events_;
};

// A connection whose socket other code closed can no longer report itself
// ready; the server still finds it at a walk and reports it closed.
TEST(TcpServerSocket, ConnectionClosedByAnotherHandlerIsReportedClosed) {
  CTcpServerSocket::SetConnectionIdCounter(0);
  ClosingServer server;
  ASSERT_EQ(server.Start(0, "127.0.0.1", nullptr), 1);
  CTcpClientSocket victim, closer;
  ASSERT_EQ(victim.Connect(PortOf(server), "127.0.0.1"), 1);
  // The victim must be accepted before the closer connects, so that it is the one with id 1, which
  // the closer sends below.
  for (int i = 0; i < 300 && server.ConnectionCount() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(closer.Connect(PortOf(server), "127.0.0.1"), 1);
  for (int i = 0; i < 300 && server.ConnectionCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.ConnectionCount(), 2);
  ASSERT_EQ(closer.Send("1", 1), 1);
  for (int i = 0; i < 300 && server.EventsOf(1).size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.EventsOf(1), (std::vector<int>{kServerEventAccepted, kServerEventClosed}));
  EXPECT_EQ(server.FindConnection(1), nullptr);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

}  // namespace

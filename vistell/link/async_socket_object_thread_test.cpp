// Message-driven sockets talking to each other over loopback, every
// notification arriving through the thread's message loop.
#include "vistell/link/async_socket_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Logs each notice as its name and error, for example "connect 0". OnSend is not overridden, so
// write events leave no entry. The child owns the accepted end, and accepted is set only when
// Accept succeeded.
struct Peer : CAsyncSocketObject {
  std::string received;
  std::vector<std::string> log;
  Peer* accepted = nullptr;
  std::unique_ptr<Peer> child;

  void OnAccept(int error) override {
    log.push_back("accept " + std::to_string(error));
    child = std::make_unique<Peer>();
    sockaddr_storage from;
    socklen_t length = sizeof(from);
    if (Accept(child.get(), reinterpret_cast<sockaddr*>(&from), &length)) accepted = child.get();
  }
  void OnConnect(int error) override { log.push_back("connect " + std::to_string(error)); }
  void OnReceive(int error) override {
    char buffer[64];
    // Reads at most 64 bytes a call; Receive rearms the watch, so any rest comes with a further
    // event.
    int n = Receive(buffer, sizeof(buffer), 0);
    log.push_back("receive " + std::to_string(error));
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
  }
  void OnClose(int error) override { log.push_back("close " + std::to_string(error)); }
  bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

template <typename F>
bool PumpUntil(F done) {
  // Gives up after 300 rounds, so a missing notice fails the test instead of hanging it. The
  // condition is checked once more after the last round.
  for (int i = 0; i < 300 && !done(); ++i) platform::PumpMessages(10);
  return done();
}

constexpr uint32_t kAll = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

uint16_t Listen(Peer& server) {
  // Port 0 takes whatever port is free, and GetSockName reads it back for the client to connect
  // to.
  EXPECT_EQ(server.Create(0, SOCK_STREAM, FD_ACCEPT | FD_READ | FD_CLOSE, u"127.0.0.1"), 1);
  EXPECT_EQ(server.Listen(5), 1);
  uint16_t port = 0;
  char text[20];
  EXPECT_EQ(server.GetSockName(text, sizeof(text), &port), 1);
  EXPECT_STREQ(text, "127.0.0.1");
  return port;
}

TEST(AsyncSocket, ConnectAcceptExchangeAndCloseAsMessages) {
  // The dotted address connects directly, while the name goes through the lookup thread; both must
  // end in the same "connect 0".
  for (const char16_t* host : {u"127.0.0.1", u"localhost"}) {
    Peer server, client;
    uint16_t port = Listen(server);
    ASSERT_EQ(client.Create(0, SOCK_STREAM, kAll, nullptr), 1);
    ASSERT_EQ(client.Connect(host, port), 1) << client.GetLastError();
    ASSERT_TRUE(PumpUntil([&] { return client.Saw("connect 0") && server.accepted; }));
    EXPECT_TRUE(server.Saw("accept 0"));
    ASSERT_EQ(client.Send("hello", 5, 0), 5);
    ASSERT_TRUE(PumpUntil([&] { return server.accepted->received == "hello"; }));
    ASSERT_EQ(server.accepted->Send("back", 4, 0), 4);
    ASSERT_TRUE(PumpUntil([&] { return client.received == "back"; }));
    server.accepted->Close();
    // The client's peek returns 0 bytes once the other end is closed, which is posted as FD_CLOSE
    // with error 0.
    EXPECT_TRUE(PumpUntil([&] { return client.Saw("close 0"); }));
    // Both ends share the thread's one helper window.
    EXPECT_EQ(client.Helper(), server.Helper());
  }
}

TEST(AsyncSocket, RefusedConnectionReportsItsError) {
  Peer probe, client;
  // Listening and then closing yields a port on which nothing listens any more.
  uint16_t port = Listen(probe);
  probe.Close();
  ASSERT_EQ(client.Create(0, SOCK_STREAM, kAll, nullptr), 1);
  client.Connect(u"127.0.0.1", port);
  ASSERT_TRUE(PumpUntil([&] { return !client.log.empty(); }));
  // The error has travelled from SO_ERROR through the high half of the event word to the handler.
  EXPECT_EQ(client.log.front(), "connect " + std::to_string(ECONNREFUSED));
}

TEST(AsyncSocket, CreateRulesAndTriggeredEvents) {
  Peer a;
  // The text is rejected in Bind, after the socket was opened, so Create has to close it again and
  // still report EINVAL.
  EXPECT_EQ(a.Create(0, SOCK_DGRAM, FD_READ, u"not an address"), 0);
  EXPECT_EQ(a.GetLastError(), EINVAL);
  EXPECT_EQ(a.Handle(), -1);
  ASSERT_EQ(a.Create(0, SOCK_DGRAM, FD_READ, u"127.0.0.1"), 1);
  EXPECT_EQ(a.Create(0, SOCK_DGRAM, FD_READ, nullptr), 0);
  EXPECT_EQ(a.GetLastError(), EALREADY);
  EXPECT_EQ(a.Attach(-1, FD_READ), 0);
  // A forced read reaches OnReceive; a plain read with nothing waiting does not.
  ASSERT_EQ(a.TriggerEvent(FD_READ), 1);
  // Both messages are handled in order: FIONREAD finds no bytes for the plain read, while the
  // forced one skips that check.
  ASSERT_EQ(a.TriggerEvent(kAsyncEventForcedRead), 1);
  PumpUntil([&] { return !a.log.empty(); });
  // Pumps on after the first entry, so that an unwanted second receive would show up in the log.
  platform::PumpMessages(20);
  EXPECT_EQ(a.log, std::vector<std::string>{"receive 0"});
  // A message for a closed socket's slot goes nowhere.
  int slot = a.Slot();
  int handle = a.Handle();
  a.Close();
  EXPECT_EQ(a.Slot(), -1);
  // The helper is still there after Close because the object keeps its reference. Procedure finds
  // the slot empty and drops the message.
  platform::PostMessage(a.Helper()->Window().Handle(), kAsyncSocketMessageBase + slot, handle, kAsyncEventForcedRead);
  platform::PumpMessages(20);
  EXPECT_EQ(a.log.size(), 1u);
}

TEST(AsyncSocket, TableGrowsBeforeItRunsOutAndEachThreadHasItsOwnWindow) {
  std::vector<std::unique_ptr<Peer>> many;
  // Past the first 512 slots: with 503 in use only 9 are free, so the next Create doubles the
  // table, and 1024 then suffices for all 600.
  for (int i = 0; i < 600; ++i) {
    many.push_back(std::make_unique<Peer>());
    ASSERT_EQ(many.back()->Create(0, SOCK_DGRAM, FD_READ, u"127.0.0.1"), 1) << i;
  }
  EXPECT_EQ(many[0]->Helper()->TableSize(), 1024u);
  EXPECT_EQ(many[0]->Helper()->Used(), 600u);
  CAsyncSocketObjectHelperWindow* mine = many[0]->Helper();
  CAsyncSocketObjectHelperWindow* theirs = nullptr;
  std::thread other([&] {
    Peer p;
    ASSERT_EQ(p.Create(0, SOCK_DGRAM, FD_READ, nullptr), 1);
    // Kept for comparison only: the other thread's window is gone once p is destroyed. The first
    // window is still alive, so the addresses must differ.
    theirs = p.Helper();
  });
  other.join();
  EXPECT_NE(theirs, mine);
}

// The socket reads an address as the programs' fields do: 0.0.0.0 (which
// Linux would take to this machine) connects nowhere, and a text the
// system would read as some number is never looked up as a name.
TEST(AsyncSocket, ConnectsOnlyWhereAPanelCanBe) {
  Peer server;
  const uint16_t port = Listen(server);
  // The first two parse as dotted addresses but are no destination; the last two are neither a
  // dotted address nor a host name. Each is refused within Connect, before a lookup starts.
  for (const auto& [address, error] : {std::pair{u"0.0.0.0", EADDRNOTAVAIL}, std::pair{u"255.255.255.255", EADDRNOTAVAIL},
                                       std::pair{u"127.0.0.256", EINVAL}, std::pair{u"0x7f000001", EINVAL}}) {
    Peer client;
    ASSERT_EQ(client.Create(0, SOCK_STREAM, kAll, nullptr), 1);
    EXPECT_EQ(client.Connect(address, port), 0);
    EXPECT_EQ(client.GetLastError(), error);
  }
  // Gives a connection made by mistake time to reach the server's log.
  platform::PumpMessages(50);
  EXPECT_TRUE(server.log.empty()) << server.log.front();
}

}  // namespace

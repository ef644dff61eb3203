/*
 * Exercises the TCP client, the TCP helpers and the UDP socket against real kernel sockets, mostly
 * over loopback. LoopbackPeer plays the far end with plain system calls, and the Connected fixture
 * starts its tests with a client already connected and accepted. Data is written by the test
 * itself or, where its arrival must overlap a waiting Receive, by a second thread. Tests that
 * expect a failed connect capture stderr to keep the trace out of the output or to check it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "vistell/link/tcp_client_socket.h"
#include "vistell/link/tcp_helpers.h"
#include "vistell/link/udp_socket.h"

namespace {

// A loopback listener on an ephemeral port, accepted from the test's thread.
class LoopbackPeer {
 public:
  // The port stays 0 for bind, so the kernel picks a free one, and getsockname reads it back for
  // the clients.
  LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listener_, 4);
    socklen_t len = sizeof(addr);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~LoopbackPeer() {
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  void Accept() { peer_ = ::accept(listener_, nullptr, nullptr); }
  void Write(const std::string& bytes) { ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void ClosePeer() {
    ::close(peer_);
    // Keeps the destructor from closing the same number a second time.
    peer_ = -1;
  }
  int peer() const { return peer_; }
  int listenerFd() const { return listener_; }

 private:
  int listener_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
};

struct Connected : ::testing::Test {
  void SetUp() override {
    // The kernel completes the handshake from the listen backlog, so Connect returns before Accept
    // is called and one thread can do both.
    ASSERT_EQ(client.Connect(peer.port(), "127.0.0.1"), 1);
    peer.Accept();
  }
  // Declared before the client, so the client is destroyed first and the peer outlives it.
  LoopbackPeer peer;
  CTcpClientSocket client;
};

TEST_F(Connected, ReceiveTakesOnlyWhatWasAskedAndLeavesTheRest) {
  char buf[64];
  peer.Write(std::string(40, 'y'));
  while (client.BytesAvailable() < 40) usleep(1000);
  // All 40 bytes have arrived by now, so taking 32 must leave exactly 8.
  EXPECT_EQ(client.Receive(buf, 32, 1000), 32);
  EXPECT_EQ(client.BytesAvailable(), 8);
}

TEST_F(Connected, ReceiveReturnsWhatArrivedBeforeTheTimeOut) {
  peer.Write("0123456789");
  char buf[32];
  // Only 10 of the 32 bytes come: the time-out returns the part received, not an error.
  EXPECT_EQ(client.Receive(buf, 32, 60), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  // An empty time-out gives 0 and keeps the connection, unlike the -1 of a closed peer.
  EXPECT_EQ(client.Receive(buf, 32, 30), 0);
  EXPECT_TRUE(client.HasHandle());
  EXPECT_EQ(client.IsDead(), 0);
  EXPECT_EQ(client.NothingToRead(), 1);
}

// Bytes that come in several parts are gathered into one answer, and the
// time-out holds whether the descriptor blocks or not.
TEST_F(Connected, ReceiveGathersPartsAndKeepsItsTimeOut) {
  // Both rounds use the same connection; the second only adds O_NONBLOCK to it.
  for (bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    if (nonBlocking) {
      ASSERT_EQ(::fcntl(client.Handle(), F_SETFL, ::fcntl(client.Handle(), F_GETFL) | O_NONBLOCK), 0);
    }
    std::thread writer([&] {
      // The parts are 4, 6 and 4 bytes, sent 20 ms apart, so one Receive of 14 has to wait several
      // times.
      for (const char* part : {"head", "er+pay", "load"}) {
        usleep(20000);
        peer.Write(part);
      }
    });
    char buf[32] = {};
    EXPECT_EQ(client.Receive(buf, 14, 2000), 14);
    EXPECT_EQ(std::string(buf, 14), "header+payload");
    writer.join();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Receive(buf, 4, 80), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound catches a return before the time-out; the wide upper one leaves room for a
    // busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(80));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
  }
}

// A receive that waits longer than the one before it still waits its whole
// time-out: bytes that come after the earlier, shorter wait are taken.
TEST_F(Connected, ALongerWaitAfterAShorterOneWaitsItsWholeTime) {
  char buf[8] = {};
  peer.Write("ab");
  ASSERT_EQ(client.Receive(buf, 2, 1000), 2) << "a one-second receive first";
  std::thread writer([&] {
    // 1300 ms lies beyond the first receive's 1000 ms and well within the second's 4000 ms, so a
    // limit left over from the first would lose these bytes.
    usleep(1300 * 1000);
    peer.Write("late");
  });
  EXPECT_EQ(client.Receive(buf, 4, 4000), 4);
  EXPECT_EQ(std::string(buf, 4), "late");
  writer.join();
}

TEST_F(Connected, PeerCloseMakesReceiveAndSendFailAndDisconnects) {
  peer.ClosePeer();
  char buf[8];
  EXPECT_EQ(client.IsDead(), 1);
  // The failed Receive also drops the descriptor, so the Send below has no connection left to use.
  EXPECT_EQ(client.Receive(buf, 8, 100), -1);
  EXPECT_FALSE(client.HasHandle());
  EXPECT_EQ(client.Send("abc", 3), -1);
}

TEST_F(Connected, SendOnPeerClosedConnectionFailsWithoutSignal) {
  peer.ClosePeer();
  // TCP usually accepts the first send after the peer's close, so -1 here requires the client to
  // notice the close itself. A SIGPIPE would end the whole test program.
  EXPECT_EQ(client.Send("abc", 3), -1);
  EXPECT_FALSE(client.HasHandle());
}

TEST_F(Connected, AddressesOfBothEnds) {
  uint16_t port = 0;
  char text[20];
  ASSERT_EQ(client.GetPeerAddress(&port, text, sizeof(text)), 1);
  EXPECT_EQ(port, peer.port());
  EXPECT_STREQ(text, "127.0.0.1");
  ASSERT_EQ(client.GetLocalAddress(&port, text, sizeof(text)), 1);
  EXPECT_NE(port, 0);
  char tiny[4];
  ASSERT_EQ(client.GetLocalAddress(&port, tiny, sizeof(tiny)), 1);
  // Four bytes hold three characters and the terminator.
  EXPECT_STREQ(tiny, "127");
  client.Close();
  EXPECT_EQ(client.GetPeerAddress(&port, text, sizeof(text)), 0);
}

TEST_F(Connected, SecondCloseLeavesAReusedDescriptorAlone) {
  int old = client.Handle();
  client.Close();
  int reused = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(reused, old);  // the lowest free number comes back at once
  client.Close();
  // F_GETFD fails on a closed descriptor, so any other result shows that the second Close left the
  // file open.
  EXPECT_NE(::fcntl(reused, F_GETFD), -1);
  ::close(reused);
}

TEST(TcpClientSocket, ConnectToUnknownHostTracesAndStaysUnconnected) {
  CTcpClientSocket client;
  ::testing::internal::CaptureStderr();
  // The .invalid domain is reserved and never resolves, so the failure comes from the name lookup.
  EXPECT_EQ(client.Connect(1234, "no-such-host.invalid"), 0);
  std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("TCP Connecting no-such-host.invalid:1234 is fail ...\n"), std::string::npos);
  EXPECT_FALSE(client.HasHandle());
}

// Where no panel can be, no connect() is made: Linux would take 0.0.0.0
// (and all of 0/8's "this network") to this machine, where the listener
// below waits; the kernel refuses multicast and reserved ones with errors
// of its own. The socket's own refusal names EADDRNOTAVAIL and leaves the
// listener without a caller.
TEST(TcpClientSocket, ConnectsNowhereNoPanelCanBe) {
  LoopbackPeer listener;
  for (const char* host : {"0.0.0.0", "0.0.0.1", "0.255.1.2", "224.0.0.1", "239.1.2.3", "240.0.0.1",
                           "255.255.255.254", "255.255.255.255"}) {
    SCOPED_TRACE(host);
    CTcpClientSocket client;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(client.Connect(listener.port(), host), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(client.GetLastError(), EADDRNOTAVAIL);
    EXPECT_FALSE(client.HasHandle());
  }
  // Nobody knocked: the listener has no connection to accept.
  const int flags = ::fcntl(listener.listenerFd(), F_GETFL);
  ::fcntl(listener.listenerFd(), F_SETFL, flags | O_NONBLOCK);
  // The listener was made non-blocking so that an empty queue fails at once; a blocking accept
  // would hang the test.
  EXPECT_LT(::accept(listener.listenerFd(), nullptr, nullptr), 0);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
}

TEST(TcpClientSocket, ConnectRefusedGivesZero) {
  uint16_t port;
  {
    // Leaving the scope closes the listener, which yields a port number where nobody listens any
    // more.
    LoopbackPeer gone;
    port = gone.port();
  }
  CTcpClientSocket client;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.Connect(port, "127.0.0.1"), 0);
  ::testing::internal::GetCapturedStderr();
  // The null buffer is acceptable only because there is no connection to read from.
  EXPECT_EQ(client.Receive(nullptr, 4, 10), -1);
}

TEST(TcpHelpers, OpenSendReceiveClose) {
  LoopbackPeer peer;
  CTcpClientSocket* socket = TcpOpen("127.0.0.1", peer.port());
  ASSERT_NE(socket, nullptr);
  peer.Accept();
  EXPECT_EQ(TcpSend(socket, "ping", 4), 1);
  char got[4];
  ASSERT_EQ(::read(peer.peer(), got, 4), 4);
  peer.Write("pong!");
  // Zero-filled, so the five bytes received below end in a NUL for the string comparison.
  char buf[16] = {};
  EXPECT_EQ(TcpReceive(socket, buf, 5, 1000), 5);
  EXPECT_STREQ(buf, "pong!");
  peer.Write("ab");
  // Two of the eight bytes arrive, and the call returns them when its 50 ms are over.
  EXPECT_EQ(TcpReceive(socket, buf, 8, 50, true), 2);
  // Nothing yet is 0; a peer that closed is -1, once what it sent is taken.
  EXPECT_EQ(TcpReceive(socket, buf, 8, 20, true), 0);
  EXPECT_EQ(TcpReceive(socket, buf, 8, 20), 0);
  peer.Write("z");
  peer.ClosePeer();
  // The byte sent before the close is still delivered; only the next call reports the end with -1.
  EXPECT_EQ(TcpReceive(socket, buf, 8, 1000, true), 1);
  EXPECT_EQ(TcpReceive(socket, buf, 8, 1000, true), -1);
  EXPECT_EQ(TcpReceive(socket, buf, 8, 1000), -1);
  EXPECT_EQ(TcpClose(socket), 1);
  EXPECT_EQ(TcpClose(nullptr), 1);
  ::testing::internal::CaptureStderr();
  // Relies on nothing listening on port 1 of this machine.
  EXPECT_EQ(TcpOpen("127.0.0.1", 1), nullptr);
  ::testing::internal::GetCapturedStderr();
}

TEST(UdpSocket, SendToAndRecvFromReportTheSender) {
  CUdpSocket a, b;
  ASSERT_EQ(a.Bind(0, "127.0.0.1"), 1);
  ASSERT_EQ(b.Bind(0, "127.0.0.1"), 1);
  uint16_t port = 0;
  char text[20];
  // Bind was given port 0, so the port to send to has to be asked for.
  ASSERT_EQ(b.GetLocalAddress(&port, text, sizeof(text)), 1);
  EXPECT_EQ(a.SendTo("QMXN", 4, port, "127.0.0.1"), 4);
  char buf[16];
  char sender[20] = {};
  EXPECT_EQ(b.RecvFrom(buf, sizeof(buf), 0, nullptr, sender, sizeof(sender)), 4);
  EXPECT_STREQ(sender, "127.0.0.1");
  b.Close();
  b.Close();
  // After Close both directions must fail with -1, not 0.
  EXPECT_EQ(b.RecvFrom(buf, sizeof(buf), 0, nullptr, nullptr, 0), -1);
  EXPECT_EQ(b.SendTo("x", 1, port, "127.0.0.1"), -1);
}

TEST(UdpSocket, BindToTakenPortKeepsTheDescriptor) {
  CUdpSocket a, b;
  ASSERT_EQ(a.Bind(0, "127.0.0.1"), 1);
  uint16_t port = 0;
  a.GetLocalAddress(&port, nullptr, 0);
  // The first socket still holds the port, so this bind fails, yet the object keeps its
  // descriptor.
  EXPECT_EQ(b.Bind(port, "127.0.0.1"), 0);
  EXPECT_TRUE(b.HasHandle());
}

// Broadcasting is only allowed where it cannot leave the machine: inside the
// test namespace, whose only interface is loopback.
bool OnlyLoopbackHere() {
  ifaddrs* list = nullptr;
  // If the interfaces cannot be listed, the answer is no, and the broadcast test is skipped.
  if (::getifaddrs(&list) != 0) return false;
  bool onlyLo = true;
  // One entry with another name makes the result false for good; lo itself may be listed several
  // times, once for each address.
  for (ifaddrs* it = list; it; it = it->ifa_next) onlyLo &= std::string(it->ifa_name) == "lo";
  ::freeifaddrs(list);
  return onlyLo;
}

TEST(UdpSocket, BroadcastRestoresTheBroadcastOption) {
  if (!OnlyLoopbackHere()) GTEST_SKIP() << "run inside scripts/netns-run";
  CUdpSocket a;
  ASSERT_EQ(a.Bind(0, nullptr), 1);
  int value = -1;
  socklen_t len = sizeof(value);
  // The null address asks for a broadcast. The result is not checked, since only the socket option
  // afterwards matters.
  a.SendTo("QMXN", 4, 12346, nullptr);
  ::getsockopt(a.Handle(), SOL_SOCKET, SO_BROADCAST, &value, &len);
  EXPECT_EQ(value, 0);
  int on = 1;
  ::setsockopt(a.Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  // The option was on before this send and must still be on after it, which shows that the earlier
  // value is restored and not simply cleared.
  a.SendTo("QMXN", 4, 12346, nullptr);
  ::getsockopt(a.Handle(), SOL_SOCKET, SO_BROADCAST, &value, &len);
  EXPECT_EQ(value, 1);
}

}  // namespace

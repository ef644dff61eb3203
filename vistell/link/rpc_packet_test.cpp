#include "vistell/link/rpc_packet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vistell/core/reply_buffer.h"
#include "vistell/link/rpc_client.h"

namespace {

TEST(RpcPacketHeader, WireImageIsEightLittleEndianWordsStartingWithQMXN) {
  RpcPacketHeader h = MakeRpcHeader(22, 1, 0x01020304, 7, 3000);
  h.sequence = 9;
  uint8_t wire[kRpcHeaderSize];
  EncodeRpcHeader(h, wire);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wire), 4), "QMXN");
  EXPECT_EQ(wire[4], 9);
  EXPECT_EQ(wire[12], 22);
  EXPECT_EQ(wire[20], 0x04);
  EXPECT_EQ(wire[23], 0x01);
  EXPECT_EQ(wire[28], 3000 & 0xFF);
  RpcPacketHeader back = DecodeRpcHeader(wire);
  EXPECT_EQ(back.magic, kRpcMagic);
  EXPECT_EQ(back.sequence, 9u);
  EXPECT_EQ(back.arg1, 0x01020304u);
  EXPECT_EQ(back.length, 3000u);
}

// The far end of a connection: everything it will say is written before the
// near end reads, then its sending side is shut.
class Far {
 public:
  explicit Far(CRpcClient& near) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) return;
    const int room = 1 << 20;  // the test's largest stream fits without a reader
    ::setsockopt(fds_[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    near.Attach(fds_[0]);
  }
  ~Far() {
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Packet(uint32_t sequence, uint32_t command, uint32_t announced, const std::vector<uint8_t>& payload) {
    RpcPacketHeader h = MakeRpcHeader(command, 0, 0, 0, announced);
    h.sequence = sequence;
    stream_.resize(kRpcHeaderSize);
    EncodeRpcHeader(h, stream_.data());
    stream_.insert(stream_.end(), payload.begin(), payload.end());
    ssize_t sent = ::send(fds_[1], stream_.data(), stream_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ASSERT_EQ(sent, static_cast<ssize_t>(stream_.size()));
  }
  void End() { ::shutdown(fds_[1], SHUT_WR); }

 private:
  int fds_[2] = {-1, -1};
  std::vector<uint8_t> stream_;
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A payload's buffer grows as its bytes arrive (the header may announce up
// to 16 MiB before a byte follows): whatever the size, what arrives whole is
// handed over whole, a skipped one is read past, and a cut one closes the
// link without a payload.
TEST(RpcPayload, GrowsWithTheBytesThatArrive) {
  struct Case {
    const char* name;
    uint32_t staleBytes;  // a stale reply first, skipped with its payload
    uint32_t announced, sent;
    int expected;
  };
  const Case cases[] = {
      {"small", 0, 300, 300, 300},
      {"one growth step", 0, 100000, 100000, 100000},
      {"several growth steps", 0, 300000, 300000, 300000},
      {"large stale reply skipped", 200000, 10, 10, 10},
      {"cut after the first piece", 0, 200000, 70000, -1},
      {"announced the limit, sent little", 0, kRpcMaxPayload, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRpcClient client;
    Far far(client);
    const std::vector<uint8_t> payload = Pattern(c.sent);
    if (c.staleBytes) far.Packet(7, 22, c.staleBytes, Pattern(c.staleBytes));
    far.Packet(0, 22, c.announced, payload);
    far.End();
    RpcPacketHeader request = MakeRpcHeader(22);
    ReplyBuffer body;
    testing::internal::CaptureStderr();
    EXPECT_EQ(client.SendCmd(&request, nullptr, nullptr, body.Out(), 2000), c.expected);
    testing::internal::GetCapturedStderr();
    if (c.expected > 0) {
      ASSERT_TRUE(body);
      EXPECT_TRUE(std::equal(payload.begin(), payload.end(), body.get()));
    } else {
      EXPECT_FALSE(body);
      EXPECT_FALSE(client.HasHandle());
    }
  }
}

TEST(RpcPayload, ServerTakesARequestLargerThanTheFirstPieceWhole) {
  CRpcClient server;
  Far far(server);
  const std::vector<uint8_t> payload = Pattern(150000);
  far.Packet(3, 20, static_cast<uint32_t>(payload.size()), payload);
  far.End();
  RpcPacketHeader header;
  ReplyBuffer body;
  ASSERT_EQ(server.ReceivePacket(&header, body.Out(), 2000), 150000);
  EXPECT_EQ(header.sequence, 3u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), body.get()));
}

}  // namespace

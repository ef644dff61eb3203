// The protocol client's count of unanswered requests, against a small panel
// on loopback whose replies are written by hand from the packet layout: a
// 32-byte header of eight little-endian words (magic "QMXN", sequence,
// reserved, command, three arguments, payload length), the reply echoing the
// request's sequence and command.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "vistell/link/rpc_client.h"

namespace {

constexpr uint32_t kTimeoutMs = 150;
constexpr uint32_t kAnswered = 0x1234;  // the reply's second argument

uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// How the panel answers request k (counted from 0).
enum class Answer { kInTime, kNever, kAfterTheNextRequest };

// One connection on a loopback port, served on a thread of its own; each
// wait is bounded, so a client that stops talking ends it.
class HandPanel {
 public:
  explicit HandPanel(std::vector<Answer> plan) : plan_(std::move(plan)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
      port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HandPanel() {
    thread_.join();
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }
  // The client closed the connection (the panel read its end).
  bool SawClose() const { return sawClose_.load(); }

 private:
  static void Reply(int fd, const uint8_t* request) {
    uint8_t out[32] = {};
    for (int i = 0; i < 16; ++i) out[i] = request[i];  // magic, sequence, reserved, command
    out[20] = kAnswered & 0xFF;                         // arg1
    out[21] = kAnswered >> 8;
    ::send(fd, out, sizeof out, MSG_NOSIGNAL);
  }
  // A whole request header, or false when the client closed or went quiet.
  static bool ReadRequest(int fd, uint8_t* out) {
    size_t have = 0;
    while (have < 32) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return false;
      const ssize_t got = ::recv(fd, out + have, 32 - have, 0);
      if (got <= 0) return false;
      have += static_cast<size_t>(got);
    }
    return Word(out) == Word(reinterpret_cast<const uint8_t*>("QMXN"));
  }
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::vector<uint8_t> held;  // a request whose answer waits for the next
    uint8_t request[32];
    for (size_t k = 0;; ++k) {
      if (!ReadRequest(fd, request)) break;
      if (!held.empty()) {
        Reply(fd, held.data());
        held.clear();
      }
      const Answer answer = k < plan_.size() ? plan_[k] : Answer::kInTime;
      if (answer == Answer::kInTime) Reply(fd, request);
      if (answer == Answer::kAfterTheNextRequest) held.assign(request, request + 32);
    }
    sawClose_.store(true);
    ::close(fd);
  }

  std::vector<Answer> plan_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> sawClose_{false};
  std::thread thread_;
};

// What each request gave: 'a' answered, 'u' unanswered (0, no reply), 'x'
// failed as on a closed link (-1).
std::string Outcomes(CRpcClient& client, int requests) {
  std::string seen;
  for (int i = 0; i < requests; ++i) {
    uint32_t arg1 = 0, arg2 = 0;
    const int result = client.Request(20 + i, 0, &arg1, &arg2, nullptr, kTimeoutMs);
    seen += result < 0 ? 'x' : arg1 == kAnswered ? 'a' : 'u';
  }
  return seen;
}

TEST(RpcClientUnanswered, ThreeRequestsInARowWithoutTheirOwnAnswerLoseTheLink) {
  using A = Answer;
  const A late = A::kAfterTheNextRequest;
  const struct {
    const char* name;
    std::vector<Answer> plan;
    const char* outcomes;
  } cases[] = {
      {"every answer in time", {}, "aaaaa"},
      {"a silent panel", {A::kNever, A::kNever, A::kNever}, "uuuxx"},
      // Each answer comes after its request's time-out, just behind the next
      // request: it is stale when it arrives and shows nothing of the panel
      // answering in time.
      {"every answer late", {late, late, late, late, late}, "uuuxx"},
      {"late and silent mixed", {late, A::kNever, late}, "uuuxx"},
      // Its own answer in time starts the count again.
      {"two late, one in time, two late", {late, late, A::kInTime, late, late}, "uuauu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandPanel panel(c.plan);
    ASSERT_NE(0, panel.Port());
    CRpcClient client;
    ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
    EXPECT_EQ(c.outcomes, Outcomes(client, 5));
    client.CloseSocket();
  }
}

}  // namespace

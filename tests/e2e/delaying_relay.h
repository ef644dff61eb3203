// A slow link on loopback for the tests and benchmarks that run vistell
// against panelsim: a relay between the two that delays every byte.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "vistell/link/testing/scripted_peer_fuzz_util.h"

namespace e2e {

// The loopback address at that port.
inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(port);
  return at;
}

// A socket listening on a free loopback port, which goes to *port (left 0
// when none could be had).
inline int ListenOnLoopback(uint16_t* port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at = Loopback(0);
  socklen_t size = sizeof at;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(listener, 4) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0)
    *port = ntohs(at.sin_port);
  return listener;
}

// Sits between vistell and the panel on loopback and delays every byte by
// delayMs and up to jitterMs more, each way, keeping their order as TCP
// does; about one piece in a hundred is late by another three delays, as a
// segment lost and sent again would be (unless `resends` is false: a steady
// delay). A slow link, nothing else: every byte arrives.
class DelayingRelay {
 public:
  DelayingRelay(uint16_t panelPort, uint32_t delayMs, uint32_t jitterMs, bool resends = true)
      : panelPort_(panelPort), delayMs_(delayMs), jitterMs_(jitterMs), resends_(resends) {
    listener_ = ListenOnLoopback(&port_);
    threads_.emplace_back([this] { Accept(); });
  }
  ~DelayingRelay() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
    for (int fd : sockets_) ::close(fd);
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Piece {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
  };
  // Runs on the accepting thread only, so the list of threads grows there.
  void Accept() {
    while (!stop_.load()) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in panel = Loopback(panelPort_);
      if (::connect(server, reinterpret_cast<const sockaddr*>(&panel), sizeof panel) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      std::lock_guard<std::mutex> hold(mutex_);
      sockets_.push_back(client);
      sockets_.push_back(server);
      pumps_.emplace_back([this, client, server] { Pump(client, server, 1); });
      pumps_.emplace_back([this, client, server] { Pump(server, client, 2); });
    }
    std::lock_guard<std::mutex> hold(mutex_);
    for (std::thread& t : pumps_) t.join();
  }
  // One direction: what `from` sends reaches `to` when it is due.
  void Pump(int from, int to, unsigned seed) {
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(from));
    std::deque<Piece> queue;
    Clock::time_point last = Clock::now();
    bool open = true;
    while (!stop_.load() && (open || !queue.empty())) {
      int waitMs = 50;
      if (!queue.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now());
        waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
      }
      pollfd p{from, static_cast<short>(open ? POLLIN : 0), 0};
      if (::poll(&p, 1, waitMs) > 0 && open) {
        uint8_t buffer[65536];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0) {
          open = false;
        } else {
          uint32_t ms = delayMs_ + random() % (jitterMs_ + 1);
          if (resends_ && random() % 100 == 0) ms += 3 * delayMs_;
          last = std::max(last, Clock::now() + std::chrono::milliseconds(ms));
          queue.push_back({last, std::vector<uint8_t>(buffer, buffer + n)});
        }
      }
      while (!queue.empty() && queue.front().due <= Clock::now()) {
        fuzzpeer::WriteAll(to, queue.front().bytes.data(), queue.front().bytes.size());
        queue.pop_front();
      }
    }
    ::shutdown(to, SHUT_WR);
  }

  uint16_t panelPort_;
  uint32_t delayMs_, jitterMs_;
  bool resends_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> pumps_;
  std::vector<std::thread> threads_;
};

}  // namespace e2e

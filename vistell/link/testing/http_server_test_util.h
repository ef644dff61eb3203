// Helpers the link tests share: running a checking tool, scratch files.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/folders.h"

namespace link_test {

// Runs a shell command and returns its standard output; *exitCode gets its status.
inline std::string RunCommand(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  if (exitCode) *exitCode = status;
  return out;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace link_test

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace link_test {

// A plain blocking client socket connected to 127.0.0.1:port, or -1.
inline int ConnectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until the peer closes or timeoutMs pass without a byte.
inline std::string ReadUntilClosed(int fd, int timeoutMs, bool* closed = nullptr) {
  std::string out;
  char buffer[4096];
  if (closed) *closed = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return out;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return out;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

// Sends the bytes as they are and returns everything the server answers.
inline std::string RawExchange(uint16_t port, const std::string& request, int timeoutMs = 3000) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return "connect failed";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = ReadUntilClosed(fd, timeoutMs);
  ::close(fd);
  return answer;
}

}  // namespace link_test

#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace link_test {

// Installs a tick source that runs with the real clock plus a skew the test
// can advance, so time limits pass without waiting; restores the real clock.
// It goes on from the clock it replaces, whatever that stood at (an earlier
// test in the process may have moved the time-out clock on): a time taken
// before it is never in its future.
class SkewedTicks {
 public:
  SkewedTicks() : start_(platform::TickCount()), since_(std::chrono::steady_clock::now()) {
    platform::SetTickSource([this] {
      return start_ +
             static_cast<uint32_t>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since_)
                     .count()) +
             skew_.load();
    });
  }
  ~SkewedTicks() { platform::SetTickSource(nullptr); }
  void Advance(uint32_t ms) { skew_ += ms; }

 private:
  const uint32_t start_;
  const std::chrono::steady_clock::time_point since_;
  std::atomic<uint32_t> skew_{0};
};

}  // namespace link_test

// The floor a web server is compared with: one thread that accepts, reads
// the request, sends a ready answer of 10 KB and closes, nothing else.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

class MinimalServer {
 public:
  MinimalServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      std::abort();
    port_ = ntohs(addr.sin_port);
    answer_ = "HTTP/1.1 200 OK\r\nContent-Length: 10240\r\nConnection: close\r\n\r\n" + std::string(10 * 1024, 'x');
    thread_ = std::thread([this] {
      char request[4096];
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        if (::recv(fd, request, sizeof request, 0) > 0) ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~MinimalServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::string answer_;
  std::thread thread_;
};

// The floor a web server is compared with: one thread that accepts, reads
// the request, sends a ready answer of 10 KB and closes, nothing else
// (beside the readiness wait that lets it hold idle connections).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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
    // Readiness first, so that a connection that holds on without a request
    // (the idle ones a run keeps open) stops no other: a request is read
    // only once it came, and its answer fits the socket's buffer.
    ready_ = ::epoll_create1(EPOLL_CLOEXEC);
    Watch(listener_);
    thread_ = std::thread([this] {
      char request[4096];
      epoll_event events[64];
      for (;;) {
        const int n = ::epoll_wait(ready_, events, 64, -1);
        if (n < 0) continue;
        for (int i = 0; i < n; ++i) {
          const int fd = events[i].data.fd;
          if (fd == listener_) {
            if (events[i].events & (EPOLLHUP | EPOLLERR)) return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection >= 0) Watch(connection);
            else if (errno == EINVAL) return;  // shut down
            continue;
          }
          if (::recv(fd, request, sizeof request, 0) > 0) ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
          ::close(fd);
        }
      }
    });
  }
  ~MinimalServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    ::close(ready_);
  }
  uint16_t Port() const { return port_; }

 private:
  void Watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(ready_, EPOLL_CTL_ADD, fd, &event);
  }

  int listener_ = -1;
  int ready_ = -1;
  uint16_t port_ = 0;
  std::string answer_;
  std::thread thread_;
};

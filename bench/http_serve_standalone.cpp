// The web server alone in its own process, for load from a separate client
// program (wrk): serves the folder "public" under the given folder on a
// loopback port, prints "listening PORT" and runs until SIGTERM or SIGINT.
// With --minimal instead of a folder it is the ceiling to compare with: one
// thread that accepts, reads the request, sends a ready answer of 10 KB and
// closes, nothing else.
//
//   http_serve_standalone FOLDER|--minimal [PORT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "vistell/link/http_server.h"

namespace {

int ServeMinimal(uint16_t wanted, const sigset_t& ends) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(wanted);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, SOMAXCONN) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    std::fprintf(stderr, "http_serve_standalone: cannot listen\n");
    return 1;
  }
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Length: 10240\r\nConnection: close\r\n\r\n" + std::string(10 * 1024, 'x');
  std::thread loop([listener, &answer] {
    char request[4096];
    for (;;) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      if (::recv(fd, request, sizeof request, 0) > 0) ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  });
  std::printf("listening %u\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ends, &signal);
  ::shutdown(listener, SHUT_RDWR);
  loop.join();
  ::close(listener);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--minimal") == 0) {
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    return ServeMinimal(argc > 2 ? static_cast<uint16_t>(std::atoi(argv[2])) : 0, ends);
  }
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: http_serve_standalone FOLDER [PORT]\n");
    return 2;
  }
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  // Blocked before the server's threads exist, so only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  CHttpServer server;
  const uint16_t wanted = argc > 2 ? static_cast<uint16_t>(std::atoi(argv[2])) : 0;
  if (!server.Start(wanted, "127.0.0.1", nullptr, nullptr)) {
    std::fprintf(stderr, "http_serve_standalone: cannot listen\n");
    return 1;
  }
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  std::printf("listening %u\n", port);
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ends, &signal);
  server.Stop();
  return 0;
}

// The web server alone in its own process, for load from a separate client
// program (wrk): serves the folder "public" under the given folder on a
// loopback port, prints "listening PORT" and runs until SIGTERM or SIGINT.
// With --minimal instead of a folder it is the ceiling to compare with: one
// thread that accepts, reads the request, sends a ready answer of 10 KB and
// closes, nothing else.
//
//   http_serve_standalone FOLDER|--minimal
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/minimal_http_server.h"
#include "vistell/link/http_server.h"


int main(int argc, char** argv) {
  static const char kUsage[] = "usage: http_serve_standalone FOLDER|--minimal\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool minimal = argc == 2 && std::strcmp(argv[1], "--minimal") == 0;
  if (argc == 2 && !minimal && argv[1][0] == '-') {
    std::fprintf(stderr, "http_serve_standalone: unknown option %s\n%s", argv[1], kUsage);
    return 2;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!minimal && chdir(argv[1]) != 0) {
    std::fprintf(stderr, "http_serve_standalone: cannot open the folder %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  // Blocked before the server's threads exist, so only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  int signal = 0;
  if (minimal) {
    MinimalServer server;
    std::printf("listening %u\n", server.Port());
    std::fflush(stdout);
    sigwait(&ends, &signal);
    return 0;
  }
  CHttpServer server;
  if (!server.Start(0, "127.0.0.1", nullptr, nullptr)) {
    std::fprintf(stderr, "http_serve_standalone: cannot listen\n");
    return 1;
  }
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  std::printf("listening %u\n", port);
  std::fflush(stdout);
  sigwait(&ends, &signal);
  server.Stop();
  return 0;
}

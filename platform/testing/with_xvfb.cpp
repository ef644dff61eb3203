// Runs a command on an Xvfb of its own, at a display number reserved as
// every X server of the tests is (ReservedDisplay), and held until the
// server is gone: a server that picked its own number (-displayfd) would
// take the lowest free socket name, another test's reserved number or
// another run's among them.
//
// Usage: with_xvfb WIDTHxHEIGHT[x24] COMMAND [ARG ...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/x_display.h"

namespace {

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_ended = 0;

// An ending asked of this program goes to the command; the server and the
// number go once the command has ended.
void PassOn(int signal) {
  if (g_child > 0) {
    kill(g_child, signal);
  } else {
    g_ended = signal;
  }
}

int Usage(const char* why) {
  std::fprintf(stderr, "with_xvfb: %s (usage: with_xvfb WIDTHxHEIGHT[x24] COMMAND [ARG ...])\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: with_xvfb WIDTHxHEIGHT[x24] COMMAND [ARG ...]\n"
                "Runs COMMAND with DISPLAY set to an Xvfb of its own, at a display number reserved\n"
                "by its lock file until the server is gone; ends with the command's status.\n");
    return 0;
  }
  if (argc >= 2 && argv[1][0] == '-') return Usage(("unknown option " + std::string(argv[1])).c_str());
  if (argc < 3) return Usage("a screen size and a command are needed");
  int width = 0, height = 0, depth = 24;
  char rest = 0;
  const int read = std::sscanf(argv[1], "%dx%dx%d%c", &width, &height, &depth, &rest);
  if (read < 2 || read > 3 || width < 1 || height < 1 || width > 8192 || height > 8192 || depth != 24)
    return Usage(("the screen size " + std::string(argv[1]) + " is not WIDTHxHEIGHT or WIDTHxHEIGHTx24").c_str());

  struct sigaction pass {};
  pass.sa_handler = PassOn;
  sigemptyset(&pass.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &pass, nullptr);

  platform::VirtualScreen screen(width, height);
  if (screen.Display().empty()) {
    std::fprintf(stderr, "with_xvfb: Xvfb did not start (is the xvfb package installed? scripts/install-deps)\n");
    return 1;
  }
  if (g_ended != 0) return 128 + g_ended;
  const pid_t child = fork();
  if (child < 0) {
    std::perror("with_xvfb: fork");
    return 1;
  }
  if (child == 0) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    setenv("DISPLAY", screen.Display().c_str(), 1);
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "with_xvfb: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  g_child = child;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

#include "platform/display_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display.h"

namespace platform {
namespace {

// Built when the guard is taken: a fault handler may not allocate. The
// line of a display lost once the program's windows were built, and of one
// lost before (its connection failed while it started).
char g_lossLine[256];
char g_startUpLossLine[256];
// The line of a connection that failed, around the reason the server gave.
std::string g_failedStart, g_failedEnd;
void (*g_lost)() = nullptr;
// From the guard taken until StartUpDone; and whether the library said in
// that time that it could not open its connection to the X server.
std::atomic<bool> g_startingUp{false};
std::atomic<bool> g_connectFailed{false};

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGABRT};
constexpr size_t kFaultCount = sizeof kFaults / sizeof kFaults[0];
struct sigaction g_previous[kFaultCount];

// While the GUI library opens its connection, standard error is a file of
// the guard's: the X library writes why a server refuses a client straight
// to it, and the program's one line says it instead. Atomic: the bound's
// thread may give the real one back while the GUI thread waits.
std::atomic<int> g_standardError{-1};
std::atomic<int> g_captured{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void CaptureStandardError() {
  const int captured = memfd_create("start-up-errors", MFD_CLOEXEC);
  const int standard = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (captured < 0 || standard < 0 || dup2(captured, STDERR_FILENO) < 0) {
    for (const int fd : {captured, standard})
      if (fd >= 0) close(fd);
    return;
  }
  g_captured = captured;
  g_standardError = standard;
}

// Puts the real standard error back; with `pass`, what was written to the
// file meanwhile goes to it first. Safe in a signal handler, and once only
// whichever thread comes first.
void EndCapture(bool pass) {
  const int standard = g_standardError.exchange(-1);
  if (standard < 0) return;
  dup2(standard, STDERR_FILENO);
  close(standard);
  const int captured = g_captured.exchange(-1);
  if (pass && captured >= 0 && lseek(captured, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(captured, buffer, sizeof buffer)) > 0) {
      if (write(STDERR_FILENO, buffer, static_cast<size_t>(n)) != n) break;
    }
  }
  if (captured >= 0) close(captured);
}

// What was written meanwhile, on one line: its lines joined by "; ".
std::string CapturedText() {
  std::string text;
  const int captured = g_captured.load();
  if (captured < 0 || lseek(captured, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(captured, buffer, sizeof buffer)) > 0 && text.size() < 4096) text.append(buffer, n);
  std::string line;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += "; ";
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  return line;
}

// The program's own ending, or the plain one when it has none.
[[noreturn]] void Lost() {
  EndCapture(false);
  if (g_lost != nullptr) g_lost();
  DisplayGuard::EndAfterLoss({}, 0, {});
}

// A write to a peer that went away gives its caller the error instead of
// ending the program, and the X server's loss is then seen and ends it its own
// way. A handler that does nothing, rather than ignoring the signal, so that
// the programs it starts get the default back.
void OnBrokenPipe(int) {}

// An X server that dies or resets while the program starts makes the library
// read the replies it no longer gets as empty ones, and it faults or aborts
// in its own code before its note that the connection broke: that ends the
// program as a lost display does, in one line. Any other fault goes to the
// handler there was before (the crash report).
void OnStartUpFault(int signal, siginfo_t* info, void* context) {
  if (XServerGone() || XConnectionBroken()) {
    EndCapture(false);
    EndAtOnce(g_startUpLossLine, kDisplayLostStatus);
  }
  EndCapture(true);
  for (size_t i = 0; i < kFaultCount; ++i) {
    if (kFaults[i] != signal) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
    } else {
      sigaction(signal, &previous, nullptr);
      raise(signal);
    }
  }
}

}  // namespace

DisplayGuard::DisplayGuard(const char* program, const char* hint, void (*lost)()) {
  const std::string problem = UnreachableDisplay();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: no display to show the window on (%s)%s\n", program, problem.c_str(), hint);
    return;
  }
  reachable_ = true;
  const char* display = std::getenv("DISPLAY");
  const std::string where = display != nullptr && *display != '\0' ? std::string(" at ") + display : "";
  std::snprintf(g_lossLine, sizeof g_lossLine,
                "%s: lost the display the window was on (the connection to the X server%s broke)\n", program,
                where.c_str());
  g_failedStart = std::string(program) + ": no display to show the window on (the connection to the X server" +
                  where + " failed";
  g_failedEnd = std::string(")") + hint + "\n";
  std::snprintf(g_startUpLossLine, sizeof g_startUpLossLine, "%s%s", g_failedStart.c_str(), g_failedEnd.c_str());
  g_lost = lost;
  g_startingUp = true;

  struct sigaction brokenPipe {};
  brokenPipe.sa_handler = OnBrokenPipe;
  sigemptyset(&brokenPipe.sa_mask);
  brokenPipe.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &brokenPipe, nullptr);

  struct sigaction fault {};
  fault.sa_sigaction = OnStartUpFault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  for (size_t i = 0; i < kFaultCount; ++i) sigaction(kFaults[i], &fault, &g_previous[i]);
  faultsGuarded_ = true;

  // The X library reads the server's settings before the GUI library sets
  // its own handler of a broken connection.
  CatchXlibConnectionLoss([] { Lost(); });
  CaptureStandardError();
}

DisplayGuard::~DisplayGuard() { StartUpDone(); }

void DisplayGuard::ToolkitStarted() { EndCapture(true); }

void DisplayGuard::GiveBackStandardError() { EndCapture(false); }

void DisplayGuard::StartUpDone() {
  EndCapture(true);
  if (!faultsGuarded_) return;
  faultsGuarded_ = false;
  g_startingUp = false;
  for (size_t i = 0; i < kFaultCount; ++i) sigaction(kFaults[i], &g_previous[i], nullptr);
}

void DisplayGuard::TakeNote(const std::string& note, bool fatal) {
  if (IsDisplayLossNote(note) || (fatal && XServerGone())) Lost();
  if (!g_startingUp) return;
  if (IsConnectFailureNote(note)) g_connectFailed = true;
  if (!fatal) return;
  // A fatal note after the connection failed (refused, or closed half-way by
  // a reset or the client limit) ends the program in one line too, server
  // there or not; so does one while the connection it had is broken.
  if (g_connectFailed) {
    const std::string reason = CapturedText();
    EndCapture(false);
    const std::string line = g_failedStart + (reason.empty() ? "" : ": " + reason) + g_failedEnd;
    EndAtOnce(line.c_str(), kDisplayLostStatus);
  }
  if (XConnectionBroken()) Lost();
}

void DisplayGuard::EndAfterLoss(const std::function<void()>& orderly, uint32_t boundMs,
                                const std::function<void()>& last) {
  EndAfterDisplayLoss(
      orderly ? orderly : [] {}, boundMs,
      [&last] {
        if (last) last();
        std::fputs(g_startingUp.load() ? g_startUpLossLine : g_lossLine, stderr);
      },
      kDisplayLostStatus);
}

}  // namespace platform

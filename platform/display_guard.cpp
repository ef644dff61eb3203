#include "platform/display_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/display.h"

namespace platform {
namespace {

// Built when the guard is taken: a fault handler may not allocate. The
// line of a display lost once the program's windows were built, and of one
// lost before (its connection failed while it started).
char g_lossLine[256];
char g_startUpLossLine[256];
// The line of a display that took the GUI library's connection and never
// answered it.
char g_silentLine[512];
// Whether an end signal came, and the ending it asks for; unset, none is
// looked for.
bool (*g_endRequested)() = nullptr;
void (*g_endBySignal)() = nullptr;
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

// No display answered after an end signal came: the signal's ending, not
// the display's line.
void EndBySignalIfAsked() {
  if (g_endRequested != nullptr && g_endBySignal != nullptr && g_endRequested()) g_endBySignal();
}

// The GUI library opens its own connection while its application object is
// made, and waits for the server's answers with no bound of its own: a
// server behind a forwarder that closed the check's opening (ssh's X11
// forwarding closes one without its cookie), or one stopped since the
// check, would hold the start for ever. The server has what is left of the
// check's time: once that is spent, the thread that starts the library
// asleep in one wait, never woken, that began in that time and lasted
// kSilentWaitMs ends the start; a later one, kDisplayAnswerMs. A live
// server answers in milliseconds, a busy one on a loaded machine within a
// second, so a start that is slow but live goes on.
constexpr int kLookEveryMs = 100;
constexpr int kSilentWaitMs = 3000;
// When the server's time is spent: the check's start and kDisplayAnswerMs.
long long g_answerUntil = 0;
int g_watchStop[2] = {-1, -1};
// Never destroyed while it runs: an exit() meanwhile must not terminate.
std::thread* g_toolkitWatch = nullptr;

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A thread asleep, and how often it has been switched from: the same count
// while it sleeps is one wait that no event ended.
struct Sleep {
  bool asleep = false;
  long long switches = -1;
  bool operator==(const Sleep&) const = default;
};

Sleep SleepOf(const std::string& status) {
  Sleep sleep;
  std::ifstream in(status);
  long long switches = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("State:", 0) == 0) {
      const size_t at = line.find_first_not_of(" \t", 6);
      sleep.asleep = at != std::string::npos && (line[at] == 'S' || line[at] == 'D');
    } else if (line.find("ctxt_switches:") != std::string::npos) {
      switches += std::atoll(line.c_str() + line.find(':') + 1);
    }
  }
  if (in.eof()) sleep.switches = switches;
  return sleep;
}

void WatchTheToolkit(long gui) {
  const std::string status = "/proc/self/task/" + std::to_string(gui) + "/status";
  Sleep still = SleepOf(status);
  long long since = NowMs();
  for (;;) {
    pollfd stop{g_watchStop[0], POLLIN, 0};
    if (poll(&stop, 1, kLookEveryMs) != 0) return;
    const Sleep now = SleepOf(status);
    if (!now.asleep || now.switches < 0 || !(now == still)) {
      still = now;
      since = NowMs();
      continue;
    }
    const long long at = NowMs();
    const bool spent = at >= g_answerUntil && since < g_answerUntil && at - since >= kSilentWaitMs;
    if (!spent && at - since < kDisplayAnswerMs) continue;
    EndBySignalIfAsked();
    EndCapture(false);
    EndAtOnce(g_silentLine, kDisplayLostStatus);
  }
}

void StartToolkitWatch() {
  if (pipe2(g_watchStop, O_CLOEXEC) != 0) {
    g_watchStop[0] = g_watchStop[1] = -1;
    return;
  }
  // The program's signal handlers run on its other threads.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    g_toolkitWatch = new std::thread(WatchTheToolkit, static_cast<long>(syscall(SYS_gettid)));
  } catch (const std::system_error&) {
    // No thread: the start has no bound of its own, as before.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopToolkitWatch() {
  if (g_toolkitWatch != nullptr) {
    [[maybe_unused]] const ssize_t n = write(g_watchStop[1], "x", 1);
    g_toolkitWatch->join();
    delete g_toolkitWatch;
    g_toolkitWatch = nullptr;
  }
  for (int& fd : g_watchStop) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

void DisplayGuard::SetSignalEnding(bool (*requested)(), void (*end)()) {
  g_endRequested = requested;
  g_endBySignal = end;
}

DisplayGuard::DisplayGuard(const char* program, const char* hint, void (*lost)()) {
  g_answerUntil = NowMs() + kDisplayAnswerMs;
  const std::string problem = UnreachableDisplay();
  if (!problem.empty()) {
    EndBySignalIfAsked();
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
  std::snprintf(g_silentLine, sizeof g_silentLine, "%s: no display to show the window on (no X server answers%s)%s\n",
                program, where.c_str(), hint);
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
  if (XServerFound()) StartToolkitWatch();
}

DisplayGuard::~DisplayGuard() { StartUpDone(); }

void DisplayGuard::ToolkitStarted() {
  StopToolkitWatch();
  EndCapture(true);
}

void DisplayGuard::GiveBackStandardError() { EndCapture(false); }

void DisplayGuard::StartUpDone() {
  StopToolkitWatch();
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

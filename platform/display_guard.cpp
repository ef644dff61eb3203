#include "platform/display_guard.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "platform/display.h"

namespace platform {
namespace {

// Built when the guard is taken: a fault handler may not allocate.
char g_lossLine[256];
void (*g_lost)() = nullptr;

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGABRT};
constexpr size_t kFaultCount = sizeof kFaults / sizeof kFaults[0];
struct sigaction g_previous[kFaultCount];

// The program's own ending, or the plain one when it has none.
[[noreturn]] void Lost() {
  if (g_lost != nullptr) g_lost();
  DisplayGuard::EndAfterLoss({}, 0, {});
}

// A write to a peer that went away (an X server that died, a panel's link)
// gives its caller the error instead of ending the program: the X server's
// loss is then seen and ends the program in its own way. A handler that does
// nothing rather than ignoring the signal, so that the programs it starts
// get the default back.
void OnBrokenPipe(int) {}

// While the GUI library starts and the program builds its windows, an X
// server that dies makes the library read the replies it no longer gets as
// empty ones, and it faults or aborts in its own code before its note that
// the connection broke. A fault or an abort then, with the server gone, ends
// the program as a lost display does, in one line; nothing of the run is to
// be kept yet. Any other is a real fault: the handler there was before (the
// crash report) takes it as if this one had never been.
void OnStartUpFault(int signal, siginfo_t* info, void* context) {
  EndAtOnceIfXServerGone(g_lossLine, kDisplayLostStatus);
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
  g_lost = lost;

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
}

DisplayGuard::~DisplayGuard() { StartUpDone(); }

void DisplayGuard::StartUpDone() {
  if (!faultsGuarded_) return;
  faultsGuarded_ = false;
  for (size_t i = 0; i < kFaultCount; ++i) sigaction(kFaults[i], &g_previous[i], nullptr);
}

void DisplayGuard::TakeNote(const std::string& note, bool fatal) {
  if (IsDisplayLossNote(note) || (fatal && XServerGone())) Lost();
}

void DisplayGuard::EndAfterLoss(const std::function<void()>& orderly, uint32_t boundMs,
                                const std::function<void()>& last) {
  EndAfterDisplayLoss(
      orderly ? orderly : [] {}, boundMs,
      [&last] {
        if (last) last();
        std::fputs(g_lossLine, stderr);
      },
      kDisplayLostStatus);
}

}  // namespace platform

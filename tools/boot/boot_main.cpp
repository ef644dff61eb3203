// Boot.bin: the front of a stand-alone launcher. It unpacks the archive
// behind itself into a private temporary folder, runs the program found
// there with the stored command line, waits for it and removes the folder,
// also when anything went wrong. A launcher that was killed cannot remove
// its folder: the next one does.
#include <fcntl.h>
#include <sys/wait.h>

#include <time.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "vistell/core/standalone_archive.h"

namespace {

volatile sig_atomic_t g_child = -1;
volatile sig_atomic_t g_pending = 0;
// Requests that came before the program ran, up to two: a second Ctrl-C
// ends the program at once, where one gives it its bounded end.
volatile sig_atomic_t g_pendingCount = 0;

// Each folder is named with the launcher's process id and held while the
// launcher or its program runs, so that a later launcher can tell one left
// behind from one still in use.
constexpr const char* kFolderPrefix = "vistell-boot-";

// A request to end the launcher (SIGINT, SIGTERM, SIGHUP) ends the program;
// the launcher still waits for it and cleans up. One that comes before the
// program runs is passed on as soon as it does. A Ctrl-C from the terminal
// reaches the program itself, in the launcher's process group: passed on
// too, it would count as the second Ctrl-C that ends the program at once.
// One that came before the program ran reached the launcher alone: it is
// passed on as any other.
void ForwardSignal(int sig, siginfo_t* info, void*) {
  const pid_t child = g_child;
  if (child > 0 && sig == SIGINT && info != nullptr && info->si_code == SI_KERNEL) return;
  if (child > 0) {
    kill(child, sig);
    return;
  }
  g_pending = sig;
  if (g_pendingCount < 2) g_pendingCount = g_pendingCount + 1;
}

// Whether the process has taken the signal sent to it (not pending any
// more), waiting up to a few seconds; false once it is gone.
bool Taken(pid_t pid, int sig) {
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(status);
    if (!in) return false;
    bool pending = false, alive = true;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) alive = false;
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
        pending = pending || ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1);
    }
    if (!alive) return false;
    if (!pending) return true;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

void ProgramStarted(pid_t pid) {
  if (pid <= 0) {
    g_child = pid;
    return;
  }
  // Held while the requests that came before are passed on, so that none is
  // passed twice nor lost between the two steps.
  sigset_t ends, before;
  sigemptyset(&ends);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
  sigprocmask(SIG_BLOCK, &ends, &before);
  g_child = pid;
  const int sig = g_pending;
  if (sig != 0) {
    kill(pid, sig);
    // Two signals of one kind sent together reach a process as one: the
    // second goes once the program has taken the first.
    if (g_pendingCount >= 2 && Taken(pid, sig)) kill(pid, sig);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

int main() {
  // Ctrl-C reaches the program from the terminal as well: twice is as
  // once to it. The launcher must outlive the program to remove the folder;
  // a SIGQUIT's core is the program's alone.
  signal(SIGQUIT, SIG_IGN);
  struct sigaction forward{};
  forward.sa_sigaction = ForwardSignal;
  forward.sa_flags = SA_SIGINFO;
  sigemptyset(&forward.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &forward, nullptr);

  // Folders of launchers that were killed; one whose launcher or program
  // runs stays.
  platform::RemoveFoldersOfEndedProcesses(platform::TempFolder(), kFolderPrefix);
  int hold = -1;
  const std::string folder = platform::MakeHeldTempFolder(platform::ProcessFolderPrefix(kFolderPrefix), &hold);
  if (folder.empty()) {
    fprintf(stderr, "Boot: cannot make a temporary folder\n");
    return 1;
  }
  // The program runs from the folder: it holds it too, also once the
  // launcher was killed.
  fcntl(hold, F_SETFD, 0);
  CExtractor launcher;
  int status = 0;
  const int ran = launcher.ExtractAndRun(folder, nullptr, 0, ProgramStarted, &status);
  if (ran < 0) {
    fprintf(stderr, "Boot: the stored command line holds a character the locale's encoding %s lacks\n",
            LocaleEncoding().c_str());
    return 2;
  }
  if (ran == 0) {
    fprintf(stderr, "Boot: this launcher is damaged or its program cannot be started\n");
    return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

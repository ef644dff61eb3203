// Boot.bin: the front of a stand-alone launcher. It unpacks the archive
// behind itself into a private temporary folder, runs the program found
// there with the stored command line, waits for it, keeps the recordings
// made in the folder and removes it, also when anything went wrong. A
// launcher that was killed cannot remove its folder: the next one does.
#include <fcntl.h>
#include <sys/wait.h>

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/end_signal_pairs.h"
#include "platform/folders.h"
#include "tools/boot/kept_recordings.h"
#include "vistell/core/standalone_archive.h"

namespace {

volatile sig_atomic_t g_child = -1;
// The program's folder in /proc while it runs (-1: none). A PID namespace
// may see the system's /proc (unshare --pid without one of its own), where
// the program's number names another process: the folder is found through
// the launcher's own, which /proc names right in any namespace.
volatile sig_atomic_t g_childFolder = -1;
volatile sig_atomic_t g_pending = 0;
// Requests that came before the program ran, up to two: a second Ctrl-C
// ends the program at once, where one gives it its bounded end.
volatile sig_atomic_t g_pendingCount = 0;
// The signals of one sender's action (GNU timeout's to the launcher, then to
// its group) are one request, as the program counts them.
constinit platform::EndSignalPairs g_requests;

// Each folder is held while the launcher or its program runs, so that a
// later launcher can tell one left behind from one still in use.
constexpr const char* kFolderPrefix = "vistell-boot-";

// A steady clock in milliseconds; async-signal-safe.
std::uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec / 1000000));
}

bool StartsWith(const char* line, const char* head) {
  for (; *head != 0; ++line, ++head)
    if (*line != *head) return false;
  return true;
}

// "/proc/<pid><tail>" into `path`, which holds 48 characters.
void ProcPath(pid_t pid, const char* tail, char* path) {
  char digits[16];
  int n = 0;
  for (unsigned long v = static_cast<unsigned long>(pid); v != 0 || n == 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = 0;
  for (const char* head = "/proc/"; *head != 0; ++head) path[at++] = *head;
  while (n > 0) path[at++] = digits[--n];
  for (; *tail != 0; ++tail) path[at++] = *tail;
  path[at] = 0;
}

// The program's folder in /proc: the launcher's only child as /proc lists
// it, else the one its number names; -1 when neither opens.
int OpenChildFolder(pid_t pid) {
  char path[48];
  char list[64];
  ssize_t got = 0;
  const int children = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (children >= 0) {
    got = read(children, list, sizeof list - 1);
    close(children);
  }
  list[got > 0 ? got : 0] = 0;
  unsigned long listed = 0;
  const char* c = list;
  for (; *c >= '0' && *c <= '9'; ++c) listed = listed * 10 + static_cast<unsigned>(*c - '0');
  while (*c == ' ') ++c;
  ProcPath(listed != 0 && *c == 0 ? static_cast<pid_t>(listed) : pid, "", path);
  return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether the process status line `head` of `pid` holds `sig` in its mask
// (SigPnd, ShdPnd, SigCgt); false once the process is gone. Raw calls only:
// it runs in the signal handler.
bool InMask(pid_t pid, int sig, const char* const* heads) {
  int fd = -1;
  if (pid == g_child && g_childFolder >= 0) {
    fd = openat(g_childFolder, "status", O_RDONLY | O_CLOEXEC);
  } else {
    char path[48];
    ProcPath(pid, "/status", path);
    fd = open(path, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return false;
  char text[8192];
  ssize_t got = 0, r = 0;
  while (got < static_cast<ssize_t>(sizeof text) - 1 && (r = read(fd, text + got, sizeof text - 1 - got)) > 0) got += r;
  close(fd);
  text[got > 0 ? got : 0] = 0;
  for (const char* line = text; *line != 0;) {
    if (StartsWith(line, "State:")) {
      const char* c = line + 6;
      while (*c == ' ' || *c == '\t') ++c;
      if (*c == 'Z' || *c == 'X') return false;
    }
    bool wanted = false;
    for (const char* const* head = heads; *head != nullptr; ++head) wanted = wanted || StartsWith(line, *head);
    if (wanted) {
      unsigned long long mask = 0;
      for (const char* c = line + 7; *c != 0 && *c != '\n'; ++c) {
        if (*c >= '0' && *c <= '9') mask = mask * 16 + static_cast<unsigned>(*c - '0');
        else if (*c >= 'a' && *c <= 'f') mask = mask * 16 + static_cast<unsigned>(*c - 'a' + 10);
      }
      if ((mask >> (sig - 1)) & 1u) return true;
    }
    while (*line != 0 && *line != '\n') ++line;
    if (*line == '\n') ++line;
  }
  return false;
}

// Whether `sig` waits, not yet taken, for the process.
bool Pending(pid_t pid, int sig) {
  static const char* const kPending[] = {"SigPnd:", "ShdPnd:", nullptr};
  return InMask(pid, sig, kPending);
}

// Whether the process catches `sig`.
bool Catches(pid_t pid, int sig) {
  static const char* const kCaught[] = {"SigCgt:", nullptr};
  return InMask(pid, sig, kCaught);
}

void Pause10Ms() {
  const timespec pause{0, 10 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Waits, a few seconds at most, until the program has taken `sig`: two
// signals of one kind that wait together reach a process as one.
void WaitTaken(pid_t pid, int sig) {
  for (int i = 0; i < 300 && Pending(pid, sig); ++i) Pause10Ms();
}

// Waits, a few seconds at most, until the program just started catches
// `sig`: one that came before would end it by the default action, as a
// second Ctrl-C does, and never reach its ending.
void WaitCaught(pid_t pid, int sig) {
  for (int i = 0; i < 500 && !Catches(pid, sig); ++i) {
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == pid) return;
    Pause10Ms();
  }
}

// Passes `sig` on to the program, its value `sender`: the process that sent
// it to the launcher by kill(), which may have reached the program straight
// as well (a kill of the whole process group), or the unseen sender of one
// from outside this PID namespace; 0 when none can have. The
// program takes the two as one request. Ours is queued only once the
// program took any of its kind that waits (its twin, or the one passed on
// before), so that neither swallows the other.
void PassOn(pid_t pid, int sig, pid_t sender) {
  WaitTaken(pid, sig);
  sigval value{};
  value.sival_int = sender;
  sigqueue(pid, sig, value);
}

// A request to end the launcher (SIGINT, SIGTERM, SIGHUP) ends the program; the
// launcher still waits for it and cleans up. A terminal's Ctrl-C reaches the
// program itself too: passed on, it would count as the second Ctrl-C that ends
// it at once. One that came before the program ran is passed on, for no sender,
// once the program catches it. The three are held while one is passed on.
void ForwardSignal(int sig, siginfo_t* info, void*) {
  const pid_t child = g_child;
  if (child > 0 && sig == SIGINT && info != nullptr && info->si_code == SI_KERNEL) return;
  if (child > 0) {
    PassOn(child, sig, info != nullptr ? platform::EndSignalPairs::KillSenderOf(*info) : 0);
    return;
  }
  if (!g_requests.Begins(info != nullptr ? platform::EndSignalPairs::KillSenderOf(*info) : 0, NowMs())) return;
  g_pending = sig;
  if (g_pendingCount < 2) g_pendingCount = g_pendingCount + 1;
}

void ProgramStarted(pid_t pid) {
  if (pid <= 0) {
    g_child = pid;
    const int folder = g_childFolder;
    g_childFolder = -1;
    if (folder >= 0) close(folder);
    return;
  }
  // Held while the requests that came before are passed on, so that none is
  // passed twice nor lost between the two steps.
  sigset_t ends, before;
  sigemptyset(&ends);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
  sigprocmask(SIG_BLOCK, &ends, &before);
  g_childFolder = OpenChildFolder(pid);
  g_child = pid;
  const int sig = g_pending;
  if (sig != 0) {
    WaitCaught(pid, sig);
    PassOn(pid, sig, 0);
    if (g_pendingCount >= 2) PassOn(pid, sig, 0);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The program records into its own folder unless its user named another:
// those recordings go beside the launcher before the folder goes. Any that
// cannot are moved, with their folder, to a name of their own beside the
// unpacked folder, which no launcher removes (a rename: no room needed),
// and one line says where. False when even that failed: the unpacked
// folder then stays.
bool KeepRecordings(const std::string& folder) {
  const std::string recordings = platform::JoinPath(folder, "RecordVideo");
  const std::string beside = platform::JoinPath(platform::ProgramFolder(), "RecordVideo");
  const int why = MoveRecordings(recordings, beside);
  if (why == 0) return true;
  // "<temp>/vistell-boot-<pid>-XXXXXX" gives "<temp>/vistell-recordings-<pid>-XXXXXX".
  const size_t name = folder.rfind('/') + 1 + std::strlen(kFolderPrefix);
  const std::string kept = platform::JoinPath(platform::TempFolder(), "vistell-recordings-" + folder.substr(name));
  const bool moved = renameat2(AT_FDCWD, recordings.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0;
  fprintf(stderr, "Boot: cannot move the recordings to %s: %s; they are kept in %s\n", beside.c_str(), strerror(why),
          (moved ? kept : recordings).c_str());
  return moved;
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
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&forward.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &forward, nullptr);

  // Killed launchers' folders; one whose launcher or program runs stays.
  platform::RemoveUnheldFolders(platform::TempFolder(), kFolderPrefix);
  int hold = -1;
  const std::string folder = platform::MakeHeldTempFolder(platform::ProcessFolderPrefix(kFolderPrefix), &hold);
  if (folder.empty()) {
    const int why = errno;
    fprintf(stderr, "Boot: cannot make a temporary folder in %s: %s\n", platform::TempFolder().c_str(), strerror(why));
    return 1;
  }
  // The program runs from the folder: it holds it too, launcher killed or not.
  fcntl(hold, F_SETFD, 0);
  CExtractor launcher;
  int status = 0;
  const int ran = launcher.ExtractAndRun(folder, nullptr, 0, ProgramStarted, &status);
  if (KeepRecordings(folder)) platform::RemoveHeldFolder(folder);
  switch (ran) {
    case CExtractor::kRunDone: break;
    case CExtractor::kRunBadParameters:
      fprintf(stderr, "Boot: the stored command line holds a character the locale's encoding %s lacks\n",
              LocaleEncoding().c_str());
      return 2;
    case CExtractor::kRunCannotWrite:
      fprintf(stderr, "Boot: cannot unpack the program into %s: %s\n", folder.c_str(), strerror(launcher.FileError()));
      return 1;
    case CExtractor::kRunCannotStart:
      fprintf(stderr, "Boot: cannot start the program in %s: %s\n", folder.c_str(), strerror(launcher.FileError()));
      return 1;
    default:
      fprintf(stderr, "Boot: this launcher is damaged\n");
      return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

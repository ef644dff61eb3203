// Stands in for the program in the launcher's tests: catches SIGINT and
// SIGTERM from the first moment its own code runs and notes how each reached
// it, a line each ("signal code sender value") in $BOOT_TEST_OUT/got. It
// says it runs in $BOOT_TEST_OUT/ready; a SIGTERM ends it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMost = 64;
siginfo_t g_got[kMost];
std::atomic<int> g_count{0};

void Note(int, siginfo_t* info, void*) {
  const int at = g_count.load();
  if (at >= kMost) return;
  g_got[at] = *info;
  g_count.store(at + 1);
}

struct CatchFirst {
  CatchFirst() {
    struct sigaction note {};
    note.sa_sigaction = Note;
    note.sa_flags = SA_SIGINFO;
    sigemptyset(&note.sa_mask);
    sigaddset(&note.sa_mask, SIGINT);
    sigaddset(&note.sa_mask, SIGTERM);
    sigaction(SIGINT, &note, nullptr);
    sigaction(SIGTERM, &note, nullptr);
  }
};
__attribute__((init_priority(101))) CatchFirst g_catchFirst;

}  // namespace

int main() {
  const char* out = std::getenv("BOOT_TEST_OUT");
  if (out == nullptr) return 2;
  const std::string folder = out;
  if (FILE* ready = std::fopen((folder + "/ready.tmp").c_str(), "w")) {
    std::fprintf(ready, "%d\n", static_cast<int>(getpid()));
    std::fclose(ready);
    std::rename((folder + "/ready.tmp").c_str(), (folder + "/ready").c_str());
  }
  for (int written = 0;;) {
    const int count = g_count.load();
    for (; written < count; ++written) {
      const siginfo_t& info = g_got[written];
      if (FILE* got = std::fopen((folder + "/got").c_str(), "a")) {
        std::fprintf(got, "%d %d %d %d\n", info.si_signo, info.si_code, static_cast<int>(info.si_pid),
                     info.si_code == SI_QUEUE ? info.si_value.sival_int : 0);
        std::fclose(got);
      }
      if (info.si_signo == SIGTERM) return 0;
    }
    usleep(5000);
  }
}

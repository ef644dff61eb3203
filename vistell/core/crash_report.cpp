/*
 * Catches fatal signals, writes a record of the crash and its call stack to stderr and, if a log
 * name is set, to that log, then lets the signal end the program as it otherwise would. A static
 * object installs the handler during start-up and removes it at exit. The handler builds both
 * texts in fixed buffers on the stack before it writes anything. It then restores the earlier
 * handlers and raises the signal again.
 */
#include "vistell/core/crash_report.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "vistell/core/output.h"

namespace {

// The position in this list is also the index into g_previous, so installing and removing must
// walk it alike.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kStackTextChars = 520;
constexpr size_t kAltStackBytes = 64 * 1024;

struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};
// A stack of its own for the handler: after a stack overflow the normal one has no room left to
// run it.
alignas(16) char g_altStack[kAltStackBytes];
stack_t g_previousAltStack;
// Read by the handler, so no allocation and no lock.
char g_crashLogName[261];

// A fixed buffer appended to with async-signal-safe steps only.
template <size_t N>
struct Text {
  char bytes[N];
  size_t length = 0;

  // Strictly less, because one byte is kept for the terminating zero.
  bool Fits(size_t n) const { return length + n < N; }
  // Text that doesn't fit is cut off, and a null pointer adds nothing. The buffer starts
  // uninitialised, so the first Add is what makes it a valid string.
  void Add(const char* s) {
    for (; s != nullptr && *s != '\0' && length + 1 < N; ++s) bytes[length++] = *s;
    bytes[length] = '\0';
  }
  // Upper-case hexadecimal, padded with spaces to at least `width` digits, as "%8X" does.
  void AddHex(uintptr_t value, size_t width, bool upper = true) {
    char digits[2 * sizeof(uintptr_t) + 1];
    size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are reversed below; the do loop makes a value of 0 print as
    // "0".
    do {
      digits[n++] = set[value & 15];
      value >>= 4;
    } while (value != 0);
    char out[sizeof digits + 16];
    size_t w = 0;
    for (size_t pad = n; pad < width && w < 16; ++pad) out[w++] = ' ';
    while (n > 0) out[w++] = digits[--n];
    out[w] = '\0';
    Add(out);
  }
};

// Goes on after a short write but gives up on an error, so an unusable stderr can't hold the
// handler in a loop.
void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Returns 0 when there is no context or the processor isn't one of those below; the handler then
// falls back to the address in the signal info.
uintptr_t FaultingInstruction(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (uc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

struct CodeText {
  const char* label;
  uint32_t code;
};

// SIGFPE is split by its si_code, so just an integer division by zero gets that label. Of the
// signals caught, SIGABRT is the one that reaches the default.
CodeText ExceptionCode(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return {"\nACCESS VIOLATION = ", 0xC0000005};
    case SIGFPE:
      if (info != nullptr && info->si_code == FPE_INTDIV) return {"\nDIVIDE BY ZERO = ", 0xC0000094};
      return {"\nUnhandle Exception = ", 0xC0000090};
    case SIGILL:
      return {"\nUnhandle Exception = ", 0xC000001D};
    default:
      return {"\nUnhandle Exception = ", 0x40000015};
  }
}

void FormatRecord(Text<1024>& text, int signal, const siginfo_t* info, uintptr_t address) {
  Dl_info module{};
  const char* path = nullptr;
  // dladdr finds the program or library loaded at the address; if there is none, the module name
  // stays empty.
  if (address != 0 && dladdr(reinterpret_cast<void*>(address), &module) != 0) path = module.dli_fname;
  text.Add("Module : ");
  text.Add(path != nullptr ? path : "");
  CodeText code = ExceptionCode(signal, info);
  text.Add(code.label);
  text.AddHex(code.code, 8);
  text.Add("\n");
  text.Add("Exception address = ");
  // Padded to eight places: 0x401136 appears as two spaces and 401136.
  text.AddHex(address, 8);
}

void WalkCallStack(Text<kStackTextChars + 1>& text, uintptr_t address) {
  text.Add("Call Stack :\n");
  void* frames[64];
  // Return addresses, innermost call first, at most 64 of them.
  int count = backtrace(frames, 64);
  // Start at the faulting frame; the handler's own frames come before it.
  int first = 0;
  for (int i = 0; i < count; ++i) {
    auto pc = reinterpret_cast<uintptr_t>(frames[i]);
    // If no frame matches, first stays 0 and the list includes the handler's own frames.
    if (pc == address || pc == address + 1) {
      first = i;
      break;
    }
  }
  for (int i = first; i < count; ++i) {
    Dl_info symbol{};
    // Frames without a known symbol name are left out, so neighbouring lines needn't be direct
    // callers.
    if (dladdr(frames[i], &symbol) == 0 || symbol.dli_sname == nullptr) continue;
    Text<600> line;
    line.Add("Name : ");
    line.Add(symbol.dli_sname);
    line.Add(" - location: ");
    // The location is the distance in bytes from the start of the symbol, not an absolute address.
    line.AddHex(reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(symbol.dli_saddr), 0, false);
    line.Add("\n");
    // Stops at the first line that doesn't fit rather than cutting it; the text holds up to 520
    // characters, the heading included.
    if (!text.Fits(line.length)) break;
    text.Add(line.bytes);
  }
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context) {
  uintptr_t address = FaultingInstruction(context);
  if (address == 0 && info != nullptr) address = reinterpret_cast<uintptr_t>(info->si_addr);

  Text<1024> record;
  FormatRecord(record, signal, info, address);
  Text<kStackTextChars + 1> stack;
  WalkCallStack(stack, address);

  // stderr comes first, so the report is already out if writing the log fails.
  WriteAll(STDERR_FILENO, "Exception\n", 10);
  WriteAll(STDERR_FILENO, record.bytes, record.length);
  WriteAll(STDERR_FILENO, "\n", 1);
  WriteAll(STDERR_FILENO, stack.bytes, stack.length);
  WriteAll(STDERR_FILENO, "\n", 1);

  if (g_crashLogName[0] != '\0') {
    COutput log(g_crashLogName);
    log.Write(record.bytes);
    log.WriteLine();
    log.WriteLine();
    log.Write(":::::::::: Trips of Stack ::::::::::\n");
    log.Write(stack.bytes);
    log.WriteLine();
    log.WriteLine();
  }

  // Let the signal take its course: the previous handler (or the default
  // action) sees it once this handler returns and the signal is unblocked.
  RemoveCrashHandler();
  raise(signal);
}

struct CrashHandlerInstaller {
  CrashHandlerInstaller() { InstallCrashHandler(); }
  ~CrashHandlerInstaller() { RemoveCrashHandler(); }
};

// Runs the installer before main. g_installed is set at compile time, so it is ready whatever the
// order of the static objects.
CrashHandlerInstaller g_crashHandlerInstaller;

}  // namespace

void InstallCrashHandler() {
  // The exchange makes a second call do nothing; otherwise g_previous would be overwritten with
  // this very handler and the earlier ones lost.
  if (g_installed.exchange(true)) return;
  void* warmUp[2];
  // The first call to backtrace may load a library and allocate memory, so it is made here and not
  // inside a crash.
  backtrace(warmUp, 2);

  stack_t alt{};
  alt.ss_sp = g_altStack;
  alt.ss_size = sizeof g_altStack;
  alt.ss_flags = 0;
  sigaltstack(&alt, &g_previousAltStack);

  struct sigaction action {};
  action.sa_sigaction = CrashSignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

void RemoveCrashHandler() {
  // After a crash the handler has already been here, so a later call finds the flag cleared and
  // leaves the restored handlers alone.
  if (!g_installed.exchange(false)) return;
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

void SetCrashLogName(const char* name) {
  // Keeps at most 260 characters and the terminating zero. A null or empty name turns the log off,
  // leaving stderr alone.
  size_t n = name == nullptr ? 0 : strnlen(name, sizeof g_crashLogName - 1);
  if (n > 0) memcpy(g_crashLogName, name, n);
  g_crashLogName[n] = '\0';
}

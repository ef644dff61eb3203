#include "vistell/core/debug.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

std::atomic<uint32_t> g_DebugLevel{1};

namespace {

std::atomic<bool> g_debugBusy{false};
std::atomic<bool> g_traceOutput{true};
constexpr size_t kTraceChars = 4096;

// Cuts UTF-8 text to at most `chars` characters without splitting a sequence.
size_t CutToCharacters(const char* text, size_t length, size_t chars) {
  size_t count = 0;
  for (size_t i = 0; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == chars) return i;
      ++count;
    }
  }
  return length;
}

}  // namespace

void DebugPrint(const char* format, ...) {
  if (!g_traceOutput.load(std::memory_order_relaxed)) return;
  if (g_debugBusy.exchange(true, std::memory_order_acquire)) return;
  // Room for 4095 characters of up to four bytes each and the terminator.
  constexpr size_t kBytes = (kTraceChars - 1) * 4 + 1;
  auto buffer = std::make_unique<char[]>(kBytes);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer.get(), kBytes, format, args);
  va_end(args);
  if (n >= 0) {
    size_t length = strnlen(buffer.get(), kBytes);
    length = CutToCharacters(buffer.get(), length, kTraceChars - 1);
    ssize_t ignored = write(STDERR_FILENO, buffer.get(), length);
    (void)ignored;
  }
  g_debugBusy.store(false, std::memory_order_release);
}

void SetDebugLevel(uint32_t level) {
  DebugPrint("Set debug level to %d\n", static_cast<int>(level));
  g_DebugLevel.store(level);
}

void ApplyTraceEnvironment() {
  const char* value = std::getenv(kTraceEnvironment);
  if (value == nullptr || *value == '\0') {
    g_traceOutput.store(false);
    return;
  }
  char* end = nullptr;
  const unsigned long level = std::strtoul(value, &end, 0);
  g_traceOutput.store(true);
  // A word that is not a number still asks for traces, at the start level.
  g_DebugLevel.store(end != nullptr && *end == '\0' ? static_cast<uint32_t>(level) : 1u);
}

bool TracesOn() { return g_traceOutput.load(std::memory_order_relaxed); }

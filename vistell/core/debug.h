// The one trace function and its switches.
#pragma once

#include <atomic>
#include <cstdint>

// Trace groups: the caller tests its bit before it calls DebugPrint.
constexpr uint32_t kDebugNetwork = 0x10;
constexpr uint32_t kDebugProject = 0x20;
constexpr uint32_t kDebugAlive = 0x40;
constexpr uint32_t kDebugItems = 0x80000;

// Starts at 1, so the gated groups stay off unless SetDebugLevel turns them on.
extern std::atomic<uint32_t> g_DebugLevel;

// printf-style UTF-8 text to standard error, cut to 4095 characters. A trace
// requested while another is being written is dropped.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetDebugLevel(uint32_t level);

// The environment variable that turns a program's traces on. Its value is
// the debug-level word (decimal, or hexadecimal with 0x): VISTELL_DEBUG=1
// shows the ungated traces, VISTELL_DEBUG=0x40 adds the threads' alive
// messages, and so on.
constexpr const char* kTraceEnvironment = "VISTELL_DEBUG";
// Programs call this first: without the variable their traces stay quiet; with
// it, they go to standard error at its level. (Tests keep traces on.)
void ApplyTraceEnvironment();
// Whether traces are written at all.
bool TracesOn();

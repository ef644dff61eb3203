// The crash report: when the process receives a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT), a handler writes what happened to
// standard error (and to the crash log when one is named) and then lets the
// signal take its course with the handler that was there before.
//
// The report reads as the program's reports always have:
//   Exception
//   Module : <path of the module holding the faulting instruction>
//   ACCESS VIOLATION = C0000005        (SIGSEGV, SIGBUS)
//   DIVIDE BY ZERO = C0000094          (integer division by zero)
//   Unhandle Exception = <code>        (the rest: C000001D illegal
//                                       instruction, C0000090 floating-point
//                                       fault, 40000015 abort)
//   Exception address = <address>
//   Call Stack :
//   Name : <symbol> - location: <offset into it>   (frames with a symbol only)
// The call-stack text is limited to 520 characters.
//
// The handler runs on an alternate signal stack so a stack overflow of the
// thread that installed it can still report; it only uses calls that are safe
// in a signal handler (the first backtrace is taken at installation so that
// the unwinder is loaded by then).
#pragma once

// Installed by a static object of this library before main runs and removed
// by its destruction at exit; callable again (both are idempotent).
void InstallCrashHandler();
void RemoveCrashHandler();

// Also appends the report to this file (at most 260 characters of name);
// null or empty stops that.
void SetCrashLogName(const char* name);

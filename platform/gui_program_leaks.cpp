// LeakSanitizer (sanitizer builds only) reads this in each GUI program: the
// system's D-Bus library, which Qt loads for its desktop services, keeps
// its connection data until the process ends. That is not a leak of ours,
// and a report of it would turn every ending's status into a failure.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

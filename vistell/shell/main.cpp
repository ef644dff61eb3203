// Vistell: mirrors an HMI operator panel's screen and forwards touches to it.
#include "vistell/shell/app.h"

// LeakSanitizer (sanitizer builds only) reads this: the system's D-Bus
// library keeps connection data until the process ends, which is not a leak
// of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) { return RunVistell(argc, argv); }

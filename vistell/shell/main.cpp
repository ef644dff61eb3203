// Vistell: mirrors an HMI operator panel's screen and forwards touches to it.
#include "vistell/shell/app.h"
#include "vistell/shell/end_request.h"

// The end signals are the program's from the first moment its own code runs,
// before any other of its static objects is built: a launcher that stops
// the program at once must not kill it by the signal's default action.
namespace {
struct EndSignalsFirst {
  EndSignalsFirst() { InstallEndSignals("vistell"); }
};
__attribute__((init_priority(101))) EndSignalsFirst g_endSignalsFirst;
}  // namespace

int main(int argc, char** argv) { return RunVistell(argc, argv); }

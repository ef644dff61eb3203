// Vistell: mirrors an HMI operator panel's screen and forwards touches to it.
#include "vistell/shell/app.h"

int main(int argc, char** argv) { return RunVistell(argc, argv); }

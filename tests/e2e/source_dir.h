// Where this build's source tree is: the test scripts and data the tests
// run. A function every test file calls, and not a literal compiled into
// each of them, so that the compiled tests are the same whatever folder a
// clone sits in, and a fresh clone's build finds them in the compiler cache.
#pragma once

const char* VistellSourceDir();
#define VISTELL_SOURCE_DIR VistellSourceDir()

// Makes the window classes of this library known to core's window registry:
// the message boxes, the sub-screen window, the system windows' sizes and the
// project's message pictures and chrome. Called once at start-up by the
// program and by tools and tests that open a desktop.
#pragma once

void RegisterWindowClasses();

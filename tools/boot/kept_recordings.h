// Recordings the launcher's program made inside the folder it was unpacked
// into, which goes when the program ends.
#pragma once

#include <string>

// Moves every file of `recordFolder` into `destination` (made when missing,
// and only when there is a file to move), each under its own name or, when
// that is taken, the recorder's first free counter name: nothing there is
// ever replaced, and a copy that fails part way leaves nothing behind. A
// file that cannot be moved stays where it is. 0 when every file went (or
// there was none), else the cause of the first that could not.
int MoveRecordings(const std::string& recordFolder, const std::string& destination);

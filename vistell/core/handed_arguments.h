// The words a launcher starts the program with, handed over through an
// inherited pipe instead of the command line: every local user can read a
// process's command line (ps), only its owner the descriptors it holds, so
// the passwords among the words stay the user's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Names the descriptor the words wait on, in the started program's
// environment; the number alone tells nothing.
inline constexpr char kHandedArgumentsVariable[] = "VISTELL_ARGUMENTS_FD";

// A pipe that holds the words, each ended by a NUL, and whose writing end
// is closed already: its reading end (close-on-exec, for the starter to
// pass on), or -1 when it could not be made.
int HandArgumentsOver(const std::vector<std::string>& words);

// The words handed over on the descriptor the environment names, read to
// the end; the descriptor is closed and the variable removed, so that no
// program started later takes them for its own. None when nothing was
// handed over, or when what was cannot be read: `failure` then says why.
std::optional<std::vector<std::string>> TakeHandedArguments(std::string& failure);

// The program's start-up, its command line and its exit.
//
//   vistell [ADDRESS PORT PASSWORD [OPTION...]]
//
// With fewer than three arguments the connection dialogs open. With three
// or more the program connects at once without showing a dialog, and ends
// when that connection fails. Options, each exactly as written:
//   -lTEXT         unlocking the screen asks for TEXT (at most 19 characters)
//   -FullScr       full-screen display once the session runs
//   -Refresh N     frame period in ms, 33..5000 (else 33)
//   -DelayTime N   pause between reconnect tries in ms, 0..1000 (else 0)
//   -Reconnect N   1..10 tries; 0 tries without end; above 10 three tries
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A decimal command-line number taken as a 16-bit value, as the program
// always read them ("65569" is 33). Leading digits only; none gives 0.
uint16_t CommandLineNumber(const std::string& text);

// What the options asked for beyond the settings they set.
struct CommandLineEffects {
  bool fullScreen = false;
};
// Applies the options (the arguments from the fourth on) to the settings
// and the unlock globals. Each option is cut to 127 bytes and cleared of
// control characters first; an option that wants a value but comes last,
// and one it does not know, is traced and ignored (the program's own
// command line was checked before).
CommandLineEffects ApplyCommandLineOptions(const std::vector<std::string>& options);

// What the command line asks for before anything starts: run, or print the
// usage (--help). What the program does not understand (an unknown option,
// one that wants a value and comes last, words when there are fewer than
// three) is passed over as the program always did, but each is named in
// one line so that a mistyped option never goes unseen.
struct CommandLineCheck {
  enum Verdict { kRun, kHelp } verdict = kRun;
  std::vector<std::string> ignored;  // kRun: one line each
};
CommandLineCheck CheckCommandLine(const std::vector<std::string>& args);
// Prints the usage (status 0), or the lines of what is ignored and gives -1:
// the program is to run.
int AnswerCommandLine(int argc, char** argv);

// The whole program; returns its exit code.
int RunVistell(int argc, char** argv);

// The program's start-up, its command line and its exit.
//
//   vistell [ADDRESS PORT PASSWORD [OPTION...]]
//
// With fewer than three arguments the connection dialogs open. With three
// or more the program connects at once without showing a dialog, and ends
// when that connection fails. A PASSWORD longer than the 19 bytes the
// connection sends is refused, as is a PORT that is not a number of 1 to
// 65535, an option's value that is no number, and an argument with a
// character the code page lacks (an unknown option is only named). Options,
// each exactly as written:
//   -lTEXT         unlocking the screen asks for TEXT: at most 19 letters and
//                  digits, what the unlock dialog takes; any other is refused
//   -FullScr       full-screen display once the session runs
//   -Refresh N     frame period in ms, 33..5000 (else 33)
//   -DelayTime N   pause between reconnect tries in ms, 0..1000 (else 0)
//   -Reconnect N   1..10 tries; 0 tries without end; above 10 three tries
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

// A number too large for any option stays too large: never cut to 16 bits,
// where 65569 would read as 33.
std::optional<uint32_t> CommandLineNumber(std::string_view text);

// The command line, read once. What the program does not understand (an
// unknown option, one that wants a value and comes last, words when there
// are fewer than three) is passed over but named in one line, so a mistyped
// option never goes unseen. Each option is cut to 127 bytes and cleared of
// control characters before it is compared.
struct CommandLine {
  enum Verdict { kRun, kHelp, kRefused } verdict = kRun;
  std::vector<std::string> ignored;  // kRun: one line each
  std::string refusal;               // kRefused: the one line that says why

  bool connect = false;  // three words or more
  PanelText address, password;
  uint16_t port = 0;

  // What the options leave set once applied in their order.
  bool unlock = false;
  PanelText unlockPassword;
  bool fullScreen = false;
  int refreshTimeSpan = -1, commDelayTime = -1, reconnectTries = -1;  // -1: not given
  bool reconnectForever = false;
  // The options the program does not know, for the trace.
  std::vector<std::string> unknown;
};
// One word of the command line: in the code page, and as the user wrote it,
// which the lines on standard error name.
struct CommandWord {
  std::string text;
  std::string shown;
};
CommandLine ParseCommandLine(const std::vector<CommandWord>& words);
// Words already in the code page, shown as they are.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// With three or more arguments each is converted to the code page, and one
// with a character it lacks is refused: a stand-in would send another text.
CommandLine ReadCommandLine(const std::vector<std::string>& args);
// Prints the usage (status 0) or the refusal (status 2), or the lines of
// what is ignored and gives -1: the program is to run.
int AnswerCommandLine(const CommandLine& line);
// Sets what the options give: the settings and the unlock globals; traces
// the options it does not know.
void ApplyCommandLineOptions(const CommandLine& line);

// The whole program; returns its exit code.
int RunVistell(int argc, char** argv);

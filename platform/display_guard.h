// A GUI program's guard of its display, taken before the GUI library starts.
// The library's X platform ends the program its own way when the display is
// not there or goes (an abort with a crash report, the X library's exit, a
// SIGPIPE, exit() from any thread); under the guard each ends the program in
// one line with status 1, after its own orderly ending where there is time.
// One guard a process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The exit status of a program whose display is not there or went away.
constexpr int kDisplayLostStatus = 1;

class DisplayGuard {
 public:
  // `program` begins each line ("vistell"); `hint` is said after the line of
  // a display that cannot be reached. `lost` is the program's ending after
  // its display went away: it must end the process (EndAfterLoss does).
  // Checks the display at once; only when one answers is the guard taken:
  // SIGPIPE gives the writer its error, and until StartUpDone a fault or an
  // abort while the X server is gone, or the program's connection to it is
  // broken, ends the program at once, in the line. Until ToolkitStarted, the
  // GUI library's own connection shares the check's kDisplayAnswerMs from
  // the guard's making: once that is spent, a start asleep in one wait for
  // seconds ends in the line of a display that does not answer.
  DisplayGuard(const char* program, const char* hint, void (*lost)());

  // Whether an end signal came (`requested`) and the ending it asks for
  // (`end`, which ends the process: its line and its status). A display
  // that does not answer after one came ends the program so, not in the
  // display's line. Set before the guard is taken.
  static void SetSignalEnding(bool (*requested)(), void (*end)());
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

  // Whether a display answered; when none did, its line is written and the
  // program is to end with kDisplayLostStatus.
  bool Reachable() const { return reachable_; }

  // The GUI library has started (its application object is made): what it
  // wrote to standard error meanwhile, which the guard held back to say
  // in the program's line should the connection fail, goes out now.
  void ToolkitStarted();

  // An ending that cannot wait for the GUI library (the bound's, on another
  // thread) says its line on the real standard error, also while the library
  // still starts; what the library wrote meanwhile is dropped. Any thread.
  static void GiveBackStandardError();

  // The windows are built: from now on a fault is a real one, whatever the
  // display does; a loss is noticed by the library's note of it.
  void StartUpDone();

  // Every note of the GUI library passes here first: the note that its
  // connection to the X server broke, or a fatal one while the X server is
  // gone, calls the program's `lost` and does not return. So does, until
  // StartUpDone, a fatal one while the program's connection to the server
  // is broken; and one after the library said it could not connect (the
  // server refused or dropped this client) ends the program at once, in a
  // line of a display that could not be used.
  static void TakeNote(const std::string& note, bool fatal);

  // The program's ending after its display went away, in place of the
  // library's exit: `orderly` (ending threads, links and files; it must
  // touch no window) runs for at most boundMs, then `last`, then the line
  // that tells why, and the process ends with kDisplayLostStatus.
  [[noreturn]] static void EndAfterLoss(const std::function<void()>& orderly, uint32_t boundMs,
                                        const std::function<void()>& last);

 private:
  bool reachable_ = false;
  bool faultsGuarded_ = false;
};

}  // namespace platform

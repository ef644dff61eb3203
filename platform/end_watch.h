// SIGINT, SIGTERM, SIGHUP or the main window destroyed by another program end
// a GUI program in every state: a flag its watch and long operations look at.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// From now on. The first signal starts a bound: a program still running
// kEndBoundMs later ends itself after its end save; a second SIGINT ends it
// at once. `program` names it in the bound's line until an end save is set.
void InstallEndSignals(const char* program);
// Above the longest ending of its own (an upload waits up to 4 s), with room.
constexpr int kEndBoundMs = 6000;
// Run on a thread of its own when the bound ends the program, so it touches
// no window; its one line begins with BoundEndingText. Empty keeps nothing.
void SetEndSave(std::function<void()> save);
// "vistell: the display did not answer within 6 s of the end signal, so the
// program ended without its window".
std::string BoundEndingText(const char* program);
// The program's own save at its end, in the end save's place: a bound that
// comes meanwhile waits for it. Clears the end save; never waits for the user.
void SaveAtEnd(const std::function<void()>& save);
bool EndRequested();
// As a signal does; any thread.
void RequestEnd();

// Every dialog and box innermost first, then `frame` if any; leaves every loop.
void CloseEverything(QWidget* frame);

// Run on the GUI thread once an end is requested, with the watch's frame.
using EndAction = std::function<void(QWidget* frame)>;

// A GUI-thread watch that runs `end` once an end is requested, also one
// requested before it began. `frame`'s window destroyed requests the end;
// another dialog's is rejected as by Cancel. Called again, it takes the
// frame (null at first) and the ending anew.
void WatchEndRequest(QWidget* frame, EndAction end = CloseEverything);

// True once after the watch rejected widget for its destroyed window: a
// reject that waits (for a search) ends all the same.
bool TakeWindowDestroyed(QWidget* widget);

}  // namespace platform

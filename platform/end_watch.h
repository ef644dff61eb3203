// How a GUI program of this system ends: SIGINT, SIGTERM and SIGHUP, and its
// main window destroyed by another program, end it in every state. Each only
// raises a flag, which the GUI thread's watch and every long operation's
// cancel check look at. Vistell and Reflasher share it; it needs Qt Widgets.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// Catches SIGINT, SIGTERM and SIGHUP (a closed terminal) from now on. The
// first of them also starts a bound: a program still running kEndBoundMs
// later (its GUI thread waits on an X server that never answers, say)
// ends by itself with that signal's status, after its end save. A second
// SIGINT (Ctrl-C pressed again) ends it at once. Until an end save is set,
// the bound's line names `program` ("vistell"). A display that never
// answers the start-up after one of them came ends it so too.
void InstallEndSignals(const char* program);
// Above the longest ending a program does in its own way (an upload's end
// waits up to 4 s for the panel), with room for a loaded machine.
constexpr int kEndBoundMs = 6000;
// What is kept when the bound ends the program: it runs on a thread of its
// own while the GUI thread may be stuck anywhere, so it must touch no
// window; it says in one line, begun with BoundEndingText, what it kept.
// Empty keeps nothing and says nothing.
void SetEndSave(std::function<void()> save);
// The start of the bound's line: "vistell: the display did not answer within
// 6 s of the end signal, so the program ended without its window".
std::string BoundEndingText(const char* program);
// The program's own save at its end, in place of the end save: it waits for
// an end save that runs, and a bound that comes while it runs waits for it
// before it ends the program (a save cut halfway keeps nothing). The end
// save is empty afterwards. It must not wait for the user.
void SaveAtEnd(const std::function<void()>& save);
// A signal, or another ending as prompt, asked the program to end.
bool EndRequested();
// Asks the program to end as a signal does: any thread.
void RequestEnd();

// Closes every open dialog and message box, innermost first, closes `frame`
// (when not null) and leaves every event loop of the GUI thread.
void CloseEverything(QWidget* frame);

// The program's ending, done on the GUI thread once an end is requested;
// given the frame the watch was last handed (null before there is one).
using EndAction = std::function<void(QWidget* frame)>;

// Starts a GUI-thread watch that, once an end is requested, runs `end`.
// `frame`'s window destroyed by another program requests the end; any other
// dialog's window destroyed so rejects that dialog, as its Cancel does. The
// watch may start before the first message box can show (frame null); a
// later call hands it the frame (and the ending). An end requested before
// the watch began is acted on as soon as the event loop runs.
void WatchEndRequest(QWidget* frame, EndAction end = CloseEverything);

// True once after the watch rejected widget because another program
// destroyed its window: a dialog whose reject waits at times (for a search,
// say) has no window left to wait in and ends all the same.
bool TakeWindowDestroyed(QWidget* widget);

}  // namespace platform

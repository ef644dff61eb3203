// SIGINT, SIGTERM and SIGHUP, and the main window destroyed by another
// program, end the program in every state: while a start-up message box, a
// dialog or a message box is open, while a project uploads or loads, and
// while a session runs. Each only raises a flag; the GUI thread's watch
// closes what is open and leaves the event loops, and every long
// operation's cancel check also looks at the flag.
#pragma once
#include <string>

class QWidget;

// Catches SIGINT, SIGTERM and SIGHUP (a closed terminal) from now on.
void InstallEndSignals();
// A signal, or another way of ending that must be as prompt, asked the
// program to end.
bool EndRequested();
// Asks the program to end as a signal does: any thread.
void RequestEnd();

// Starts a GUI-thread watch that, once an end is requested, closes every
// open dialog and message box, closes `frame` and leaves every event loop.
// `frame`'s window destroyed by another program requests the end; any
// dialog's window destroyed so rejects that dialog, as its Cancel does.
// The watch starts before the first message box can show (frame null); a
// later call only hands it the frame.
void WatchEndRequest(QWidget* frame);

// The upload folders of this program are made with this prefix and the
// process id, so that a later run can tell whose they are.
std::string UploadFolderPrefix();
// Removes the upload folders under `tempFolder` that belong to this user
// and to no running process (left by a run that was killed); returns how
// many were removed.
int RemoveStaleUploadFolders(const std::string& tempFolder);
// Removes this process's own upload folders under `tempFolder`, for an
// ending that cannot wait for the upload to remove its own.
int RemoveOwnUploadFolders(const std::string& tempFolder);

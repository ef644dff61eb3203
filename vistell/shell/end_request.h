// SIGINT, SIGTERM and SIGHUP, and the main window destroyed by another
// program, end the program in every state, a project's upload or load and
// a running session included; and the upload folders a killed run left.
#pragma once
#include <string>

#include "platform/end_watch.h"

// The program's endings are the shared watch's (platform/end_watch.h): the
// main window given to WatchEndRequest is the frame, and an end closes
// every dialog and message box, then the frame.
using platform::EndRequested;
using platform::InstallEndSignals;
using platform::RequestEnd;
using platform::WatchEndRequest;

// The upload folders of this program are made with this prefix and the
// process id, so that a later run can tell whose they are.
std::string UploadFolderPrefix();
// Removes the upload folders under `tempFolder` that belong to this user
// and that no running process holds (left by a run that was killed);
// returns how many were removed.
int RemoveUnheldUploadFolders(const std::string& tempFolder);

// SIGINT, SIGTERM, SIGHUP and the main window destroyed by another program end
// the program in every state, an upload, a load or a session included.
#pragma once

#include "platform/end_watch.h"

// The program's endings are the shared watch's (platform/end_watch.h): the
// main window given to WatchEndRequest is the frame, and an end closes
// every dialog and message box, then the frame.
using platform::EndRequested;
using platform::InstallEndSignals;
using platform::RequestEnd;
using platform::WatchEndRequest;


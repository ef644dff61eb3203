// The folders a project upload writes into, and the sweep of a killed run's.
#pragma once
#include <string>

// The upload folders of this program are made with this prefix and the
// process id, so that a later run can tell whose they are.
std::string UploadFolderPrefix();
// Removes the upload folders under `tempFolder` that belong to this user
// and that no running process holds (left by a run that was killed);
// returns how many were removed.
int RemoveUnheldUploadFolders(const std::string& tempFolder);

// The folders a project upload writes into, and the sweep of a killed run's.
#pragma once
#include <string>

// The upload folders of this program are made with this prefix and the
// process id, so that a later run can tell whose they are.
std::string UploadFolderPrefix();
// Removes this user's upload folders under `tempFolder` that no running process
// holds (a killed run's); returns how many.
int RemoveUnheldUploadFolders(const std::string& tempFolder);

/*
 * Builds the name prefix of upload folders and removes folders bearing it through the platform
 * helpers.
 */
#include "vistell/shell/end_request.h"

#include <unistd.h>

#include "platform/folders.h"

namespace {

constexpr const char* kUploadPrefix = "vistell-upload-";

}  // namespace

std::string UploadFolderPrefix() { return platform::ProcessFolderPrefix(kUploadPrefix); }

int RemoveStaleUploadFolders(const std::string& tempFolder) {
  return platform::RemoveFoldersOfEndedProcesses(tempFolder, kUploadPrefix);
}

int RemoveOwnUploadFolders(const std::string& tempFolder) {
  // Only folders tied to this process's id match, so other running instances keep theirs.
  return platform::RemoveProcessFolders(tempFolder, kUploadPrefix, [](const std::string&, pid_t pid) { return pid == ::getpid(); });
}

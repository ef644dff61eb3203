/*
 * Builds upload folder names and sweeps leftovers through the platform's folder helpers.
 */
#include "vistell/shell/upload_folders.h"

#include "platform/folders.h"

namespace {

constexpr const char* kUploadPrefix = "vistell-upload-";

}  // namespace

std::string UploadFolderPrefix() { return platform::ProcessFolderPrefix(kUploadPrefix); }

// Passes the bare prefix, without this process's id, to cover other runs' folders.
int RemoveUnheldUploadFolders(const std::string& tempFolder) {
  return platform::RemoveUnheldFolders(tempFolder, kUploadPrefix);
}

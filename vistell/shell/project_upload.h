// The link's project upload and panel search as the shell uses them: the upload
// behind the progress dialog, the search behind PanelFinder.
#pragma once
#include <cstdint>
#include <utility>

#include "vistell/link/panel_search.h"
#include "vistell/shell/panel_finder.h"

// Fetches the panel's project into projectPath (and its picture bank beside
// it) while the upload progress dialog shows; 1 when every byte arrived.
int UploadProject(const char* address, uint16_t port, const char* projectPath, const char* password);
// Any thread: ends the upload that UploadProject runs now, if any, as a
// cancel does, cutting its wait on the panel short after a moment; returns
// once it has ended, or after waitMs. For an ending that cannot wait for
// UploadProject to return (its thread is stuck where the display was lost).
void EndRunningUpload(uint32_t waitMs);

class PanelFinderForDialog : public PanelFinder {
 public:
  // The options' ports and addresses are those of the search; tests give
  // ports of their own so searches running side by side do not meet.
  explicit PanelFinderForDialog(SearchOptions options = {}) : options_(std::move(options)) {}
  std::vector<PanelRecord> Search(uint32_t timeoutMs, const std::atomic<bool>& stop) override;

 private:
  SearchOptions options_;
};

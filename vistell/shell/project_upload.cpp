/*
 * Runs a project upload behind a modeless progress dialog, and turns the link's panel search
 * results into the shell's own rows. UploadProject publishes its getter in g_running, so that
 * another thread can end the transfer through EndRunningUpload. Both take g_runningLock to touch
 * that pointer, but the upload itself runs without it.
 */
#include "vistell/shell/project_upload.h"

#include <QCoreApplication>
#include <cstring>

#include "platform/mutex.h"
#include "vistell/link/get_cin.h"
#include "vistell/link/panel_search.h"
#include "vistell/shell/end_request.h"
#include "vistell/shell/progress_dialog.h"

namespace {

// The upload's progress shown in the progress dialog; its Cancel button
// ends the transfer at the next piece.
class DialogProgress : public UploadProgress {
 public:
  DialogProgress() {
    dialog_.CreateModeless(kUploadDialogTemplate, nullptr);
    dialog_.Watch(&state_);
    dialog_.show();
  }
  ~DialogProgress() override {
    dialog_.Watch(nullptr);
    dialog_.hide();
  }
  void SetTitle(const char* title) override { dialog_.setWindowTitle(QString::fromLocal8Bit(title)); }
  void SetProgress(uint32_t total, uint32_t done) override { state_.SetProgress(total, done); }
  bool IsCancelled() override { return state_.Cancelled() || dialog_.CancelFlag() != 0 || EndRequested(); }
  void Pump() override { QCoreApplication::processEvents(); }

 private:
  static constexpr int kUploadDialogTemplate = 131;
  // Declared before dialog_, so it is destroyed after the dialog that was given its address.
  ProgressState state_;
  CProgressDialog dialog_;
};

// The upload UploadProject runs now, for EndRunningUpload.
platform::Mutex g_runningLock;
CGetCin* g_running GUARDED_BY(g_runningLock) = nullptr;

// As a cancel's: a panel that answers in time still hears the close notice.
constexpr uint32_t kEndGraceMs = 250;

}  // namespace

int UploadProject(const char* address, uint16_t port, const char* projectPath, const char* password) {
  DialogProgress progress;
  CGetCin getter;
  {
    // Held for the assignment only: kept during Upload, the lock would make EndRunningUpload wait
    // for the whole transfer.
    platform::MutexLock hold(g_runningLock);
    g_running = &getter;
  }
  const int result = getter.Upload(address, port, projectPath, password, &progress);
  // An EndRunningUpload still inside EndTransfer holds this lock, so the getter cannot be
  // destroyed under it. Once the pointer is null, later calls do nothing.
  platform::MutexLock hold(g_runningLock);
  g_running = nullptr;
  return result;
}

void EndRunningUpload(uint32_t waitMs) {
  platform::MutexLock hold(g_runningLock);
  if (g_running != nullptr) g_running->EndTransfer(kEndGraceMs, waitMs);
}

std::vector<PanelRecord> PanelFinderForDialog::Search(uint32_t timeoutMs, const std::atomic<bool>& stop) {
  PanelSearchList found;
  SearchOptions options = options_;
  // Set on a copy, so options_ keeps no pointer to the caller's flag after the search.
  options.stop = &stop;
  options.consoleTexts = false;
  SearchPanels(timeoutMs, found, options);
  std::vector<PanelRecord> rows;
  for (const auto& record : found) {
    PanelRecord row;
    // The row's size sets the length copied, so the record's array must be at least as large.
    std::memcpy(row.localAddress, record->localAddress, sizeof row.localAddress);
    std::memcpy(row.panelAddress, record->panelAddress, sizeof row.panelAddress);
    row.servicePortA = record->servicePortA;
    row.servicePortB = record->servicePortB;
    row.remotePort = record->remotePort;
    std::memcpy(row.name, record->name, sizeof row.name);
    std::memcpy(row.model, record->model, sizeof row.model);
    rows.push_back(row);
  }
  return rows;
}

// Fetching a panel's screen project (and its picture bank when the model has
// one) into local files, on a connection of its own, with progress and cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/mutex.h"
#include "platform/sync.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/core/string_ids.h"
#include "vistell/link/rpc_client.h"

// What the transfer reports to whoever shows it. SetTitle, SetProgress, Pump
// and IsCancelled run on the thread that called Upload.
class UploadProgress {
 public:
  virtual ~UploadProgress() = default;
  virtual void SetTitle(const char* title) { (void)title; }
  virtual void SetProgress(uint32_t total, uint32_t done) = 0;
  virtual bool IsCancelled() = 0;
  // Called about every 100 ms while the transfer runs, so the caller's own
  // events keep flowing.
  virtual void Pump() {}
};

// A piece that keeps coming back unusable is given up after this many tries
// in a row, so a panel that answers but never with the piece cannot hold the
// transfer for ever.
constexpr int kUploadPieceTries = 8;

// The largest sizes the upload takes from the panel. A project is refused
// when it is larger than the project reader would read; a picture bank has
// no bound of its own, so it gets the same generous one, far above the flash
// of any panel. A larger size is the panel's fault and fails the upload
// with its message (StringId::kUploadFailed) before anything is allocated.
constexpr uint32_t kUploadMaxProjectBytes = static_cast<uint32_t>(kMaxProjectContentBytes);
constexpr uint32_t kUploadMaxBankBytes = static_cast<uint32_t>(kMaxProjectContentBytes);

// The longest host text the upload carries. The session keeps longer ones
// whole, so a longer text is refused before any connection (with
// StringId::kNetworkConnectionFailed):
// cut, it would fetch the project from another host than the session runs
// on.
constexpr size_t kUploadMaxHostChars = 50;
// The project's path, held whole: cut, the project would be written to
// another file. A longer one fails as a failed upload does
// (StringId::kUploadFailed), without connecting; callers that can say why
// refuse it first.
constexpr size_t kUploadMaxPathChars = 260;

class CGetCin : public CRpcClient {
 public:
  CGetCin() = default;
  ~CGetCin() override;

  // 1 when the whole transfer arrived (progress done equals total), else 0.
  // Blocks until the worker has ended. A host longer than
  // kUploadMaxHostChars, or a password longer than kPasswordMaxBytes, fails
  // as a connect or a login would, without connecting. A failure of connect,
  // login or size
  // (none, or above the limits above) shows its message
  // (StringId::kNetworkConnectionFailed, kUploadFailedWrongPassword,
  // kUploadFailed) here; a cancel or a failed piece shows nothing (ErrorId()
  // stays empty).
  // Whenever it returns 0, no file that this upload wrote is left behind.
  int Upload(const char* host, int port, const char* targetPath, const char* password,
             UploadProgress* progress = nullptr);

  // The same transfer on a connection that is already made, run on the
  // calling thread: no progress is shown and only Cancel from another thread
  // stops it. Returns, cleans up and reports as Upload does.
  int UploadOn(CRpcClient& connection, const char* targetPath, const char* password);

  // The worker; public so that tests can run it on their own thread.
  void UploadThreadProc();
  // Picture-bank transfer on the connection; 1 when its file was written.
  int FetchPictureBank(CRpcClient* connection);

  // The message of the failure, when it has one.
  std::optional<StringId> ErrorId() const;
  bool Cancelled() const { return stop_.load() != 0; }
  uint32_t ProgressTotal() const { return progressTotal_.load(); }
  uint32_t ProgressDone() const { return progressDone_.load(); }
  // Sets the stop flag; the worker ends at its next piece.
  void Cancel() { stop_.store(1); }
  // Any thread: cancels, and gives the request the transfer waits on
  // graceMs to end (a panel that answers in time still gets the close
  // notice); then that wait is cut short and the link closes without it.
  // True once the transfer has ended, at most waitMs after the call.
  bool EndTransfer(uint32_t graceMs, uint32_t waitMs);

 private:
  // Reads size bytes with the piece command into out, which grows with the
  // pieces that arrived (never to the announced size up front); false on
  // stop or a failed piece.
  void Begin(const char* host, int port, const char* targetPath, const char* password);
  // From login to the files written, on a connected link that it closes.
  void Transfer(CRpcClient& connection);
  // The result of the transfer; a failed one leaves no file and shows its
  // message.
  int Finish();
  bool FetchPieces(CRpcClient* connection, uint32_t command, uint32_t size, std::string& out);
  // Writes bytes to path through a temporary file in the same folder,
  // renamed into place only when every byte is on disk.
  bool WriteWhole(const std::string& path, const std::string& bytes);
  // The link the transfer runs on, while it runs (null: none), so that an
  // ending can cut its waits short; a cut asked for before it is attached
  // reaches it at once.
  void AttachLink(CRpcClient* link);
  void CutLink();
  // Records the failure's message, shown when the upload finishes.
  void Fail(StringId message) { errorId_.store(StringIdNumber(message)); }

  char targetPath_[kUploadMaxPathChars + 1] = {};
  char host_[kUploadMaxHostChars + 1] = {};
  int port_ = 0;
  char password_[kPasswordMaxBytes + 1] = {};
  // What Begin could not take whole: the transfer then fails at once.
  std::optional<StringId> refusedId_;
  std::atomic<uint32_t> progressTotal_{100};
  std::atomic<uint32_t> progressDone_{0};
  std::atomic<int> errorId_{0};  // a StringId's number; 0 while none
  std::atomic<int> stop_{0};
  // Files the worker wrote, removed again when the upload fails.
  std::string wroteCin_, wroteImg_;
  // Set when the transfer has ended (the worker's, or UploadOn's).
  platform::Event transferEnded_;
  platform::Mutex linkLock_;
  CRpcClient* link_ GUARDED_BY(linkLock_) = nullptr;
  bool linkCut_ GUARDED_BY(linkLock_) = false;
};

// The picture-bank file for a project path: the last four characters become
// ".IMG".
std::string PictureBankPathFor(const std::string& cinPath);
// The model codes whose panels keep a picture bank.
inline bool ModelHasPictureBank(uint32_t modelCode) { return (modelCode & 0xFE000000u) != 0; }

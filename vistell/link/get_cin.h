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
  // Called about every 100 ms of the transfer, so the caller's events flow.
  virtual void Pump() {}
};

// A piece that keeps coming back unusable is given up after this many tries in
// a row, so no panel can hold the transfer for ever.
constexpr int kUploadPieceTries = 8;

// A project larger than the reader would read is refused; a picture bank
// gets the same bound, far above the flash of any panel. A larger size fails
// the upload before anything is allocated.
constexpr uint32_t kUploadMaxProjectBytes = static_cast<uint32_t>(kMaxProjectContentBytes);
constexpr uint32_t kUploadMaxBankBytes = static_cast<uint32_t>(kMaxProjectContentBytes);

// Longer texts are refused before any connection: cut, the upload would fetch
// the project from another host than the session runs on.
constexpr size_t kUploadMaxHostChars = 50;
// Held whole: cut, the project would be written to another file. Callers that
// can say why refuse a longer one first.
constexpr size_t kUploadMaxPathChars = 260;

class CGetCin : public CRpcClient {
 public:
  CGetCin() = default;
  ~CGetCin() override;

  // 1 when the whole transfer arrived, else 0; blocks until the worker has
  // ended. A too long host or password fails as a connect or a login would,
  // without connecting. A failure of connect, login or size shows its message
  // here; a cancel or a failed piece shows nothing. Whenever it returns 0, no
  // file that this upload wrote is left behind.
  int Upload(const char* host, int port, const char* targetPath, const char* password,
             UploadProgress* progress = nullptr);

  // Run on the calling thread, without progress: only Cancel from another
  // thread stops it. Returns, cleans up and reports as Upload does.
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
  // Reads size bytes with the piece command into out, grown by the pieces that
  // came (never to the announced size); false on stop or a failed piece.
  void Begin(const char* host, int port, const char* targetPath, const char* password);
  // From login to the files written, on a connected link that it closes.
  void Transfer(CRpcClient& connection);
  // The transfer's result; a failed one leaves no file and shows its message.
  int Finish();
  bool FetchPieces(CRpcClient* connection, uint32_t command, uint32_t size, std::string& out);
  // Writes bytes to path through a temporary file in the same folder,
  // renamed into place only when every byte is on disk.
  bool WriteWhole(const std::string& path, const std::string& bytes);
  // So that an ending can cut its waits short; a cut asked for before it is
  // attached reaches it at once.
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

// The picture-bank file of a project path: ".IMG" replaces its last 4 chars.
std::string PictureBankPathFor(const std::string& cinPath);
// The model codes whose panels keep a picture bank.
inline bool ModelHasPictureBank(uint32_t modelCode) { return (modelCode & 0xFE000000u) != 0; }

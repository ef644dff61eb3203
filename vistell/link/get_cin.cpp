#include "vistell/link/get_cin.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/fixed_field.h"
#include "platform/mutex.h"
#include "platform/replace_file.h"
#include "platform/sync.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/core/debug.h"
#include "vistell/core/message_box.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/link/scramble.h"

namespace {

constexpr uint32_t kUploadTimeoutMs = 5000;
constexpr uint32_t kPieceSize = 1024;
constexpr uint32_t kWaitStepMs = 100;
// The close notice is a courtesy to the panel: a panel slow to answer it
// must not hold the end of the upload (or of the program) up.
constexpr uint32_t kCloseNoticeWaitMs = 500;
// How long a cancelled transfer's request may still take before its wait is
// cut short: enough for a panel that answers in time, so it still hears the
// close notice; far less than the request's own time-out.
constexpr uint32_t kCancelGraceMs = 250;


}  // namespace

std::string PictureBankPathFor(const std::string& cinPath) {
  std::string base = cinPath.size() >= 4 ? cinPath.substr(0, cinPath.size() - 4) : std::string();
  return base + ".IMG";
}

CGetCin::~CGetCin() = default;

bool CGetCin::WriteWhole(const std::string& path, const std::string& bytes) {
  return platform::ReplaceWholeFile(path, bytes);
}

bool CGetCin::FetchPieces(CRpcClient* connection, uint32_t command, uint32_t size, std::string& out) {
  out.clear();
  uint32_t piece = kPieceSize;
  uint32_t received = 0;
  int tries = 0;
  progressTotal_.store(size);
  progressDone_.store(0);
  while (received < size) {
    if (stop_.load()) return false;
    piece = std::min(piece, size - received);
    uint32_t offset = received, length = piece;
    ReplyBuffer payload;
    int result = connection->Request(command, 0, &offset, &length, payload.Out(), kUploadTimeoutMs);
    if (result < 0) return false;
    if (result == static_cast<int>(piece + 4) && payload) {
      UnscrambleBuffer(payload.get(), piece + 4, 0);
      out.append(reinterpret_cast<const char*>(payload.get()) + 4, piece);
      received += piece;
      tries = 0;
      progressTotal_.store(size);
      progressDone_.store(received);
      continue;
    }
    if (++tries >= kUploadPieceTries) {
      if (g_DebugLevel & kDebugNetwork) DebugPrint("Upload: piece at %u unusable %d times\n", received, tries);
      return false;
    }
  }
  return true;
}

int CGetCin::FetchPictureBank(CRpcClient* connection) {
  uint32_t size = 0;
  if (connection->Request(kCmdBankSize, 0, &size, nullptr, nullptr, kUploadTimeoutMs) < 0 || size == 0) return 0;
  if (size > kUploadMaxBankBytes) {
    // Not "no bank": the panel claims one that cannot be taken, so the
    // upload fails (progress stays short of its total) with its message.
    if (g_DebugLevel & kDebugNetwork) DebugPrint("Upload: picture bank of %u bytes refused\n", size);
    progressDone_.store(0);
    Fail(StringId::kUploadFailed);
    return 0;
  }
  std::string bank;
  if (!FetchPieces(connection, kCmdBankPiece, size, bank)) return 0;
  std::string path = PictureBankPathFor(targetPath_);
  if (!WriteWhole(path, bank)) return 0;
  wroteImg_ = path;
  return 1;
}

void CGetCin::AttachLink(CRpcClient* link) {
  platform::MutexLock hold(linkLock_);
  link_ = link;
  if (link_ != nullptr && linkCut_) link_->Stop();
}

void CGetCin::CutLink() {
  platform::MutexLock hold(linkLock_);
  linkCut_ = true;
  if (link_ != nullptr) link_->Stop();
}

bool CGetCin::EndTransfer(uint32_t graceMs, uint32_t waitMs) {
  Cancel();
  const uint32_t grace = std::min(graceMs, waitMs);
  if (transferEnded_.WaitFor(grace)) return true;
  CutLink();
  return transferEnded_.WaitFor(waitMs - grace);
}

void CGetCin::UploadThreadProc() {
  if (refusedId_) {
    Fail(*refusedId_);
    return;
  }
  CRpcClient connection;
  AttachLink(&connection);
  if (connection.Connect(static_cast<uint16_t>(port_), host_) != 1) {
    connection.CloseSocket();
    Fail(StringId::kNetworkConnectionFailed);
  } else {
    Transfer(connection);
  }
  AttachLink(nullptr);
}

void CGetCin::Transfer(CRpcClient& connection) {
  // Only a panel that answered and refused has a wrong password; one that
  // closed the link or never answered has a link that failed.
  const int login = connection.Login(password_);
  if (login != 0) {
    connection.CloseSocket();
    Fail(login == 1 ? StringId::kUploadFailedWrongPassword : StringId::kNetworkConnectionFailed);
    return;
  }
  uint32_t modelCode = 0;
  if (connection.Request(kCmdModelCode, 0, &modelCode, nullptr, nullptr, kUploadTimeoutMs) < 0) {
    connection.CloseWithin(kCloseNoticeWaitMs);
    Fail(StringId::kNetworkConnectionFailed);
    return;
  }
  uint32_t size = 0;
  if (connection.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kUploadTimeoutMs) < 0 || size == 0 ||
      size > kUploadMaxProjectBytes) {
    connection.CloseWithin(kCloseNoticeWaitMs);
    Fail(StringId::kUploadFailed);
    return;
  }
  std::string project;
  if (!FetchPieces(&connection, kCmdProjectPiece, size, project)) {
    connection.CloseWithin(kCloseNoticeWaitMs);
    return;
  }
  if (!WriteWhole(targetPath_, project)) {
    // Arrived but not storable: progress stays short so the upload fails,
    // rather than open a file that is not there.
    progressDone_.store(0);
    connection.CloseWithin(kCloseNoticeWaitMs);
    return;
  }
  wroteCin_ = targetPath_;
  if (ModelHasPictureBank(modelCode)) FetchPictureBank(&connection);
  connection.CloseWithin(kCloseNoticeWaitMs);
}

void CGetCin::Begin(const char* host, int port, const char* targetPath, const char* password) {
  port_ = port;
  // A cut host is another host, a cut password another password.
  refusedId_.reset();
  if (!platform::CopyToField(host_, host ? host : "")) refusedId_ = StringId::kNetworkConnectionFailed;
  if (!platform::CopyToField(password_, password ? password : "")) refusedId_ = StringId::kUploadFailedWrongPassword;
  if (!platform::CopyToField(targetPath_, targetPath ? targetPath : "")) refusedId_ = StringId::kUploadFailed;
  progressTotal_.store(100);
  progressDone_.store(0);
  errorId_.store(0);
  wroteCin_.clear();
  wroteImg_.clear();
  transferEnded_.Reset();
}

std::optional<StringId> CGetCin::ErrorId() const {
  const int id = errorId_.load();
  if (id == 0) return std::nullopt;
  return static_cast<StringId>(id);
}

int CGetCin::Finish() {
  int result = progressDone_.load() == progressTotal_.load() && !stop_.load() ? 1 : 0;
  // A cancel that came after the last piece still counts as a cancel: the
  // caller asked for no session.
  if (!result) {
    if (!wroteCin_.empty()) ::unlink(wroteCin_.c_str());
    if (!wroteImg_.empty()) ::unlink(wroteImg_.c_str());
  }
  // A cancelled transfer whose link was cut fails by the cut, not by the
  // panel: nothing to report.
  if (std::optional<StringId> id = ErrorId(); id && !stop_.load()) MessageBoxById(MB_OK, *id);
  return result;
}

int CGetCin::UploadOn(CRpcClient& connection, const char* targetPath, const char* password) {
  Begin("", 0, targetPath, password);
  if (refusedId_) {
    Fail(*refusedId_);
  } else {
    AttachLink(&connection);
    Transfer(connection);
    AttachLink(nullptr);
  }
  transferEnded_.Set();
  return Finish();
}

int CGetCin::Upload(const char* host, int port, const char* targetPath, const char* password,
                    UploadProgress* progress) {
  if (progress) {
    progress->SetTitle("Unzipping ...");
    progress->SetTitle("Uploading ...");
  }
  Begin(host, port, targetPath, password);

  std::thread worker([this] {
    UploadThreadProc();
    transferEnded_.Set();
  });
  while (!transferEnded_.WaitFor(kWaitStepMs)) {
    if (progress && progress->IsCancelled()) {
      // The worker is joined below without a bound: a request that does not
      // end within the grace is cut short first.
      EndTransfer(kCancelGraceMs, kCancelGraceMs);
      break;
    }
    if (progress) {
      progress->Pump();
      progress->SetProgress(progressTotal_.load(), progressDone_.load());
    }
  }
  worker.join();
  return Finish();
}

#include "vistell/link/get_cin.h"

#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <thread>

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

void CopyText(char* out, size_t capacity, const char* text) {
  std::snprintf(out, capacity, "%s", text ? text : "");
}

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
    errorId_.store(kUploadErrorFailed);
    return 0;
  }
  std::string bank;
  if (!FetchPieces(connection, kCmdBankPiece, size, bank)) return 0;
  std::string path = PictureBankPathFor(targetPath_);
  if (!WriteWhole(path, bank)) return 0;
  wroteImg_ = path;
  return 1;
}

void CGetCin::UploadThreadProc() {
  CRpcClient connection;
  if (connection.Connect(static_cast<uint16_t>(port_), host_) != 1) {
    connection.Close();
    errorId_.store(kUploadErrorConnect);
    return;
  }
  Transfer(connection);
}

void CGetCin::Transfer(CRpcClient& connection) {
  // Only a panel that answered and refused has a wrong password; one that
  // closed the link or never answered has a link that failed.
  const int login = connection.Login(password_);
  if (login != 0) {
    connection.CloseSocket();
    errorId_.store(login == 1 ? kUploadErrorLogin : kUploadErrorConnect);
    return;
  }
  uint32_t modelCode = 0;
  if (connection.Request(kCmdModelCode, 0, &modelCode, nullptr, nullptr, kUploadTimeoutMs) < 0) {
    connection.Close();
    errorId_.store(kUploadErrorConnect);
    return;
  }
  uint32_t size = 0;
  if (connection.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kUploadTimeoutMs) < 0 || size == 0 ||
      size > kUploadMaxProjectBytes) {
    connection.Close();
    errorId_.store(kUploadErrorFailed);
    return;
  }
  std::string project;
  if (!FetchPieces(&connection, kCmdProjectPiece, size, project)) {
    connection.Close();
    return;
  }
  if (!WriteWhole(targetPath_, project)) {
    // The bytes arrived but cannot be stored: leave progress short so the
    // upload fails (the caller reports it) rather than opening a file that
    // is not there.
    progressDone_.store(0);
    connection.Close();
    return;
  }
  wroteCin_ = targetPath_;
  if (ModelHasPictureBank(modelCode)) FetchPictureBank(&connection);
  connection.Close();
}

void CGetCin::Begin(const char* host, int port, const char* targetPath, const char* password) {
  CopyText(host_, sizeof(host_), host);
  port_ = port;
  CopyText(targetPath_, sizeof(targetPath_), targetPath);
  CopyText(password_, sizeof(password_), password);
  progressTotal_.store(100);
  progressDone_.store(0);
  errorId_.store(0);
  wroteCin_.clear();
  wroteImg_.clear();
}

int CGetCin::Finish() {
  int result = progressDone_.load() == progressTotal_.load() && !stop_.load() ? 1 : 0;
  // A cancel that came after the last piece still counts as a cancel: the
  // caller asked for no session.
  if (!result) {
    if (!wroteCin_.empty()) ::unlink(wroteCin_.c_str());
    if (!wroteImg_.empty()) ::unlink(wroteImg_.c_str());
  }
  if (int id = errorId_.load()) MessageBoxById(MB_OK, id);
  return result;
}

int CGetCin::UploadOn(CRpcClient& connection, const char* targetPath, const char* password) {
  Begin("", 0, targetPath, password);
  Transfer(connection);
  return Finish();
}

int CGetCin::Upload(const char* host, int port, const char* targetPath, const char* password,
                    UploadProgress* progress) {
  if (progress) {
    progress->SetTitle("Unzipping ...");
    progress->SetTitle("Uploading ...");
  }
  Begin(host, port, targetPath, password);

  platform::Event finished;
  std::thread worker([this, &finished] {
    UploadThreadProc();
    finished.Set();
  });
  while (!finished.WaitFor(kWaitStepMs)) {
    if (progress && progress->IsCancelled()) {
      Cancel();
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

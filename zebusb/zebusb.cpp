// The exported functions over the one global session.
#include "zebusb/zebusb.h"

#include <atomic>
#include <memory>

#include "platform/mutex.h"
#include "zebusb/globals.h"
#include "zebusb/libusb_backend.h"
#include "zebusb/usb_session.h"

namespace zebusb {
namespace {

// Open and close run one at a time; transfers only take the session pointer,
// so a transfer keeps its session alive even while another thread closes it.
platform::Mutex g_lifecycleMutex;
// Held only to copy, swap or set the pointer, never while a session opens, closes or transfers.
// Where both mutexes are needed, g_lifecycleMutex is taken first.
platform::Mutex g_sessionMutex;
std::shared_ptr<UsbSession> g_session GUARDED_BY(g_sessionMutex);

// Atomic because transfers read it without a lock. It stays within 1 to ZEBUSB_DEFAULT_TIMEOUT_MS,
// so the casts to uint32_t lose nothing.
std::atomic<int> g_timeoutMs{ZEBUSB_DEFAULT_TIMEOUT_MS};
BackendFactory g_backendFactory GUARDED_BY(g_lifecycleMutex);
uint32_t g_attachWaitMs = kAttachWaitMs;

std::shared_ptr<UsbSession> CurrentSession() {
  platform::MutexLock lock(g_sessionMutex);
  return g_session;
}

// An empty factory selects the libusb backend, which is also the state ResetGlobals restores. A
// factory that is set runs with g_lifecycleMutex held.
std::unique_ptr<UsbBackend> MakeBackend() REQUIRES(g_lifecycleMutex) {
  if (g_backendFactory) return g_backendFactory();
  return std::make_unique<LibusbBackend>();
}

void CloseSession() {
  platform::MutexLock lifecycle(g_lifecycleMutex);
  std::shared_ptr<UsbSession> session;
  {
    platform::MutexLock lock(g_sessionMutex);
    // Taking the pointer out first makes new transfers return 0 at once, while Close waits for
    // those already running. Close runs outside g_sessionMutex so that other callers do not block
    // on it, but under g_lifecycleMutex, so no open can start a second backend before this one has
    // stopped.
    session.swap(g_session);
  }
  if (session) session->Close();
}

}  // namespace

void SetBackendFactory(BackendFactory factory) {
  platform::MutexLock lifecycle(g_lifecycleMutex);
  g_backendFactory = std::move(factory);
}

void SetAttachWait(uint32_t milliseconds) {
  platform::MutexLock lifecycle(g_lifecycleMutex);
  g_attachWaitMs = milliseconds;
}

void ResetGlobals() {
  // CloseSession takes g_lifecycleMutex itself, so it has to finish before the lock below.
  CloseSession();
  platform::MutexLock lifecycle(g_lifecycleMutex);
  g_backendFactory = nullptr;
  g_attachWaitMs = kAttachWaitMs;
  g_timeoutMs = ZEBUSB_DEFAULT_TIMEOUT_MS;
}

}  // namespace zebusb

using zebusb::CurrentSession;

#define ZEBUSB_EXPORT extern "C" __attribute__((visibility("default")))

ZEBUSB_EXPORT int ZEBUSB_OpenDevice(void) {
  platform::MutexLock lifecycle(zebusb::g_lifecycleMutex);
  // Tested under g_lifecycleMutex: of two threads opening at once, the second waits and then finds
  // the session the first one made.
  if (CurrentSession()) return ZEBUSB_STATUS_ALREADY_STARTED;
  auto session = std::make_shared<zebusb::UsbSession>(zebusb::MakeBackend());
  const int status = session->Open(zebusb::g_attachWaitMs);
  // The session is published only once a device is ready, so transfers tried during the attach
  // wait find none and return 0. After a failed open it is destroyed on return, together with its
  // backend.
  if (status == ZEBUSB_STATUS_SUCCESS) {
    platform::MutexLock lock(zebusb::g_sessionMutex);
    zebusb::g_session = std::move(session);
  }
  return status;
}

ZEBUSB_EXPORT void ZEBUSB_CloseDevice(void) { zebusb::CloseSession(); }

ZEBUSB_EXPORT int ZEBUSB_GetData(unsigned char* buffer, int length) {
  auto session = CurrentSession();
  return session ? session->Read(buffer, length, static_cast<uint32_t>(zebusb::g_timeoutMs))
                 : 0;
}

ZEBUSB_EXPORT int ZEBUSB_SendData(unsigned char* buffer, int length) {
  auto session = CurrentSession();
  return session ? session->Write(buffer, length, static_cast<uint32_t>(zebusb::g_timeoutMs))
                 : 0;
}

ZEBUSB_EXPORT int ZEBUSB_SetTimeout(int milliseconds) {
  // For example, 0 and 45000 both become 30000, while 500 stays 500. A transfer reads the value as
  // it starts, so one already running keeps its old limit.
  if (milliseconds <= 0 || milliseconds > ZEBUSB_DEFAULT_TIMEOUT_MS) {
    milliseconds = ZEBUSB_DEFAULT_TIMEOUT_MS;
  }
  zebusb::g_timeoutMs = milliseconds;
  return milliseconds;
}

// The file-transfer calls of the interface do nothing of their own: the
// updater speaks its protocol through GetData and SendData.
ZEBUSB_EXPORT int ZEBUSB_CheckStatus(void) { return 1; }
ZEBUSB_EXPORT bool ZEBUSB_GetFileInInd(void) { return true; }
ZEBUSB_EXPORT bool ZEBUSB_ReqPermit(void) { return true; }
ZEBUSB_EXPORT bool ZEBUSB_SendFileInEnd(void) { return true; }
ZEBUSB_EXPORT bool ZEBUSB_SendFileOutEnd(void) { return true; }
ZEBUSB_EXPORT int ZEBUSB_EchoTest(unsigned char*) { return 0; }
ZEBUSB_EXPORT int ZEBUSB_GetFileInInfo(unsigned char*) { return 0; }
ZEBUSB_EXPORT int ZEBUSB_QueryMaxDataSize(void) { return 0; }
ZEBUSB_EXPORT int ZEBUSB_GetDebugMsg(unsigned char*, int) { return 0; }
ZEBUSB_EXPORT int ZEBUSB_GetFileData(unsigned char*, int) { return 0; }
ZEBUSB_EXPORT int ZEBUSB_SendFileData(unsigned char*, int) { return 0; }
ZEBUSB_EXPORT int ZEBUSB_SendFileInfo(unsigned char*, int) { return 0; }

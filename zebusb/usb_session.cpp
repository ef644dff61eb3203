#include "zebusb/usb_session.h"

#include <algorithm>

#include "zebusb/zebusb.h"

namespace zebusb {
namespace {

constexpr uint8_t kReadPipe = 0x81;
constexpr uint8_t kWritePipe = 0x02;

}  // namespace

UsbSession::UsbSession(std::unique_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

UsbSession::~UsbSession() { Close(); }

int UsbSession::Open(uint32_t attachWaitMs) {
  if (started_) return ZEBUSB_STATUS_ALREADY_STARTED;
  attachEvent_.Reset();
  {
    platform::MutexLock lock(listMutex_);
    devices_.clear();
    current_ = 0;
    closing_ = false;
  }
  const uint32_t status = backend_->Init(UsbMatch{ZEBUSB_VENDOR_ID, ZEBUSB_PRODUCT_ID}, this);
  if (status != 0) return static_cast<int>(status);
  started_ = true;

  if (!attachEvent_.WaitFor(attachWaitMs)) {
    Close();
    return ZEBUSB_STATUS_TIMEOUT;
  }
  {
    platform::MutexLock lock(listMutex_);
    if (!devices_.empty()) {
      if (current_ == 0) current_ = devices_.front().handle;
      return ZEBUSB_STATUS_SUCCESS;
    }
  }
  // The panel came and went within the wait: nothing to open.
  Close();
  return ZEBUSB_STATUS_NO_DEVICE;
}

void UsbSession::Close() {
  if (!started_) return;
  {
    platform::UniqueLock lock(listMutex_);
    closing_ = true;
    current_ = 0;
    // The backend frees its devices when it stops: no transfer may still run.
    idle_.wait(lock, [this]() REQUIRES(listMutex_) { return runningTransfers_ == 0; });
  }
  backend_->Uninit();
  {
    platform::MutexLock lock(listMutex_);
    devices_.clear();
  }
  started_ = false;
}

int UsbSession::Read(uint8_t* buffer, int length, uint32_t timeoutMs) {
  return Transfer(kReadPipe, true, buffer, length, timeoutMs);
}

int UsbSession::Write(uint8_t* buffer, int length, uint32_t timeoutMs) {
  return Transfer(kWritePipe, false, buffer, length, timeoutMs);
}

int UsbSession::Transfer(uint8_t pipe, bool read, uint8_t* buffer, int length,
                         uint32_t timeoutMs) {
  if (buffer == nullptr || length <= 0) return 0;
  UsbHandle handle = 0;
  {
    platform::MutexLock lock(listMutex_);
    if (closing_ || current_ == 0) return 0;
    handle = current_;
    ++runningTransfers_;
  }
  const int result =
      TransferOn(handle, pipe, read, buffer, static_cast<uint32_t>(length), timeoutMs);
  {
    platform::MutexLock lock(listMutex_);
    if (--runningTransfers_ == 0) idle_.notify_all();
  }
  return result;
}

int UsbSession::TransferOn(UsbHandle handle, uint8_t pipe, bool read, uint8_t* buffer,
                           uint32_t length, uint32_t timeoutMs) {
  UsbDeviceInfo info;
  if (!backend_->GetDeviceInfo(handle, &info)) return 0;
  const bool hasPipe = std::any_of(info.pipes.begin(), info.pipes.end(),
                                   [pipe](const UsbPipe& p) { return p.number == pipe; });
  if (!hasPipe) return 0;
  uint32_t transferred = 0;
  const TransferStatus status =
      backend_->Transfer(handle, pipe, read, buffer, length, timeoutMs, &transferred);
  if (status == TransferStatus::kFailed) return 0;
  // A time-out still hands over what did move: those bytes are in the
  // caller's buffer (read) or already on the device (write).
  return static_cast<int>(std::min(transferred, length));
}

bool UsbSession::OnAttach(UsbHandle handle, const UsbDeviceInfo& info) {
  {
    platform::MutexLock lock(listMutex_);
    if (closing_) return false;
    devices_.push_back(DeviceNode{handle, info.vendorId, info.productId, info.interfaceNumber,
                                  info.alternateSetting});
  }
  attachEvent_.Set();
  return true;
}

void UsbSession::OnDetach(UsbHandle handle) {
  platform::UniqueLock lock(listMutex_);
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [handle](const DeviceNode& n) { return n.handle == handle; });
  if (it == devices_.end()) return;
  devices_.erase(it);
  // Another device's unplug leaves the current one alone.
  if (current_ != handle) return;
  current_ = 0;
  // Every transfer runs on the current device: let the one in flight end
  // before the backend frees the device under it.
  idle_.wait(lock, [this]() REQUIRES(listMutex_) { return runningTransfers_ == 0; });
}

}  // namespace zebusb

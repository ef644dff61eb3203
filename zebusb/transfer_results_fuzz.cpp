// What the USB layer reports back: the device's pipes as its descriptors
// give them, and for every transfer a status, a count of bytes moved (which
// a broken layer may give larger than asked) and the bytes read. Whatever
// they are, opening, reading, writing, the status query and closing must
// stay inside the caller's buffers and give counts within what was asked.
//
// Input: the pipe count (low two bits) and for each pipe its address, type
// and packet size; then for each transfer a status byte, a 16-bit count and
// up to that many bytes for a read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zebusb/globals.h"
#include "zebusb/zebusb.h"

namespace {

class ScriptedBackend : public zebusb::UsbBackend {
 public:
  ScriptedBackend(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint32_t Init(const zebusb::UsbMatch& match, zebusb::UsbEvents* events) override {
    events_ = events;
    zebusb::UsbDeviceInfo info;
    info.vendorId = match.vendorId;
    info.productId = match.productId;
    const int pipes = Take() & 3;
    for (int i = 0; i < pipes; ++i) {
      zebusb::UsbPipe pipe;
      pipe.number = Take();
      pipe.type = Take() & 3;
      pipe.maxPacketSize = static_cast<uint16_t>(Take() << 4);
      info.pipes.push_back(pipe);
    }
    info_ = info;
    attached_ = events->OnAttach(kHandle, info);
    return 0;
  }
  void Uninit() override {
    if (attached_) events_->OnDetach(kHandle);
    attached_ = false;
  }
  bool GetDeviceInfo(zebusb::UsbHandle, zebusb::UsbDeviceInfo* info) override {
    *info = info_;
    return true;
  }
  zebusb::TransferStatus Transfer(zebusb::UsbHandle handle, uint8_t, bool read, uint8_t* buffer, uint32_t length,
                                  uint32_t, uint32_t* transferred) override {
    if (handle != kHandle) std::abort();  // a handle the backend never gave
    const uint8_t status = Take();
    uint32_t count = Take();
    count |= static_cast<uint32_t>(Take()) << 8;
    // The layer may claim more than asked; it never writes past length.
    *transferred = count;
    if (read) {
      const size_t n = std::min<size_t>({count, length, size_ - at_});
      if (n) std::memcpy(buffer, data_ + at_, n);
      at_ += n;
    } else if (length) {
      // The session hands over what it was given: every byte must be readable.
      volatile uint8_t sink = buffer[0] ^ buffer[length - 1];
      (void)sink;
    }
    return status % 3 == 0 ? zebusb::TransferStatus::kOk
                           : status % 3 == 1 ? zebusb::TransferStatus::kTimedOut : zebusb::TransferStatus::kFailed;
  }

 private:
  static constexpr zebusb::UsbHandle kHandle = 0x5A;
  uint8_t Take() { return at_ < size_ ? data_[at_++] : 0; }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  zebusb::UsbEvents* events_ = nullptr;
  zebusb::UsbDeviceInfo info_;
  bool attached_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zebusb::SetAttachWait(1);
  zebusb::SetBackendFactory([data, size] { return std::make_unique<ScriptedBackend>(data, size); });
  if (ZEBUSB_OpenDevice() == ZEBUSB_STATUS_SUCCESS) {
    ZEBUSB_SetTimeout(1);
    unsigned char buffer[600];
    for (int length : {512, 1, 64, 0, 600}) {
      const int got = ZEBUSB_GetData(buffer, length);
      if (got < 0 || got > length) std::abort();
      std::memset(buffer, 0x5A, sizeof(buffer));
      const int sent = ZEBUSB_SendData(buffer, length);
      if (sent < 0 || sent > length) std::abort();
      ZEBUSB_CheckStatus();
    }
  }
  ZEBUSB_CloseDevice();
  zebusb::ResetGlobals();
  return 0;
}

// A USB bus for tests. The test plugs and unplugs devices, feeds what the
// panel sends and reads back what it received; the backend made from the bus
// announces devices on a thread of its own, as the libusb backend does.
// Handles are the devices' addresses and a device is freed as soon as its
// detach has been delivered, so a session that used a dead handle would
// touch freed memory and AddressSanitizer would say so.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "zebusb/usb_backend.h"

namespace zebusb {

class FakeUsbBus {
 public:
  struct Device;

  FakeUsbBus();
  ~FakeUsbBus();
  FakeUsbBus(const FakeUsbBus&) = delete;
  FakeUsbBus& operator=(const FakeUsbBus&) = delete;

  // One backend at a time, as the library holds one session.
  std::unique_ptr<UsbBackend> MakeBackend();

  // Bulk IN 0x81 and bulk OUT 0x02 of 512 bytes, as the panel has them.
  static std::vector<UsbPipe> PanelPipes();
  Device* Plug(uint16_t vendorId = 0x6471, uint16_t productId = 0x0222,
               std::vector<UsbPipe> pipes = PanelPipes());
  // The device is gone at once: a transfer on it fails (unless reads stall,
  // below) and its detach is queued. The pointer dies with the detach.
  void Unplug(Device* device);

  void QueueInput(Device* device, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Output(Device* device);
  // The device takes at most this many bytes of each write.
  void LimitWrites(Device* device, uint32_t maxBytes);
  // A read running when the device goes keeps waiting until its time-out,
  // as a transfer the host controller does not cancel at once.
  void StallReadsOnUnplug(bool stall);
  // The backend's start fails with this status (0: succeeds).
  void FailInit(uint32_t status);

  bool WaitForBlockedRead(Device* device, std::chrono::milliseconds wait);
  // True once every queued notification was delivered.
  bool WaitDelivered(std::chrono::milliseconds wait);
  bool Taken(Device* device);
  // Reads of the device that are waiting inside the bus right now.
  int BlockedReads(Device* device);
  int Inits();
  int Uninits();

 private:
  class Backend;
  struct Notification {
    Device* device;
    bool arrived;
  };

  void Start(const UsbMatch& match, UsbEvents* events);
  void Stop();
  void Deliver();
  bool GetDeviceInfo(UsbHandle handle, UsbDeviceInfo* info);
  TransferStatus Transfer(UsbHandle handle, bool read, uint8_t* buffer, uint32_t length,
                          uint32_t timeoutMs, uint32_t* transferred);
  bool MatchesLocked(const Device& device) const REQUIRES(mutex_);
  void FreeLocked(Device* device) REQUIRES(mutex_);

  platform::Mutex mutex_;
  platform::CondVar changed_;
  std::vector<std::unique_ptr<Device>> devices_ GUARDED_BY(mutex_);
  std::deque<Notification> queue_ GUARDED_BY(mutex_);
  int delivering_ GUARDED_BY(mutex_) = 0;
  UsbEvents* events_ = nullptr;  // set while a backend runs
  UsbMatch match_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool stallReads_ GUARDED_BY(mutex_) = false;
  uint32_t initStatus_ GUARDED_BY(mutex_) = 0;
  int inits_ GUARDED_BY(mutex_) = 0;
  int uninits_ GUARDED_BY(mutex_) = 0;
};

}  // namespace zebusb

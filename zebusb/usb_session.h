// The library's one USB session: the devices the backend announced, the one
// that transfers use, and the coupling that lets an unplug wait for a
// transfer on the device to end before the device is forgotten.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "platform/sync.h"
#include "zebusb/usb_backend.h"

namespace zebusb {

class UsbSession : public UsbEvents {
 public:
  explicit UsbSession(std::unique_ptr<UsbBackend> backend);
  ~UsbSession() override;
  UsbSession(const UsbSession&) = delete;
  UsbSession& operator=(const UsbSession&) = delete;

  // Starts the backend and waits at most attachWaitMs for the panel: 0 when a
  // device is ready for transfers; else a status, the session closed again.
  int Open(uint32_t attachWaitMs);
  // Waits for running transfers, stops the backend and forgets every device.
  void Close();

  // Byte counts; 0 on any failure. A read that timed out after some bytes
  // arrived gives those bytes; a write gives what the device took, so a
  // short write never reads as a full one.
  int Read(uint8_t* buffer, int length, uint32_t timeoutMs);
  int Write(uint8_t* buffer, int length, uint32_t timeoutMs);

  bool OnAttach(UsbHandle handle, const UsbDeviceInfo& info) override;
  void OnDetach(UsbHandle handle) override;

 private:
  struct DeviceNode {
    UsbHandle handle = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
  };

  int Transfer(uint8_t pipe, bool read, uint8_t* buffer, int length, uint32_t timeoutMs);
  int TransferOn(UsbHandle handle, uint8_t pipe, bool read, uint8_t* buffer, uint32_t length,
                 uint32_t timeoutMs);

  std::unique_ptr<UsbBackend> backend_;
  bool started_ = false;  // touched only by Open and Close
  platform::Event attachEvent_{true, false};

  // Guards everything below; never held across a transfer.
  platform::Mutex listMutex_;
  platform::CondVar idle_;  // signalled when runningTransfers_ drops to 0
  std::vector<DeviceNode> devices_ GUARDED_BY(listMutex_);  // in attach order
  UsbHandle current_ GUARDED_BY(listMutex_) = 0;
  int runningTransfers_ GUARDED_BY(listMutex_) = 0;
  bool closing_ GUARDED_BY(listMutex_) = false;
};

}  // namespace zebusb

// The few calls the library makes of the machine's USB interface: start with
// a match and two notifications, describe a device, move one block, stop.
// libusb stands behind it in the product, a double in the tests.
#pragma once

#include <cstdint>
#include <vector>

namespace zebusb {

// Names one attached device while it is attached; 0 is none.
using UsbHandle = uintptr_t;

struct UsbPipe {
  uint8_t number = 0;  // endpoint address: 0x81 is IN 1, 0x02 is OUT 2
  uint8_t type = 0;    // transfer type bits of the endpoint descriptor: 2 bulk, 3 interrupt
  uint16_t maxPacketSize = 0;
};

struct UsbDeviceInfo {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  // The device's first interface and its active alternate setting.
  uint8_t interfaceNumber = 0;
  uint8_t alternateSetting = 0;
  std::vector<UsbPipe> pipes;
};

struct UsbMatch {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

// Called on the backend's own thread, never from inside a transfer, so a
// detach may wait for the transfers on its device to end.
class UsbEvents {
 public:
  virtual ~UsbEvents() = default;
  // True takes the device; false leaves it to others.
  virtual bool OnAttach(UsbHandle handle, const UsbDeviceInfo& info) = 0;
  // After this returns the handle is dead and must not be used again.
  virtual void OnDetach(UsbHandle handle) = 0;
};

enum class TransferStatus { kOk, kTimedOut, kFailed };

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // Starts watching for devices that fit the match; those already attached
  // are announced too. 0 on success, else a status for the opener.
  virtual uint32_t Init(const UsbMatch& match, UsbEvents* events) = 0;
  // Stops watching and releases every device; no notification comes after it.
  virtual void Uninit() = 0;
  virtual bool GetDeviceInfo(UsbHandle handle, UsbDeviceInfo* info) = 0;
  // One blocking transfer of at most length bytes on the pipe; *transferred
  // tells how many bytes moved, also when the transfer fails or times out.
  virtual TransferStatus Transfer(UsbHandle handle, uint8_t pipe, bool read, uint8_t* buffer,
                                  uint32_t length, uint32_t timeoutMs, uint32_t* transferred) = 0;
};

}  // namespace zebusb

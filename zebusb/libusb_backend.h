// The USB interface over libusb-1.0. A worker thread of its own opens,
// claims and releases devices and delivers the attach and detach
// notifications: libusb's hot-plug callbacks run inside event handling, where
// waiting for a transfer to end would stall the very events that end it, so
// they only queue the change. Without hot-plug support the worker polls the
// device list instead.
#pragma once

#include <libusb.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "zebusb/usb_backend.h"

namespace zebusb {

class LibusbBackend : public UsbBackend {
 public:
  // Polling can be chosen even where hot-plug works, so both paths get run.
  explicit LibusbBackend(bool hotplugWhenAvailable = true)
      : hotplugWhenAvailable_(hotplugWhenAvailable) {}
  ~LibusbBackend() override;
  LibusbBackend(const LibusbBackend&) = delete;
  LibusbBackend& operator=(const LibusbBackend&) = delete;

  uint32_t Init(const UsbMatch& match, UsbEvents* events) override;
  void Uninit() override;
  bool GetDeviceInfo(UsbHandle handle, UsbDeviceInfo* info) override;
  TransferStatus Transfer(UsbHandle handle, uint8_t pipe, bool read, uint8_t* buffer,
                          uint32_t length, uint32_t timeoutMs, uint32_t* transferred) override;

 private:
  struct OpenDevice;
  struct Change {
    libusb_device* device;  // referenced while queued
    bool arrived;
  };

  static int LIBUSB_CALL OnHotplug(libusb_context* context, libusb_device* device,
                                   libusb_hotplug_event event, void* self);
  void Queue(libusb_device* device, bool arrived);
  void Run();
  void ScanDeviceList();
  void HandleChanges();
  void Arrive(libusb_device* device);
  void Leave(libusb_device* device);
  bool Matches(libusb_device* device) const;
  // The first interface's number, alternate setting and pipes of a device.
  static bool ReadFirstInterface(libusb_device* device, UsbDeviceInfo* info);
  bool Known(libusb_device* device);
  std::shared_ptr<OpenDevice> Find(UsbHandle handle);

  libusb_context* context_ = nullptr;
  UsbMatch match_;
  UsbEvents* events_ = nullptr;
  const bool hotplugWhenAvailable_;
  bool hotplug_ = false;
  libusb_hotplug_callback_handle hotplugHandle_ = 0;
  std::thread worker_;
  std::atomic<bool> stopping_{false};

  platform::Mutex queueMutex_;
  platform::CondVar queueChanged_;
  std::vector<Change> queue_ GUARDED_BY(queueMutex_);

  // Transfers take a reference, so a device closes only after its last one.
  platform::Mutex devicesMutex_;
  std::vector<std::shared_ptr<OpenDevice>> devices_ GUARDED_BY(devicesMutex_);
  UsbHandle nextHandle_ = 1;  // worker thread only
};

}  // namespace zebusb

// The library's process-wide state: the open session, the transfer time-out,
// and the USB interface a new session gets (libusb unless a test's double).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "zebusb/usb_backend.h"

namespace zebusb {

using BackendFactory = std::function<std::unique_ptr<UsbBackend>()>;

inline constexpr uint32_t kAttachWaitMs = 30000;

// An empty factory means libusb.
void SetBackendFactory(BackendFactory factory);
void SetAttachWait(uint32_t milliseconds);
// Closes the session and restores libusb, the 30 s wait and the time-out.
void ResetGlobals();

}  // namespace zebusb

/*
 * Finds the matching USB devices, opens and claims them, and carries transfers to them over
 * libusb. Init starts one worker thread, and arrivals and departures reach it as queued changes,
 * from the hotplug callback or from a periodic scan of the device list. The worker turns each
 * change into an open device and an OnAttach, or into an OnDetach and a close. Transfers come from
 * callers' threads and look the device up by handle, sharing only the device list with the worker.
 * The queue and the device list have a lock each, and neither is held while the listener is
 * called.
 */
#include "zebusb/libusb_backend.h"

#include <algorithm>
#include <chrono>

#include "zebusb/zebusb.h"

namespace zebusb {
namespace {

constexpr int kEventWaitUs = 200000;
constexpr auto kPollInterval = std::chrono::milliseconds(500);

}  // namespace

// Holds whatever Arrive has obtained so far, so each of its early returns undoes just that. The
// destructor goes backwards, because the interface can be released only through an open handle.
struct LibusbBackend::OpenDevice {
  libusb_device* device = nullptr;
  libusb_device_handle* handle = nullptr;
  bool claimed = false;
  UsbHandle id = 0;
  UsbDeviceInfo info;

  ~OpenDevice() {
    if (claimed) libusb_release_interface(handle, info.interfaceNumber);
    if (handle != nullptr) libusb_close(handle);
    if (device != nullptr) libusb_unref_device(device);
  }
};

LibusbBackend::~LibusbBackend() { Uninit(); }

uint32_t LibusbBackend::Init(const UsbMatch& match, UsbEvents* events) {
  // A second Init needs an Uninit first; the running session is left untouched.
  if (context_ != nullptr) return ZEBUSB_STATUS_ALREADY_STARTED;
  if (libusb_init(&context_) != LIBUSB_SUCCESS) {
    context_ = nullptr;
    return ZEBUSB_STATUS_USB_UNAVAILABLE;
  }
  match_ = match;
  events_ = events;
  // Uninit leaves this true, and a new worker would end at once.
  stopping_ = false;
  hotplug_ = hotplugWhenAvailable_ && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
  if (hotplug_) {
    // Devices already attached are announced through the same callback.
    const int rc = libusb_hotplug_register_callback(
        context_,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, match.vendorId, match.productId, LIBUSB_HOTPLUG_MATCH_ANY,
        &LibusbBackend::OnHotplug, this, &hotplugHandle_);
    // A failed registration falls back to polling, and Uninit then has no callback to deregister.
    hotplug_ = rc == LIBUSB_SUCCESS;
  }
  // Started last, since the worker reads match_, events_ and hotplug_ without a lock.
  worker_ = std::thread(&LibusbBackend::Run, this);
  return 0;
}

// Does nothing unless Init succeeded, so the destructor may follow an explicit call. It joins the
// worker and so must not be called from OnAttach or OnDetach, which run on that thread. Devices
// still open are closed without an OnDetach.
void LibusbBackend::Uninit() {
  if (context_ == nullptr) return;
  {
    // Set under the queue's lock so that a polling worker cannot miss the wake-up between testing
    // the flag and going to sleep.
    platform::MutexLock lock(queueMutex_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
  // Wakes a worker that waits in libusb's event handling, which the condition variable does not
  // reach.
  libusb_interrupt_event_handler(context_);
  worker_.join();
  if (hotplug_) libusb_hotplug_deregister_callback(context_, hotplugHandle_);
  std::vector<Change> left;
  {
    platform::MutexLock lock(queueMutex_);
    left.swap(queue_);
  }
  // Changes the worker never took still own a device reference, which has to go before the context
  // does.
  for (const Change& c : left) libusb_unref_device(c.device);
  {
    platform::MutexLock lock(devicesMutex_);
    devices_.clear();
  }
  libusb_exit(context_);
  context_ = nullptr;
  events_ = nullptr;
}

bool LibusbBackend::GetDeviceInfo(UsbHandle handle, UsbDeviceInfo* info) {
  std::shared_ptr<OpenDevice> device = Find(handle);
  if (!device) return false;
  *info = device->info;
  return true;
}

TransferStatus LibusbBackend::Transfer(UsbHandle handle, uint8_t pipe, bool /*read*/,
                                       uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                                       uint32_t* transferred) {
  *transferred = 0;
  // This reference keeps the handle open to the end of the call, even if the worker drops the
  // device from the list meanwhile.
  std::shared_ptr<OpenDevice> device = Find(handle);
  if (!device) return TransferStatus::kFailed;
  const auto it = std::find_if(device->info.pipes.begin(), device->info.pipes.end(),
                               [pipe](const UsbPipe& p) { return p.number == pipe; });
  if (it == device->info.pipes.end()) return TransferStatus::kFailed;
  // Also filled when the transfer times out, so a caller can see how much went through before
  // that.
  int actual = 0;
  const int rc = (it->type == LIBUSB_TRANSFER_TYPE_INTERRUPT)
                     ? libusb_interrupt_transfer(device->handle, pipe, buffer,
                                                 static_cast<int>(length), &actual, timeoutMs)
                     : libusb_bulk_transfer(device->handle, pipe, buffer,
                                            static_cast<int>(length), &actual, timeoutMs);
  *transferred = static_cast<uint32_t>(std::clamp(actual, 0, static_cast<int>(length)));
  if (rc == LIBUSB_SUCCESS) return TransferStatus::kOk;
  if (rc == LIBUSB_ERROR_TIMEOUT) return TransferStatus::kTimedOut;
  return TransferStatus::kFailed;
}

// Takes the first alternate setting listed for the first interface of the active configuration. It
// returns false, and the device is not opened, when a descriptor cannot be read or there is no
// such interface.
bool LibusbBackend::ReadFirstInterface(libusb_device* device, UsbDeviceInfo* info) {
  libusb_device_descriptor descriptor;
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return false;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return false;
  bool ok = false;
  if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
    const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
    info->vendorId = descriptor.idVendor;
    info->productId = descriptor.idProduct;
    info->interfaceNumber = alt.bInterfaceNumber;
    info->alternateSetting = alt.bAlternateSetting;
    info->pipes.clear();
    // The low two bits of bmAttributes are the transfer type, by which Transfer later picks the
    // interrupt or the bulk call.
    for (int i = 0; i < alt.bNumEndpoints; ++i) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[i];
      info->pipes.push_back(UsbPipe{ep.bEndpointAddress,
                                    static_cast<uint8_t>(ep.bmAttributes & 0x03),
                                    ep.wMaxPacketSize});
    }
    ok = true;
  }
  libusb_free_config_descriptor(config);
  return ok;
}

int LIBUSB_CALL LibusbBackend::OnHotplug(libusb_context*, libusb_device* device,
                                         libusb_hotplug_event event, void* self) {
  static_cast<LibusbBackend*>(self)->Queue(device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
  return 0;  // stay registered
}

void LibusbBackend::Queue(libusb_device* device, bool arrived) {
  {
    platform::MutexLock lock(queueMutex_);
    // The queue takes its own reference, because libusb's may end before the worker gets to the
    // change. HandleChanges or Uninit gives it back.
    queue_.push_back(Change{libusb_ref_device(device), arrived});
  }
  queueChanged_.notify_all();
}

// Each round waits a bounded time, 200 ms for events or 500 ms between scans, so a stop is noticed
// even without a wake-up.
void LibusbBackend::Run() {
  while (!stopping_) {
    if (hotplug_) {
      timeval wait{0, kEventWaitUs};
      libusb_handle_events_timeout_completed(context_, &wait, nullptr);
    } else {
      ScanDeviceList();
    }
    HandleChanges();
    if (!hotplug_) {
      platform::UniqueLock lock(queueMutex_);
      queueChanged_.wait_for(lock, kPollInterval, [this] { return stopping_.load(); });
    }
  }
}

// Compares libusb's device pointers with the open devices. That holds because an open device keeps
// a reference, so its address cannot pass to another device.
void LibusbBackend::ScanDeviceList() {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context_, &list);
  // A failed listing changes nothing; read as an empty list it would detach every device.
  if (count < 0) return;
  std::vector<libusb_device*> present;
  for (ssize_t i = 0; i < count; ++i) {
    if (Matches(list[i])) present.push_back(list[i]);
  }
  for (libusb_device* device : present) {
    if (!Known(device)) Queue(device, true);
  }
  std::vector<libusb_device*> gone;
  {
    platform::MutexLock lock(devicesMutex_);
    for (const auto& d : devices_) {
      if (std::find(present.begin(), present.end(), d->device) == present.end()) {
        gone.push_back(d->device);
      }
    }
  }
  for (libusb_device* device : gone) Queue(device, false);
  libusb_free_device_list(list, 1);
}

void LibusbBackend::HandleChanges() {
  std::vector<Change> changes;
  {
    platform::MutexLock lock(queueMutex_);
    // The queue is emptied in one swap, so hotplug callbacks can go on queueing while the listener
    // runs.
    changes.swap(queue_);
  }
  for (const Change& c : changes) {
    // Once stopping, changes only give back their references and nothing more is announced.
    if (!stopping_) {
      if (c.arrived) {
        Arrive(c.device);
      } else {
        Leave(c.device);
      }
    }
    libusb_unref_device(c.device);
  }
}

void LibusbBackend::Arrive(libusb_device* device) {
  // A device already open is ignored, so a repeated arrival does not claim it twice.
  if (!Matches(device) || Known(device)) return;
  auto open = std::make_shared<OpenDevice>();
  if (!ReadFirstInterface(device, &open->info)) return;
  if (libusb_open(device, &open->handle) != LIBUSB_SUCCESS) {
    open->handle = nullptr;
    return;
  }
  open->device = libusb_ref_device(device);
  // A kernel driver bound to the interface is set aside while we hold it.
  libusb_set_auto_detach_kernel_driver(open->handle, 1);
  if (libusb_claim_interface(open->handle, open->info.interfaceNumber) != LIBUSB_SUCCESS) return;
  open->claimed = true;
  open->id = nextHandle_++;
  {
    platform::MutexLock lock(devicesMutex_);
    // Listed before OnAttach, so the listener can already use the handle from inside that call. If
    // it declines, the device is taken off again and closes.
    devices_.push_back(open);
  }
  if (!events_->OnAttach(open->id, open->info)) {
    platform::MutexLock lock(devicesMutex_);
    devices_.erase(std::find(devices_.begin(), devices_.end(), open));
  }
}

// The device stays listed until OnDetach returns, so its handle still resolves during the call. A
// departure of a device that was never kept is ignored.
void LibusbBackend::Leave(libusb_device* device) {
  std::shared_ptr<OpenDevice> open;
  {
    platform::MutexLock lock(devicesMutex_);
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [device](const auto& d) { return d->device == device; });
    if (it == devices_.end()) return;
    open = *it;
  }
  // Returns only when no transfer runs on the device any more.
  events_->OnDetach(open->id);
  platform::MutexLock lock(devicesMutex_);
  devices_.erase(std::find(devices_.begin(), devices_.end(), open));
}

bool LibusbBackend::Matches(libusb_device* device) const {
  libusb_device_descriptor descriptor;
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return false;
  return descriptor.idVendor == match_.vendorId && descriptor.idProduct == match_.productId;
}

bool LibusbBackend::Known(libusb_device* device) {
  platform::MutexLock lock(devicesMutex_);
  return std::any_of(devices_.begin(), devices_.end(),
                     [device](const auto& d) { return d->device == device; });
}

std::shared_ptr<LibusbBackend::OpenDevice> LibusbBackend::Find(UsbHandle handle) {
  platform::MutexLock lock(devicesMutex_);
  const auto it = std::find_if(devices_.begin(), devices_.end(),
                               [handle](const auto& d) { return d->id == handle; });
  return it == devices_.end() ? nullptr : *it;
}

}  // namespace zebusb

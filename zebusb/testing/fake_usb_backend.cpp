/*
 * Simulates a USB bus in memory, so that a session can be run against devices a test plugs, feeds
 * and unplugs. Test calls change the bus state and queue arrivals and departures; the thread a
 * backend starts in Init hands these to the listener one by one. One mutex guards the state, and
 * one condition variable announces its changes to the delivery thread, blocked reads and waiting
 * tests alike. A handle is the device's own address, so it is valid only until the device is
 * freed.
 */
#include "zebusb/testing/fake_usb_backend.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace zebusb {

struct FakeUsbBus::Device {
  UsbDeviceInfo info;
  // Unplugged but not yet freed: transfers fail while the departure waits for delivery.
  bool gone = false;
  bool taken = false;
  std::deque<uint8_t> input;
  std::vector<uint8_t> output;
  uint32_t writeLimit = std::numeric_limits<uint32_t>::max();
  int blockedReads = 0;
};

// Forwards to the bus and owns only the delivery thread. The bus must outlive it.
class FakeUsbBus::Backend : public UsbBackend {
 public:
  explicit Backend(FakeUsbBus& bus) : bus_(bus) {}
  ~Backend() override { Uninit(); }

  uint32_t Init(const UsbMatch& match, UsbEvents* events) override {
    {
      // A block of its own, since Start takes the same lock. Failed attempts are counted too, but
      // start no thread, so the matching Uninit does nothing and is not counted.
      platform::MutexLock lock(bus_.mutex_);
      ++bus_.inits_;
      if (bus_.initStatus_ != 0) return bus_.initStatus_;
    }
    // Must come before the thread, which would otherwise see the stop flag of an earlier session
    // or no listener.
    bus_.Start(match, events);
    worker_ = std::thread([this] { bus_.Deliver(); });
    return 0;
  }
  void Uninit() override {
    if (!worker_.joinable()) return;
    bus_.Stop();
    worker_.join();
  }
  bool GetDeviceInfo(UsbHandle handle, UsbDeviceInfo* info) override {
    return bus_.GetDeviceInfo(handle, info);
  }
  TransferStatus Transfer(UsbHandle handle, uint8_t pipe, bool read, uint8_t* buffer,
                          uint32_t length, uint32_t timeoutMs, uint32_t* transferred) override {
    // The session picks the pipe by direction; a mismatch is its fault.
    if (((pipe & 0x80) != 0) != read) return TransferStatus::kFailed;
    return bus_.Transfer(handle, read, buffer, length, timeoutMs, transferred);
  }

 private:
  FakeUsbBus& bus_;
  std::thread worker_;
};

FakeUsbBus::FakeUsbBus() = default;
FakeUsbBus::~FakeUsbBus() = default;

std::unique_ptr<UsbBackend> FakeUsbBus::MakeBackend() { return std::make_unique<Backend>(*this); }

// One pipe for each direction: 0x81 has the 0x80 bit and is read from, 0x02 lacks it and is
// written to. Type 2 is bulk.
std::vector<UsbPipe> FakeUsbBus::PanelPipes() { return {{0x81, 2, 512}, {0x02, 2, 512}}; }

FakeUsbBus::Device* FakeUsbBus::Plug(uint16_t vendorId, uint16_t productId,
                                     std::vector<UsbPipe> pipes) {
  auto device = std::make_unique<Device>();
  device->info.vendorId = vendorId;
  device->info.productId = productId;
  device->info.pipes = std::move(pipes);
  Device* raw = device.get();
  platform::MutexLock lock(mutex_);
  devices_.push_back(std::move(device));
  // Without a session nothing is queued; Start announces the devices that are already plugged.
  if (events_ != nullptr && MatchesLocked(*raw)) queue_.push_back({raw, true});
  changed_.notify_all();
  return raw;
}

// The pointer must not be used after this call. With a session that matches the device, the
// delivery thread frees it after OnDetach; otherwise it is freed here.
void FakeUsbBus::Unplug(Device* device) {
  platform::MutexLock lock(mutex_);
  device->gone = true;
  if (events_ != nullptr && MatchesLocked(*device)) {
    queue_.push_back({device, false});
  } else {
    FreeLocked(device);
  }
  changed_.notify_all();
}

void FakeUsbBus::QueueInput(Device* device, const std::vector<uint8_t>& bytes) {
  platform::MutexLock lock(mutex_);
  device->input.insert(device->input.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

std::vector<uint8_t> FakeUsbBus::Output(Device* device) {
  platform::MutexLock lock(mutex_);
  return device->output;
}

// The limit holds for each transfer: at 10, a write of 64 bytes stores 10 and reports 10 with kOk.
void FakeUsbBus::LimitWrites(Device* device, uint32_t maxBytes) {
  platform::MutexLock lock(mutex_);
  device->writeLimit = maxBytes;
}

// When set, a read on an unplugged device with no input runs to its time-out instead of failing at
// once.
void FakeUsbBus::StallReadsOnUnplug(bool stall) {
  platform::MutexLock lock(mutex_);
  stallReads_ = stall;
}

void FakeUsbBus::FailInit(uint32_t status) {
  platform::MutexLock lock(mutex_);
  initStatus_ = status;
}

bool FakeUsbBus::WaitForBlockedRead(Device* device, std::chrono::milliseconds wait) {
  platform::UniqueLock lock(mutex_);
  return changed_.wait_for(lock, wait, [device] { return device->blockedReads > 0; });
}

// An empty queue is not enough, because a notification leaves it before the listener has been
// called. delivering_ covers that gap.
bool FakeUsbBus::WaitDelivered(std::chrono::milliseconds wait) {
  platform::UniqueLock lock(mutex_);
  return changed_.wait_for(lock, wait, [this]() REQUIRES(mutex_) { return queue_.empty() && delivering_ == 0; });
}

int FakeUsbBus::BlockedReads(Device* device) {
  platform::MutexLock lock(mutex_);
  return device->blockedReads;
}

bool FakeUsbBus::Taken(Device* device) {
  platform::MutexLock lock(mutex_);
  return device->taken;
}

int FakeUsbBus::Inits() {
  platform::MutexLock lock(mutex_);
  return inits_;
}

int FakeUsbBus::Uninits() {
  platform::MutexLock lock(mutex_);
  return uninits_;
}

void FakeUsbBus::Start(const UsbMatch& match, UsbEvents* events) {
  platform::MutexLock lock(mutex_);
  events_ = events;
  match_ = match;
  stopping_ = false;
  for (const auto& device : devices_) {
    if (!device->gone && MatchesLocked(*device)) queue_.push_back({device.get(), true});
  }
}

void FakeUsbBus::Stop() {
  platform::MutexLock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

// The backend's thread: notifications one at a time, outside the bus lock,
// so a detach may wait for a transfer that needs the lock to end.
void FakeUsbBus::Deliver() {
  platform::UniqueLock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this]() REQUIRES(mutex_) { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    const Notification n = queue_.front();
    queue_.pop_front();
    ++delivering_;
    const UsbHandle handle = reinterpret_cast<UsbHandle>(n.device);
    if (n.arrived) {
      // Copied while locked, since the listener gets it by a call made without the lock.
      const UsbDeviceInfo info = n.device->info;
      lock.unlock();
      const bool taken = events_->OnAttach(handle, info);
      lock.lock();
      n.device->taken = taken;
    } else {
      // A device the listener declined gets no OnDetach, but is freed all the same.
      if (n.device->taken) {
        lock.unlock();
        events_->OnDetach(handle);
        lock.lock();
      }
      FreeLocked(n.device);
    }
    --delivering_;
    changed_.notify_all();
  }
  // Stopped: what was still queued is never announced; unplugged devices go.
  for (const Notification& n : queue_) {
    if (!n.arrived) FreeLocked(n.device);
  }
  queue_.clear();
  // The session ends without an OnDetach for these, and the next one decides anew.
  for (const auto& device : devices_) device->taken = false;
  // From here Plug and Unplug queue nothing, and Unplug frees at once.
  events_ = nullptr;
  ++uninits_;
  changed_.notify_all();
}

bool FakeUsbBus::GetDeviceInfo(UsbHandle handle, UsbDeviceInfo* info) {
  Device* device = reinterpret_cast<Device*>(handle);
  platform::MutexLock lock(mutex_);
  if (device->gone) return false;
  *info = device->info;
  return true;
}

TransferStatus FakeUsbBus::Transfer(UsbHandle handle, bool read, uint8_t* buffer,
                                    uint32_t length, uint32_t timeoutMs,
                                    uint32_t* transferred) {
  Device* device = reinterpret_cast<Device*>(handle);
  *transferred = 0;
  platform::UniqueLock lock(mutex_);
  if (device->gone) return TransferStatus::kFailed;
  if (!read) {
    const uint32_t n = std::min(length, device->writeLimit);
    device->output.insert(device->output.end(), buffer, buffer + n);
    *transferred = n;
    return TransferStatus::kOk;
  }
  // Counted and announced before the wait, so that WaitForBlockedRead can return while the read is
  // still pending.
  ++device->blockedReads;
  changed_.notify_all();
  const bool ready =
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, device]() REQUIRES(mutex_) {
        return (device->gone && !stallReads_) || !device->input.empty();
      });
  --device->blockedReads;
  // Unplugging wins over input that is still queued. A read that stalled to its time-out reports
  // kTimedOut, any other kFailed.
  if (device->gone) return ready ? TransferStatus::kFailed : TransferStatus::kTimedOut;
  if (!ready) return TransferStatus::kTimedOut;
  // A read returns what there is without waiting to fill the buffer: with 100 bytes queued, a read
  // of 64 leaves 36 for the next.
  const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(device->input.size()));
  std::copy_n(device->input.begin(), n, buffer);
  device->input.erase(device->input.begin(), device->input.begin() + n);
  *transferred = n;
  return TransferStatus::kOk;
}

bool FakeUsbBus::MatchesLocked(const Device& device) const {
  return device.info.vendorId == match_.vendorId && device.info.productId == match_.productId;
}

// The caller holds the lock, and the device must still be on the list. Its pointer and handle are
// dead afterwards.
void FakeUsbBus::FreeLocked(Device* device) {
  devices_.erase(std::find_if(devices_.begin(), devices_.end(),
                              [device](const auto& d) { return d.get() == device; }));
}

}  // namespace zebusb


// The serial port of the update session: a termios device ("COM1".."COM10"
// name configurable device paths) served by one monitor thread that writes
// the queued message and hands every received byte to its owner, either into
// the session's receive buffer or to the older panels' reply parser.
#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"

// What the port needs of its session. Called on the monitor thread.
class CComPortOwner {
 public:
  virtual ~CComPortOwner() = default;
  // True while received bytes go to the receive buffer (handshake and packet
  // protocol); false while the older panels' parser takes them.
  virtual bool CollectsRawBytes() const = 0;
  // Stores one byte in the receive buffer; called under the receive lock.
  virtual void StoreReceivedByte(uint8_t byte) = 0;
  virtual void ParseCommandByte(uint8_t byte, int phase) = 0;
  // A block write of the command protocol completed short: send it again.
  virtual void ResendCommandBlock() = 0;
  // The line hung up, its device went away or a write failed: nothing more
  // can pass. The monitor thread ends after telling.
  virtual void LinkLost() {}
};

// The device path that a port number (1-based) names: REFLASHER_COM<n> when
// set, else what SetComDevicePath gave, else /dev/ttyS<n-1>.
std::string ComDevicePath(int port);
void SetComDevicePath(int port, const std::string& path);

class CComPort {
 public:
  CComPort() = default;
  virtual ~CComPort();
  CComPort(const CComPort&) = delete;
  CComPort& operator=(const CComPort&) = delete;

  // Opens (or reopens) the port and sets it up; an earlier monitor thread is
  // stopped first. parity is 'N', 'E' or 'O'.
  bool Open(CComPortOwner* owner, int port, uint32_t rate, char parity, int dataBits, int stopBits,
            uint32_t eventMask);
  // Starts the monitor: its own thread, or with SetOwnThread(false) its
  // owner, who then calls Service whenever it looks for events.
  bool StartMonitoring();
  void StopMonitoring();
  // A fuzz target serves the port itself: a thread per session costs many
  // times what its bytes do. Set before StartMonitoring.
  void SetOwnThread(bool own) { ownThread_ = own; }
  // One turn of the monitor without waiting for the line: received bytes
  // handed over, queued messages written (a full line holds the caller as it
  // would hold the thread). Does nothing unless the owner serves the port.
  void Service();
  void Shutdown();
  // Queues one message for the monitor thread. Messages go out whole and in
  // order, also those queued just before the port is stopped or reopened.
  // False when the port is stopped.
  bool QueueWrite(const void* data, size_t length);
  void Close();

  // Command protocol: 0 replies to commands, 2 block transfer.
  void SetPhase(int phase) { phase_.store(phase); }
  // Guards the owner's receive buffer and count.
  platform::Mutex& ReceiveLock() RETURN_CAPABILITY(receiveLock_) { return receiveLock_; }
  bool IsMonitoring() const { return thread_.joinable() || served_; }

 private:
  void MonitorThreadProc();
  // One turn of the monitor after a wait for the line; false when it ends.
  bool MonitorTurn(int waitMs);
  // Both false when the line was lost (the owner was told).
  bool ReceiveChars();
  bool WriteChars();
  void Wake();

  CComPortOwner* owner_ = nullptr;
  int fd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int portNumber_ = 0;
  std::atomic<int> phase_{0};
  std::thread thread_;
  bool ownThread_ = true;
  bool served_ = false;  // monitored by the owner's calls to Service
  std::atomic<bool> stop_{true};
  platform::Mutex receiveLock_;
  platform::Mutex writeLock_;
  std::deque<std::vector<uint8_t>> writeQueue_ GUARDED_BY(writeLock_);
};

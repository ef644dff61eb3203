// The root of the socket classes: one descriptor and the readiness tests that
// every network feature asks before it reads or writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The descriptor value that means "no socket".
constexpr int kNoSocket = -1;

class CSocketObject {
 public:
  CSocketObject() = default;
  virtual ~CSocketObject();
  CSocketObject(const CSocketObject&) = delete;
  CSocketObject& operator=(const CSocketObject&) = delete;

  // 1 when nothing can be read right now (or the test fails), 0 when readable.
  int NothingToRead() const;
  // When readable: the bytes waiting in the receive queue; else 0.
  int BytesAvailable() const;
  // 1 when a send would not block, else 0.
  int IsWritable() const;
  // Port and dotted address of the peer / of this end; 1, or 0 on failure.
  // The text is cut to fit textCapacity (which includes the terminator).
  int GetPeerAddress(uint16_t* port, char* text, size_t textCapacity) const;
  int GetLocalAddress(uint16_t* port, char* text, size_t textCapacity) const;
  // The last socket error seen by this thread (an errno value).
  int GetLastError() const;
  // "%d : %s" with the last error and its text, at most 255 characters.
  std::string GetLastErrorText() const;
  // 1 when the connection broke or the peer closed it; quiet is alive.
  int IsDead() const;
  // Takes over an existing descriptor; returns 1.
  int Attach(int handle);

  int Handle() const { return handle_.load(std::memory_order_acquire); }
  bool HasHandle() const { return Handle() != kNoSocket; }

 protected:
  // Hands the descriptor out exactly once: a second caller (or a second Close)
  // gets kNoSocket and so can never close a descriptor number that another
  // object has been given since.
  int TakeHandle() {
    generation_.fetch_add(1, std::memory_order_relaxed);
    return handle_.exchange(kNoSocket, std::memory_order_acq_rel);
  }
  // Changes whenever the object is given or loses a descriptor, so a setting
  // remembered for one socket is not taken for another with the same number.
  uint32_t HandleGeneration() const { return generation_.load(std::memory_order_relaxed); }
  // Records errno for GetLastError on this thread.
  static void NoteError(int error);

  std::atomic<int> handle_{kNoSocket};
  std::atomic<uint32_t> generation_{0};
};

// The clock socket time-outs run on: platform::TimeoutTickCount, which a test
// that freezes the program's tick source leaves running, so no receive waits
// for ever, and which a test that skips time-outs moves on.
uint32_t SocketClockMs();
// Waits until fd is readable or timeoutMs passed; >0 readable, 0 time-out, <0
// error. Used wherever the original design spun on a zero-time test.
int WaitReadable(int fd, int timeoutMs);
// The socket's pending error (SO_ERROR), 0 when none or not a socket.
int PendingSocketError(int fd);
// Shuts down and closes a descriptor that nobody else holds.
void CloseDescriptor(int fd, int shutdownHow);

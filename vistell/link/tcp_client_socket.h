// A blocking TCP connection: connect, send, and receive with a time-out.
#pragma once

#include <cstdint>

#include "vistell/link/socket_object.h"

class CTcpClientSocket : public CSocketObject {
 public:
  CTcpClientSocket() = default;
  ~CTcpClientSocket() override;

  // Connects to host (dotted IPv4 or a name) and port; 1 when connected, else 0.
  int Connect(uint16_t port, const char* host);
  // Shuts the sending side and closes; the object is unconnected afterwards.
  // Safe to call any number of times and from several threads.
  virtual void Close();
  // One send; the bytes sent, or -1 (the connection is closed when found dead).
  int Send(const void* data, int length);
  // Waits up to timeoutMs for size bytes: the bytes received, 0 when nothing
  // arrived in time, -1 when the connection is broken or closed by the peer.
  int Receive(void* buffer, int size, uint32_t timeoutMs);
  // Waits up to timeoutMs for the next bytes and takes what is there, up to
  // size, as soon as any came: their count, 0 when none came in time, -1 as
  // Receive. A caller that must see each piece when it comes (to time the
  // gaps between them) reads with this.
  int ReceiveSome(void* buffer, int size, uint32_t timeoutMs);
  // Bytes taken by Receive and ReceiveSome over the object's life.
  uint64_t BytesReceived() const { return received_.load(std::memory_order_relaxed); }

 private:
  // Lets a blocking receive on fd wait at most waitMs; keeps a shorter wait
  // already set unless it is below kLeastKeptWaitMs.
  bool SetReceiveWait(int fd, uint32_t waitMs);
  static constexpr uint32_t kLeastKeptWaitMs = 1000;

  std::atomic<uint64_t> received_{0};
  // The receive wait last set, and on which descriptor (by generation).
  std::atomic<uint32_t> waitGeneration_{UINT32_MAX};
  std::atomic<uint32_t> waitMs_{0};
};

// A UDP socket that can send to one address or broadcast.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/link/socket_object.h"

class CUdpSocket : public CSocketObject {
 public:
  CUdpSocket() = default;
  ~CUdpSocket() override;

  // Creates the socket and binds it to address (null: any) and port; 1 or 0.
  // A socket that failed to bind keeps its descriptor.
  int Bind(uint16_t port, const char* address);
  void Close();
  // Sends to address and port, or broadcasts to 255.255.255.255 when address
  // is null (the broadcast option is restored afterwards). Bytes sent or -1.
  int SendTo(const void* data, int length, uint16_t port, const char* address);
  // One receive; port and address do not filter. The sender's dotted address
  // goes into senderText (cut to senderCapacity) when given. Bytes or -1.
  int RecvFrom(void* buffer, int size, uint16_t port, const char* address, char* senderText,
               size_t senderCapacity);
};

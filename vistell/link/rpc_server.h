// The server side of the panel protocol: each readable connection yields one
// request packet, answered through a handler.
#pragma once

#include <cstdint>

#include "vistell/link/rpc_client.h"
#include "vistell/link/tcp_server_socket.h"

// The reply payload is allocated by the handler with AllocRpcBuffer and freed
// by the server after sending; a length of 0 or less means none.
using RpcCommandHandler = void (*)(uint32_t command, const uint8_t* payload, int length, uint8_t** reply,
                                   int* replyLength);
// May change the header's status and arguments, which go back in the reply.
using RpcPacketHandler = void (*)(RpcPacketHeader* header, const uint8_t* payload, int length, uint8_t** reply,
                                  int* replyLength);

class CRPCServer : public CTcpServerSocket {
 public:
  CRPCServer() = default;
  ~CRPCServer() override;

  int Start(uint16_t port, const char* address, RpcCommandHandler handler);
  int Start(uint16_t port, const char* address, RpcPacketHandler handler);

  void OnEvent(int event, int32_t id) override;
  CTcpClientSocket* NewConnectionSocket(int handle) override;

 protected:
  // Without the close notice: that is a client's goodbye to the panel, and
  // a viewer would never answer it (the server would wait its whole time-out
  // for each connected viewer when it stops).
  void CloseConnection(CTcpClientSocket* connection) override;

  // Produces the reply for one request; calls the stored handler. A server
  // with state of its own (the panel simulator) overrides it.
  virtual void HandleRequest(int32_t connectionId, RpcPacketHeader* header, const uint8_t* payload, int length,
                             uint8_t** reply, int* replyLength);

 private:
  RpcCommandHandler commandHandler_ = nullptr;
  RpcPacketHandler packetHandler_ = nullptr;
};

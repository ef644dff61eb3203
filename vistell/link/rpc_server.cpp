/*
 * Answers panel-protocol requests one packet at a time. When the base server reports data, OnEvent
 * reads one packet, lets HandleRequest fill a reply and sends it back under the request's own
 * header. Each Start overload stores its handler and clears the other, so HandleRequest finds at
 * most one set.
 */
#include "vistell/link/rpc_server.h"

#include "vistell/core/debug.h"

namespace {

constexpr uint32_t kRequestTimeoutMs = 100;

}  // namespace

// Stops while the object is still a CRPCServer: from the base destructor, virtual calls would no
// longer reach this class's CloseConnection.
CRPCServer::~CRPCServer() { Stop(); }

int CRPCServer::Start(uint16_t port, const char* address, RpcCommandHandler handler) {
  commandHandler_ = handler;
  packetHandler_ = nullptr;
  return CTcpServerSocket::Start(port, address, nullptr);
}

int CRPCServer::Start(uint16_t port, const char* address, RpcPacketHandler handler) {
  commandHandler_ = nullptr;
  packetHandler_ = handler;
  return CTcpServerSocket::Start(port, address, nullptr);
}

CTcpClientSocket* CRPCServer::NewConnectionSocket(int handle) {
  auto* connection = new CRpcClient();
  connection->Attach(handle);
  return connection;
}

void CRPCServer::CloseConnection(CTcpClientSocket* connection) {
  static_cast<CRpcClient*>(connection)->CloseSocket();
}

void CRPCServer::HandleRequest(int32_t, RpcPacketHeader* header, const uint8_t* payload, int length, uint8_t** reply,
                               int* replyLength) {
  if (commandHandler_) commandHandler_(header->command, payload, length, reply, replyLength);
  else if (packetHandler_) packetHandler_(header, payload, length, reply, replyLength);
}

void CRPCServer::OnEvent(int event, int32_t id) {
  const bool trace = (g_DebugLevel.load() & kDebugNetwork) != 0;
  if (event == kServerEventAccepted && trace) DebugPrint("ID %d accept ...\n", id);
  if (event == kServerEventClosed && trace) DebugPrint("ID %d closed ...\n", id);
  if (event != kServerEventData) return;
  auto* connection = static_cast<CRpcClient*>(FindConnection(id));
  if (!connection) return;
  RpcPacketHeader header{};
  header.magic = 0;
  ReplyBuffer payload;
  int length = connection->ReceivePacket(&header, payload.Out(), kRequestTimeoutMs);
  // A negative result ends the event without a reply; 0 goes on, so a request without payload is
  // still answered.
  if (length < 0) return;
  ReplyBuffer reply;
  int replyLength = 0;
  HandleRequest(id, &header, payload.get(), length, reply.Out(), &replyLength);
  // A buffer without a positive length, or a length without a buffer, is announced as 0 and sent
  // as no payload.
  header.length = (reply && replyLength > 0) ? static_cast<uint32_t>(replyLength) : 0;
  connection->SendReply(&header, header.length ? reply.get() : nullptr, 0);
}

// The packet reader on both sides: the client's reply loop (SendCmd) and the
// server's ReceivePacket, each fed the input as the byte stream of its peer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "vistell/core/debug.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/rpc_client.h"

namespace {

// A connected pair whose far end has written data and then shut its sending side.
bool Feed(CRpcClient& near, const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);
  near.Attach(fds[0]);
  // The far end stays open for reading, so requests can still be sent.
  static thread_local int far = -1;
  if (far >= 0) ::close(far);
  far = fds[1];
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  {
    CRpcClient client;
    if (!Feed(client, data, size)) return 0;
    RpcPacketHeader request = MakeRpcHeader(22);
    RpcPacketHeader reply;
    ReplyBuffer payload;
    // First reply: sequence 0; the rest is skipped, matched or refused.
    for (int i = 0; i < 3 && client.HasHandle(); ++i) client.SendCmd(&request, nullptr, &reply, payload.Out(), 20);
    client.CloseSocket();
  }
  {
    CRpcClient server;
    if (!Feed(server, data, size)) return 0;
    for (int i = 0; i < 3 && server.HasHandle(); ++i) {
      RpcPacketHeader header;
      ReplyBuffer payload;
      if (server.ReceivePacket(&header, payload.Out(), 20) < 0) break;
    }
    server.CloseSocket();
  }
  return 0;
}

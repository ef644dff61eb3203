/*
 * Opens, reads, writes and closes a heap-allocated CTcpClientSocket through plain functions. The
 * pointer from TcpOpen belongs to the caller until TcpClose deletes it, so it must not be used
 * after that.
 */
#include "vistell/link/tcp_helpers.h"

#include <errno.h>
#include <sys/socket.h>


CTcpClientSocket* TcpOpen(const char* host, uint16_t port) {
  auto* socket = new CTcpClientSocket();
  if (!socket->Connect(port, host)) {
    delete socket;
    return nullptr;
  }
  return socket;
}

int TcpReceive(CTcpClientSocket* socket, void* buffer, int length, uint32_t timeoutMs, bool onePlainReceive) {
  if (!socket || !buffer || length <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t start = SocketClockMs();
  int count = 0;
  bool lost = false;
  while (count < length) {
    // Unsigned subtraction keeps the elapsed time right even when the clock wraps past zero.
    uint32_t elapsed = SocketClockMs() - start;
    if (elapsed > timeoutMs) break;
    int pending = socket->BytesAvailable();
    if (pending <= 0) {
      // Block until something arrives instead of spinning on the count.
      int ready = WaitReadable(socket->Handle(), static_cast<int>(timeoutMs - elapsed) + 1);
      if (ready < 0 || (ready > 0 && socket->BytesAvailable() == 0)) {
        lost = true;  // the peer closed, or the connection broke
        break;
      }
      continue;
    }
    // Asking for no more than is queued keeps Receive from waiting for later bytes: with length 10
    // and count 4, pending 20 gives 6 and pending 3 gives 3.
    int want = pending < length - count ? pending : length - count;
    int got;
    if (onePlainReceive) {
      ssize_t n = ::recv(socket->Handle(), out + count, static_cast<size_t>(want), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        lost = true;
        break;
      }
      // An interrupted or would-block receive adds nothing; the loop tries again until the
      // time-out.
      got = n < 0 ? 0 : static_cast<int>(n);
    } else {
      got = socket->Receive(out + count, want, 500);
      if (got < 0) {
        lost = true;
        break;
      }
    }
    count += got;
  }
  // What came before the end is still handed over; the end shows next time.
  return count == 0 && lost ? -1 : count;
}

int TcpSend(CTcpClientSocket* socket, const void* data, int length) {
  if (!socket) return 0;
  return socket->Send(data, length) > 0 ? 1 : 0;
}

int TcpClose(CTcpClientSocket* socket) {
  if (socket) {
    // Close is virtual, so a derived class's override runs here, while the object is still whole.
    socket->Close();
    delete socket;
  }
  return 1;
}

#include "vistell/link/tcp_client_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "vistell/core/debug.h"

namespace {

bool ResolveIPv4(const char* host, in_addr* out) {
  if (!host) return false;
  if (::inet_pton(AF_INET, host, out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
  *out = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  ::freeaddrinfo(result);
  return true;
}

}  // namespace

CTcpClientSocket::~CTcpClientSocket() {
  // Not the virtual Close: a derived class is already gone here.
  CloseDescriptor(TakeHandle(), SHUT_WR);
}

int CTcpClientSocket::Connect(uint16_t port, const char* host) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    NoteError(errno);
    return 0;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  bool ok = ResolveIPv4(host, &addr.sin_addr);
  if (ok) {
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) NoteError(errno);
    ok = rc == 0;
  }
  if (!ok) {
    ::close(fd);
    DebugPrint("TCP Connecting %s:%d is fail ...\n", host ? host : "", port);
    return 0;
  }
  // A second Connect replaces the old connection instead of leaking it.
  CloseDescriptor(handle_.exchange(fd, std::memory_order_acq_rel), SHUT_WR);
  return 1;
}

void CTcpClientSocket::Close() { CloseDescriptor(TakeHandle(), SHUT_WR); }

int CTcpClientSocket::Send(const void* data, int length) {
  int fd = Handle();
  if (fd == kNoSocket || IsDead()) {
    Close();
    return -1;
  }
  if (length < 0) return -1;
  ssize_t sent;
  do {
    sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    NoteError(errno);
    return -1;
  }
  return static_cast<int>(sent);
}

int CTcpClientSocket::Receive(void* buffer, int size, uint32_t timeoutMs) {
  int fd = Handle();
  if (fd == kNoSocket || IsDead()) {
    Close();
    return -1;
  }
  if (size <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t start = SocketClockMs();
  int got = 0;
  // Take what is queued as it comes and block in poll for the rest of the
  // time-out, so the caller sees the same counts without the thread spinning.
  for (;;) {
    int pending = BytesAvailable();
    if (pending > 0) {
      int want = pending < size - got ? pending : size - got;
      ssize_t n;
      do {
        n = ::recv(fd, out + got, static_cast<size_t>(want), MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          NoteError(errno);
          return got > 0 ? got : -1;
        }
      } else {
        got += static_cast<int>(n);
        received_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      }
      if (got >= size) return got;
    }
    uint32_t elapsed = SocketClockMs() - start;
    if (elapsed > timeoutMs) return got;
    int ready = WaitReadable(fd, static_cast<int>(timeoutMs - elapsed) + 1);
    if (ready < 0) return got > 0 ? got : -1;
    if (ready == 0) {
      int error = PendingSocketError(fd);
      if (error != 0) {
        NoteError(error);
        return got > 0 ? got : -1;
      }
      continue;
    }
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0 || count == 0) {
      // Readable with nothing queued: the peer closed (or the socket broke).
      if (got > 0) return got;
      Close();
      return -1;
    }
  }
}

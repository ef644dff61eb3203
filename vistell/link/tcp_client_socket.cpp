#include "vistell/link/tcp_client_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/ipv4_address.h"
#include "platform/timeout.h"
#include "vistell/core/debug.h"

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
  // The one reading of the address every field and option hands over, and
  // the one rule for where a panel can be.
  uint32_t address = 0;
  const int refused = host ? platform::DestinationAddress(host, &address) : EINVAL;
  addr.sin_addr.s_addr = htonl(address);
  bool ok = refused == 0;
  if (!ok) NoteError(refused);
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
  generation_.fetch_add(1, std::memory_order_relaxed);
  CloseDescriptor(handle_.exchange(fd, std::memory_order_acq_rel), SHUT_WR);
  return 1;
}

void CTcpClientSocket::Close() { CloseDescriptor(TakeHandle(), SHUT_WR); }

int CTcpClientSocket::Send(const void* data, int length) {
  int fd = Handle();
  if (fd == kNoSocket) return -1;
  // A peer that closed (or a broken connection) would still take these bytes
  // without complaint; one look at the receive side tells, without waiting.
  char next;
  ssize_t peeked;
  do {
    peeked = ::recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (peeked < 0 && errno == EINTR);
  if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    if (peeked < 0) NoteError(errno);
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

bool CTcpClientSocket::SetReceiveWait(int fd, uint32_t waitMs) {
  const uint32_t generation = HandleGeneration();
  // Receive calls again a receive the socket let wait less than asked, so a
  // held wait no longer than asked (nor so short that the calls spin) stays:
  // a link whose requests wait 5 and 60 s in turn sets it once.
  const uint32_t held = waitMs_.load(std::memory_order_relaxed);
  if (waitGeneration_.load(std::memory_order_relaxed) == generation && held <= waitMs &&
      held >= std::min(waitMs, kLeastKeptWaitMs))
    return true;
  timeval wait{};
  wait.tv_sec = static_cast<time_t>(waitMs / 1000);
  wait.tv_usec = static_cast<suseconds_t>((waitMs % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return false;
  waitMs_.store(waitMs, std::memory_order_relaxed);
  waitGeneration_.store(generation, std::memory_order_relaxed);
  return true;
}

int CTcpClientSocket::Receive(void* buffer, int size, uint32_t timeoutMs) {
  int fd = Handle();
  if (fd == kNoSocket) return -1;
  if (size <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t start = SocketClockMs();
  int got = 0;
  // One receive that the system ends when all the bytes are there, the peer
  // closed or the time-out passed: as few calls as the bytes need.
  for (;;) {
    const uint32_t elapsed = SocketClockMs() - start;
    if (elapsed > timeoutMs) return got;
    ssize_t n = 0;
    int error = 0;
    platform::WaitAtMost(timeoutMs - elapsed + 1, [&](uint32_t waitMs) {
      const bool timed = SetReceiveWait(fd, waitMs);
      n = ::recv(fd, out + got, static_cast<size_t>(size - got), timed ? MSG_WAITALL : MSG_DONTWAIT);
      error = n < 0 ? errno : 0;
      return error != EAGAIN && error != EWOULDBLOCK;
    });
    if (n > 0) {
      got += static_cast<int>(n);
      received_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      if (got >= size) return got;
      continue;
    }
    if (n == 0) {
      // The peer closed: what came before is still handed over.
      if (got > 0) return got;
      Close();
      return -1;
    }
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      NoteError(error);
      if (got > 0) return got;
      Close();
      return -1;
    }
    // Nothing more in time, or a descriptor that does not block: wait here.
    if (SocketClockMs() - start > timeoutMs) return got;
    const uint32_t now = SocketClockMs() - start;
    const int ready = WaitReadable(fd, static_cast<int>(timeoutMs > now ? timeoutMs - now : 0) + 1);
    if (ready < 0) return got > 0 ? got : -1;
    if (ready == 0) return got;
  }
}

int CTcpClientSocket::ReceiveSome(void* buffer, int size, uint32_t timeoutMs) {
  const int fd = Handle();
  if (fd == kNoSocket) return -1;
  if (size <= 0) return 0;
  const uint32_t start = SocketClockMs();
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n > 0) {
      received_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      return static_cast<int>(n);
    }
    const int error = n < 0 ? errno : 0;
    if (error == EINTR) continue;
    if (n == 0 || (error != EAGAIN && error != EWOULDBLOCK)) {
      // The peer closed, or the connection broke.
      if (n < 0) NoteError(error);
      Close();
      return -1;
    }
    const uint32_t elapsed = SocketClockMs() - start;
    if (elapsed >= timeoutMs) return 0;
    const int ready = WaitReadable(fd, static_cast<int>(timeoutMs - elapsed));
    if (ready < 0) return -1;
    if (ready == 0) return 0;
  }
}

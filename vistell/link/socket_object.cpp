/*
 * Holds one descriptor in an atomic handle and answers whether it is readable, writable or dead,
 * using polls that do not wait. Attach and the destructor exchange the handle atomically, so each
 * old descriptor is taken out by one caller before it is closed. Failed system calls mostly leave
 * their errno in a per-thread variable that GetLastError reads. The free functions below offer
 * waiting and closing for bare descriptors.
 */
#include "vistell/link/socket_object.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "platform/timeout.h"

namespace {

// Per thread, so a failure elsewhere does not replace this thread's error. A successful test does
// not clear it.
thread_local int t_lastSocketError = 0;

// One zero-time readiness test of a single descriptor.
int PollNow(int fd, short events, short* revents) {
  // poll ignores negative descriptors and would report a missing socket as merely quiet.
  if (fd == kNoSocket) return -1;
  pollfd p{fd, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    t_lastSocketError = errno;
    return -1;
  }
  *revents = p.revents;
  return n;
}

int PendingCount(int fd) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0) {
    t_lastSocketError = errno;
    return -1;
  }
  return count;
}

int AddressOf(bool peer, int fd, uint16_t* port, char* text, size_t textCapacity) {
  if (fd == kNoSocket) return 0;
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0 || addr.sin_family != AF_INET) {
    // The call itself succeeded for another address family and set no errno, so one is supplied.
    t_lastSocketError = rc != 0 ? errno : EAFNOSUPPORT;
    return 0;
  }
  if (port) *port = ntohs(addr.sin_port);
  if (text && textCapacity > 0) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, buf, sizeof(buf));
    snprintf(text, textCapacity, "%s", buf);
  }
  return 1;
}

}  // namespace

CSocketObject::~CSocketObject() {
  int fd = TakeHandle();
  if (fd != kNoSocket) ::close(fd);
}

void CSocketObject::NoteError(int error) { t_lastSocketError = error; }

int CSocketObject::NothingToRead() const {
  short revents = 0;
  int n = PollNow(Handle(), POLLIN, &revents);
  if (n <= 0) return 1;
  // A hang-up or error counts as readable because a read would return at once.
  return (revents & (POLLIN | POLLHUP | POLLERR)) ? 0 : 1;
}

int CSocketObject::BytesAvailable() const {
  int fd = Handle();
  if (NothingToRead()) return 0;
  int count = PendingCount(fd);
  return count > 0 ? count : 0;
}

int CSocketObject::IsWritable() const {
  short revents = 0;
  int n = PollNow(Handle(), POLLOUT, &revents);
  return (n > 0 && (revents & POLLOUT) && !(revents & (POLLERR | POLLNVAL))) ? 1 : 0;
}

int CSocketObject::GetPeerAddress(uint16_t* port, char* text, size_t textCapacity) const {
  return AddressOf(true, Handle(), port, text, textCapacity);
}

int CSocketObject::GetLocalAddress(uint16_t* port, char* text, size_t textCapacity) const {
  return AddressOf(false, Handle(), port, text, textCapacity);
}

int CSocketObject::GetLastError() const { return t_lastSocketError; }

std::string CSocketObject::GetLastErrorText() const {
  char buf[256];
  int code = t_lastSocketError;
  snprintf(buf, sizeof(buf), "%d : %s", code, strerror(code));
  return buf;
}

int CSocketObject::IsDead() const {
  int fd = Handle();
  short revents = 0;
  int n = PollNow(fd, POLLIN, &revents);
  if (n < 0) return 1;
  if (revents & POLLNVAL) return 1;
  if (n == 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) {
    // Nothing to read: only a pending socket error makes a quiet connection dead.
    int error = PendingSocketError(fd);
    if (error != 0) {
      t_lastSocketError = error;
      return 1;
    }
    return 0;
  }
  // Readable with zero bytes waiting means the peer has closed. Bytes still unread keep the
  // connection alive here, even after a close.
  int count = PendingCount(fd);
  return count <= 0 ? 1 : 0;
}

int CSocketObject::Attach(int handle) {
  generation_.fetch_add(1, std::memory_order_relaxed);
  int old = handle_.exchange(handle, std::memory_order_acq_rel);
  // Attaching the number already held must not close it.
  if (old != kNoSocket && old != handle) ::close(old);
  return 1;
}

uint32_t SocketClockMs() { return platform::TimeoutTickCount(); }

int WaitReadable(int fd, int timeoutMs) {
  if (fd == kNoSocket) return -1;
  pollfd p{fd, POLLIN, 0};
  int n = 0;
  // A negative time-out becomes 0, since poll would take it as waiting for ever.
  platform::WaitAtMost(timeoutMs < 0 ? 0 : static_cast<uint32_t>(timeoutMs), [&](uint32_t realMs) {
    do {
      n = ::poll(&p, 1, static_cast<int>(realMs));
    } while (n < 0 && errno == EINTR);
    return n != 0;
  });
  if (n < 0) t_lastSocketError = errno;
  // poll counts an invalid descriptor as ready, so the flag is turned into an error here.
  if (n > 0 && (p.revents & POLLNVAL)) return -1;
  return n;
}

int PendingSocketError(int fd) {
  if (fd == kNoSocket) return EBADF;
  int error = 0;
  socklen_t len = sizeof(error);
  // Reading SO_ERROR also clears it, so a second call would return 0; IsDead therefore stores the
  // value for GetLastError.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno == ENOTSOCK ? 0 : errno;
  return error;
}

void CloseDescriptor(int fd, int shutdownHow) {
  if (fd == kNoSocket) return;
  ::shutdown(fd, shutdownHow);
  ::close(fd);
}

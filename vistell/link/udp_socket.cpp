/*
 * Opens, binds, sends and receives on one IPv4 datagram socket whose descriptor is kept by the
 * socket base class. Bind puts a new descriptor in place, Close takes it out, and the transfers
 * fetch it afresh at each call, returning -1 when there is none. Failing system calls pass their
 * errno to NoteError.
 */
#include "vistell/link/udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

CUdpSocket::~CUdpSocket() { Close(); }

int CUdpSocket::Bind(uint16_t port, const char* address) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    NoteError(errno);
    return 0;
  }
  // The new descriptor goes in before the address is parsed or bound, so after a failure below the
  // next Bind or Close still releases it.
  int old = handle_.exchange(fd);
  if (old != kNoSocket) ::close(old);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (address && ::inet_pton(AF_INET, address, &addr.sin_addr) != 1) {
    NoteError(EINVAL);
    return 0;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    NoteError(errno);
    return 0;
  }
  return 1;
}

void CUdpSocket::Close() {
  int fd = TakeHandle();
  if (fd != kNoSocket) ::close(fd);
}

int CUdpSocket::SendTo(const void* data, int length, uint16_t port, const char* address) {
  int fd = Handle();
  // A negative length must stop here: the cast to size_t would turn it into a huge count.
  if (fd == kNoSocket || !IsWritable() || length < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ssize_t sent;
  if (address) {
    if (::inet_pton(AF_INET, address, &to.sin_addr) != 1) return -1;
    sent = ::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                    sizeof(to));
  } else {
    int saved = 0;
    socklen_t len = sizeof(saved);
    ::getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &saved, &len);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    sent = ::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                    sizeof(to));
    // Restoring the option may overwrite errno, and NoteError below must see the error of the
    // send.
    int error = errno;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &saved, sizeof(saved));
    errno = error;
  }
  if (sent < 0) {
    NoteError(errno);
    return -1;
  }
  return static_cast<int>(sent);
}

int CUdpSocket::RecvFrom(void* buffer, int size, uint16_t, const char*, char* senderText, size_t senderCapacity) {
  int fd = Handle();
  if (fd == kNoSocket || size < 0) return -1;
  sockaddr_in from{};
  socklen_t len = sizeof(from);
  ssize_t n;
  do {
    n = ::recvfrom(fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    NoteError(errno);
    return -1;
  }
  if (senderText && senderCapacity > 0) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    snprintf(senderText, senderCapacity, "%s", text);
  }
  return static_cast<int>(n);
}

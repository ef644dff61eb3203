/*
 * Answers panel searches over UDP from one background thread. Start binds the listening socket,
 * plus a second one when replies must leave from another address, builds the reply bytes once and
 * only then launches the thread. That thread uses the descriptors and the reply without a lock, so
 * they are set before it starts and changed only after Stop has joined it.
 */
#include "tools/panelsim/search_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/link/panel_search.h"

namespace panelsim {

namespace {

void Text(platform::ByteWriter& out, const std::string& text) {
  // The length goes out as one byte, so a text of 300 bytes is cut to 255 and an empty one is just
  // a zero byte.
  size_t n = std::min<size_t>(text.size(), 255);
  out.U8(static_cast<uint8_t>(n));
  out.Bytes(text.data(), n);
}

}  // namespace

std::vector<uint8_t> BuildPanelReply(const SearchIdentity& identity) {
  platform::ByteWriter out;
  out.Bytes(SearchPanelsProbe, kSearchProbeSize);
  Text(out, identity.model);
  Text(out, identity.name);
  Text(out, identity.version);
  out.U8(0);
  out.U16LE(identity.servicePortA);
  out.U16LE(identity.remotePort);
  out.U16LE(identity.servicePortB);
  std::vector<uint8_t> bytes = out.Release();
  if (bytes.size() > kPanelReplyMax) bytes.resize(kPanelReplyMax);
  return bytes;
}

SearchResponder::~SearchResponder() { Stop(); }

namespace {

int BoundSocket(const char* address, uint16_t port, bool shared) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // SO_REUSEADDR has to be set before bind to have effect. The chain stops at the first failure,
  // so one close serves all three.
  if ((shared && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) ||
      ::inet_pton(AF_INET, address, &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool SearchResponder::Start(const char* address, uint16_t port, SearchIdentity identity, const char* replyFrom) {
  Stop();
  int fd = BoundSocket(address, port, replyFrom != nullptr);
  if (fd < 0) return false;
  if (replyFrom) {
    replyFd_ = BoundSocket(replyFrom, 0, false);
    if (replyFd_ < 0) {
      ::close(fd);
      return false;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  socklen_t len = sizeof(addr);
  // With port 0 the system picks the port, so the real one is read back here for Port().
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    Stop();
    return false;
  }
  fd_ = fd;
  port_ = ntohs(addr.sin_port);
  reply_ = BuildPanelReply(identity);
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SearchResponder::Stop() {
  stop_.store(true);
  // Joining comes before the closes, since Run may still be polling these descriptors.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (replyFd_ >= 0) ::close(replyFd_);
  fd_ = replyFd_ = -1;
}

void SearchResponder::Run() {
  uint8_t buffer[512];
  while (!stop_.load()) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms limit lets the loop look at stop_ again even when no datagram arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Only the probe is answered; anything else on the port is noise.
    if (n != static_cast<ssize_t>(kSearchProbeSize) || std::memcmp(buffer, SearchPanelsProbe, 4) != 0) continue;
    if (::sendto(replyFd_ >= 0 ? replyFd_ : fd_, reply_.data(), reply_.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len) > 0)
      answered_.fetch_add(1);
  }
}

}  // namespace panelsim

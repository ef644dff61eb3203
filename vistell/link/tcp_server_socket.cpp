#include "vistell/link/tcp_server_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "vistell/core/debug.h"

namespace {

constexpr int32_t kIdWrap = 1000000000;
constexpr uint32_t kPassMs = 100;
// Descriptors kept free for the rest of the program (panel link, files, the
// GUI) however many clients come.
constexpr int kReservedDescriptors = 128;
// How long the listening socket rests after an accept found no descriptor.
constexpr uint32_t kAcceptBackoffMs = 250;
// A bound on one wake-up's accepts, so the walks still come round.
constexpr int kMaxAcceptsPerWake = 256;
// After a look for a second waiting connection found none, this many
// wake-ups take one connection each without looking for more: a lone client
// costs no failed accept per request, and a crowd shows at the next look.
constexpr int kQuietWakes = 8;

int DescriptorCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65535;
  const long long room = static_cast<long long>(limit.rlim_cur) - kReservedDescriptors;
  const long long floor = static_cast<long long>(limit.rlim_cur) / 2;
  const long long cap = room > floor ? room : floor;
  return cap > 65535 ? 65535 : static_cast<int>(cap);
}

std::atomic<int32_t> g_connectionIdCounter{0};

}  // namespace

CTcpServerSocket::~CTcpServerSocket() { Stop(); }

void CTcpServerSocket::SetConnectionIdCounter(int32_t value) { g_connectionIdCounter.store(value); }

int CTcpServerSocket::Start(uint16_t port, const char* address, ServerEventCallback callback) {
  if (IsRunning()) return 0;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    NoteError(errno);
    return 0;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if ((address && ::inet_pton(AF_INET, address, &addr.sin_addr) != 1) ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    NoteError(errno);
    ::close(fd);
    return 0;
  }
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    NoteError(errno);
    ::close(fd);
    return 0;
  }
  PrepareListener(fd);
  CloseDescriptor(handle_.exchange(fd), SHUT_RD);
  descriptorCap_.store(DescriptorCap());
  acceptPaused_ = false;
  callback_ = callback;
  return StartThread();
}

int CTcpServerSocket::StartThread() {
  running_.store(true);
  // The system's own limit rather than a queue of ten: while this thread
  // handles an event, a burst of clients (a browser opening a page, many web
  // viewers) waits in the queue instead of having attempts dropped and
  // retried a second later.
  if (::listen(Handle(), SOMAXCONN) != 0) {
    NoteError(errno);
    running_.store(false);
    return 0;
  }
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread(&CTcpServerSocket::ServerThreadProc, this);
  } catch (...) {
    running_.store(false);
    return 0;
  }
  stopped_.store(false);
  return 1;
}

void CTcpServerSocket::StopThread() {
  running_.store(false);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void CTcpServerSocket::Stop() {
  if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) {
    // Called from a handler: the walk in progress still uses the map, so only
    // ask the worker to end; the owner's Stop or the destructor finishes.
    running_.store(false);
    return;
  }
  StopThread();
  CloseDescriptor(TakeHandle(), SHUT_RD);
  DropConnections();
}

void CTcpServerSocket::DropConnections() {
  platform::ScopedLock hold(lock_);
  for (auto& [id, connection] : connections_) {
    CloseConnection(connection);
    delete connection;
  }
  connections_.clear();
  parked_.clear();
}

CTcpClientSocket* CTcpServerSocket::FindConnection(int32_t id) {
  platform::ScopedLock hold(lock_);
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second;
}

int CTcpServerSocket::ConnectionCount() {
  platform::ScopedLock hold(lock_);
  return static_cast<int>(connections_.size());
}

int CTcpServerSocket::ConnectionCap() const {
  const int cap = descriptorCap_.load();
  return connectionLimit_ - 1 < cap ? connectionLimit_ - 1 : cap;
}

int32_t CTcpServerSocket::NextConnectionId() {
  if (connections_.size() >= static_cast<size_t>(kIdWrap)) return -1;
  int32_t id;
  do {
    int32_t next = g_connectionIdCounter.load() + 1;
    if (next >= kIdWrap || next <= 0) next = 1;
    g_connectionIdCounter.store(next);
    id = next;
  } while (connections_.count(id) != 0);
  return id;
}

int32_t CTcpServerSocket::AddConnection(int handle) {
  platform::ScopedLock hold(lock_);
  int32_t id = NextConnectionId();
  if (id < 0) return id;
  connections_[id] = NewConnectionSocket(handle);
  return id;
}

void CTcpServerSocket::FireEvent(int event, int32_t id) {
  if (callback_) callback_(this, event, id);
  OnEvent(event, id);
}

void CTcpServerSocket::OnEvent(int, int32_t) {}

void CTcpServerSocket::CloseConnection(CTcpClientSocket* connection) { connection->Close(); }

CTcpClientSocket* CTcpServerSocket::NewConnectionSocket(int handle) {
  auto* connection = new CTcpClientSocket();
  connection->Attach(handle);
  return connection;
}

void CTcpServerSocket::DropConnection(int32_t id) {
  platform::ScopedLock hold(lock_);
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  CTcpClientSocket* connection = it->second;
  connections_.erase(it);
  parked_.erase(id);
  FireEvent(kServerEventClosed, id);
  CloseConnection(connection);
  delete connection;
}

std::map<int32_t, CTcpClientSocket*>::iterator CTcpServerSocket::Forget(
    std::map<int32_t, CTcpClientSocket*>::iterator it) {
  const int32_t id = it->first;
  CTcpClientSocket* connection = it->second;
  FireEvent(kServerEventClosed, id);
  CloseConnection(connection);
  delete connection;
  parked_.erase(id);
  return connections_.erase(it);
}

void CTcpServerSocket::WalkConnections() {
  platform::ScopedLock hold(lock_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    int32_t id = it->first;
    CTcpClientSocket* connection = it->second;
    if (connection->IsDead()) {
      it = Forget(it);
      continue;
    }
    const int pending = connection->BytesAvailable();
    if (pending > 0) {
      const uint64_t before = connection->BytesReceived();
      FireEvent(kServerEventData, id);
      // A handler that read nothing is asked again at the next walk, not at
      // once; one that read something may have more waiting.
      const bool untouched = connection->BytesReceived() == before && connection->BytesAvailable() >= pending;
      if (connection->HasHandle() && untouched) parked_[id] = true;
      else parked_.erase(id);
    } else {
      parked_.erase(id);
    }
    ++it;
  }
  if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("Pooling pool = %d ..\n", static_cast<int>(connections_.size()));
}

void CTcpServerSocket::WalkReady(const std::vector<pollfd>& fds, const std::vector<int32_t>& ids) {
  platform::ScopedLock hold(lock_);
  for (size_t i = 0; i < ids.size(); ++i) {
    const short revents = fds[i + 1].revents;
    if (revents == 0) continue;
    const int32_t id = ids[i];
    auto it = connections_.find(id);
    // Gone, or its descriptor replaced, since the wait: the next walk sees it.
    if (it == connections_.end() || it->second->Handle() != fds[i + 1].fd) continue;
    CTcpClientSocket* connection = it->second;
    // The wait already told what a fresh readiness test would.
    // Readable with the peer's side still open and no error means bytes are
    // queued; only otherwise is the count needed.
    int pending = 1;
    const bool plain = (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
    if (!plain && ((revents & POLLNVAL) || ::ioctl(fds[i + 1].fd, FIONREAD, &pending) != 0 || pending <= 0)) {
      Forget(it);
      continue;
    }
    const uint64_t before = connection->BytesReceived();
    FireEvent(kServerEventData, id);
    if (!connection->HasHandle()) {
      // Closed by its handler (answered, say): forgotten now rather than at
      // the next walk, so a busy server's map holds only live connections.
      Forget(it);
      continue;
    }
    const bool untouched = connection->BytesReceived() == before && connection->BytesAvailable() >= pending;
    if (untouched) parked_[id] = true;
    else parked_.erase(id);
  }
}

void CTcpServerSocket::AcceptPending() {
  for (int i = 0; i < kMaxAcceptsPerWake && running_.load(); ++i) {
    int fd = ::accept4(Handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
      // Clients come one at a time lately: back to the wait, which reports
      // the next one as soon as it comes, rather than a look that finds none.
      if (quietWakes_ > 0) {
        --quietWakes_;
        return;
      }
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The look after the first found nothing: the next wakes take one.
      if (i == 1) quietWakes_ = kQuietWakes;
      return;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // The connection stays queued and the listening socket readable: without
      // a rest the worker would spin on it until a descriptor comes free.
      if (MakeRoom()) continue;
      acceptPaused_ = true;
      acceptPausedUntil_ = SocketClockMs() + kAcceptBackoffMs;
      if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("No descriptor left, accept waits ..\n");
    }
    return;
  }
}

void CTcpServerSocket::Admit(int fd) {
  if (ConnectionCount() < ConnectionCap() || MakeRoom()) {
    int32_t id = AddConnection(fd);
    if (id <= 0) {
      CloseDescriptor(fd, SHUT_WR);
      return;
    }
    FireEvent(kServerEventAccepted, id);
    // A handler that answered at once has closed it: forgotten now, as after
    // a data event, not left to count against the cap until the next walk.
    platform::ScopedLock hold(lock_);
    auto it = connections_.find(id);
    if (it != connections_.end() && !it->second->HasHandle()) Forget(it);
    return;
  }
  CloseDescriptor(fd, SHUT_WR);
  if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("Max connection = %d, Reject 1 connection ..\n", connectionLimit_);
}

void CTcpServerSocket::ServerThreadProc() {
  uint32_t lastWalk = SocketClockMs();
  std::vector<pollfd> fds;
  std::vector<int32_t> ids;
  while (running_.load()) {
    uint32_t passStart = SocketClockMs();
    // Wait for a new connection or data on a connection that is not parked,
    // at most until the next periodic walk is due.
    fds.clear();
    ids.clear();
    if (acceptPaused_ && static_cast<int32_t>(passStart - acceptPausedUntil_) >= 0) acceptPaused_ = false;
    // A resting listening socket is left out (a negative descriptor is ignored).
    fds.push_back({acceptPaused_ ? -1 : Handle(), POLLIN, 0});
    {
      platform::ScopedLock hold(lock_);
      for (auto& [id, connection] : connections_) {
        if (parked_.count(id) == 0 && connection->HasHandle()) {
          fds.push_back({connection->Handle(), POLLIN | POLLRDHUP, 0});
          ids.push_back(id);
        }
      }
    }
    uint32_t sinceWalk = passStart - lastWalk;
    int waitMs = sinceWalk >= kPassMs ? 0 : static_cast<int>(kPassMs - sinceWalk);
    BeforeWait();
    int ready = ::poll(fds.data(), fds.size(), waitMs);
    if (!running_.load()) break;
    bool connectionReady = false;
    for (size_t i = 1; i < fds.size() && ready > 0; ++i) connectionReady |= fds[i].revents != 0;
    if (SocketClockMs() - lastWalk >= kPassMs) {
      // The periodic walk looks at every connection, parked ones included.
      WalkConnections();
      lastWalk = SocketClockMs();
      platform::ScopedLock hold(lock_);
      parked_.clear();
      OnWalk();
    } else if (connectionReady) {
      // Between walks only the connections the wait named are looked at.
      WalkReady(fds, ids);
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) AcceptPending();
  }
  stopped_.store(true);
}

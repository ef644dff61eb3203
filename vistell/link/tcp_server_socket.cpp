#include "vistell/link/tcp_server_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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
    connection->Close();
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
  connection->Close();
  delete connection;
}

void CTcpServerSocket::WalkConnections() {
  platform::ScopedLock hold(lock_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    int32_t id = it->first;
    CTcpClientSocket* connection = it->second;
    if (connection->IsDead()) {
      FireEvent(kServerEventClosed, id);
      connection->Close();
      delete connection;
      parked_.erase(id);
      it = connections_.erase(it);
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

void CTcpServerSocket::AcceptPending() {
  for (int i = 0; i < kMaxAcceptsPerWake && running_.load(); ++i) {
    int fd = ::accept4(Handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
      continue;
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
    if (id > 0) FireEvent(kServerEventAccepted, id);
    else CloseDescriptor(fd, SHUT_WR);
    return;
  }
  CloseDescriptor(fd, SHUT_WR);
  if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("Max connection = %d, Reject 1 connection ..\n", connectionLimit_);
}

void CTcpServerSocket::ServerThreadProc() {
  uint32_t lastWalk = SocketClockMs();
  std::vector<pollfd> fds;
  while (running_.load()) {
    uint32_t passStart = SocketClockMs();
    // Wait for a new connection or data on a connection that is not parked,
    // at most until the next periodic walk is due.
    fds.clear();
    if (acceptPaused_ && static_cast<int32_t>(passStart - acceptPausedUntil_) >= 0) acceptPaused_ = false;
    // A resting listening socket is left out (a negative descriptor is ignored).
    fds.push_back({acceptPaused_ ? -1 : Handle(), POLLIN, 0});
    {
      platform::ScopedLock hold(lock_);
      for (auto& [id, connection] : connections_) {
        if (parked_.count(id) == 0 && connection->HasHandle()) fds.push_back({connection->Handle(), POLLIN, 0});
      }
    }
    uint32_t sinceWalk = passStart - lastWalk;
    int waitMs = sinceWalk >= kPassMs ? 0 : static_cast<int>(kPassMs - sinceWalk);
    int ready = ::poll(fds.data(), fds.size(), waitMs);
    if (!running_.load()) break;
    bool connectionReady = false;
    for (size_t i = 1; i < fds.size() && ready > 0; ++i) connectionReady |= fds[i].revents != 0;
    if (connectionReady || SocketClockMs() - lastWalk >= kPassMs) {
      WalkConnections();
      if (SocketClockMs() - lastWalk >= kPassMs) {
        lastWalk = SocketClockMs();
        platform::ScopedLock hold(lock_);
        parked_.clear();
        OnWalk();
      }
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) AcceptPending();
  }
  stopped_.store(true);
}

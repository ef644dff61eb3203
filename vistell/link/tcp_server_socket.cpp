#include "vistell/link/tcp_server_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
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
// Readiness reports taken per wait; more stay for the next one.
constexpr int kMaxReadyPerWait = 256;
// What the wait reports of a connection: data, the peer's end, an error.
constexpr uint32_t kConnectionEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
// A report's key: the connection id and the descriptor it was armed with
// (ids start at 1; id 0 is the listening socket).
uint64_t ReadyKey(int32_t id, int fd) {
  return static_cast<uint64_t>(static_cast<uint32_t>(id)) | (static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 32);
}

int DescriptorCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65535;
  const long long room = static_cast<long long>(limit.rlim_cur) - kReservedDescriptors;
  const long long floor = static_cast<long long>(limit.rlim_cur) / 2;
  const long long cap = room > floor ? room : floor;
  return cap > 65535 ? 65535 : static_cast<int>(cap);
}

std::atomic<int32_t> g_connectionIdCounter{0};

void ClosePoller(int& poller) {
  if (poller >= 0) ::close(std::exchange(poller, -1));
}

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
  // While this thread handles an event, a burst of clients waits in the queue
  // instead of having attempts dropped and retried a second later.
  if (::listen(Handle(), SOMAXCONN) != 0) {
    NoteError(errno);
    running_.store(false);
    return 0;
  }
  if (worker_.joinable()) worker_.join();
  ClosePoller(poller_);
  poller_ = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event listener{};
  listener.events = EPOLLIN;
  listener.data.u64 = ReadyKey(0, Handle());
  if (poller_ < 0 || ::epoll_ctl(poller_, EPOLL_CTL_ADD, Handle(), &listener) != 0) {
    NoteError(errno);
    ClosePoller(poller_);
    running_.store(false);
    return 0;
  }
  listenerArmed_ = true;
  {
    // Connections kept from an earlier worker join the new set.
    platform::ScopedLock hold(lock_);
    parked_.clear();
    for (auto& [id, connection] : connections_) Watch(id, connection, false);
  }
  try {
    worker_ = std::thread(&CTcpServerSocket::ServerThreadProc, this);
  } catch (...) {
    ClosePoller(poller_);
    running_.store(false);
    return 0;
  }
  stopped_.store(false);
  return 1;
}

void CTcpServerSocket::StopThread() {
  running_.store(false);
  if (worker_.joinable()) {
    // The worker itself (Stop from a handler) leaves its set to the owner's Stop.
    if (worker_.get_id() == std::this_thread::get_id()) return;
    worker_.join();
  }
  ClosePoller(poller_);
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
  unwatched_.clear();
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
    // One above every id in use is free without a look-up.
  } while (!connections_.empty() && id <= connections_.rbegin()->first && connections_.count(id) != 0);
  return id;
}

int32_t CTcpServerSocket::AddConnection(int handle) {
  platform::ScopedLock hold(lock_);
  int32_t id = NextConnectionId();
  if (id < 0) return id;
  // Ids rise until the counter wraps: a new one mostly goes at the end.
  connections_.emplace_hint(connections_.end(), id, NewConnectionSocket(handle));
  // Watched once its acceptance was reported (Admit); one added otherwise
  // is found by the next walk.
  unwatched_.insert(id);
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
  unwatched_.erase(id);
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
  // Left in the readiness set: its descriptor may be closed and its number
  // given to another socket by now, and a report for it finds no connection.
  parked_.erase(id);
  unwatched_.erase(id);
  return connections_.erase(it);
}

void CTcpServerSocket::Watch(int32_t id, CTcpClientSocket* connection, bool again) {
  const int fd = connection->Handle();
  if (poller_ >= 0 && fd >= 0) {
    epoll_event ready{};
    ready.events = kConnectionEvents;
    ready.data.u64 = ReadyKey(id, fd);
    if ((again && ::epoll_ctl(poller_, EPOLL_CTL_MOD, fd, &ready) == 0) ||
        ::epoll_ctl(poller_, EPOLL_CTL_ADD, fd, &ready) == 0) {
      unwatched_.erase(id);
      return;
    }
  }
  unwatched_.insert(id);
}

void CTcpServerSocket::Visit(const Ready& entry) {
  auto it = connections_.find(entry.id);
  // Forgotten since the wait (a report of its old socket, say).
  if (it == connections_.end()) return;
  CTcpClientSocket* connection = it->second;
  int pending = 1;
  if (entry.events == 0 || connection->Handle() != entry.fd) {
    // Looked at afresh, as the walk looks at every connection: the wait
    // named it for a socket it no longer has, or it is not armed.
    if (connection->IsDead()) {
      Forget(it);
      return;
    }
    pending = connection->BytesAvailable();
    if (pending <= 0) {
      parked_.erase(entry.id);
      Watch(entry.id, connection, unwatched_.count(entry.id) == 0);
      return;
    }
  } else if (entry.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
    // Readable with the peer's side still open and no error means bytes are
    // queued; only otherwise is the count needed.
    if (::ioctl(entry.fd, FIONREAD, &pending) != 0 || pending <= 0) {
      Forget(it);
      return;
    }
  }
  const uint64_t before = connection->BytesReceived();
  FireEvent(kServerEventData, entry.id);
  if (!connection->HasHandle()) {
    // Closed by its handler (answered, say): forgotten now rather than at
    // the next walk, so a busy server's map holds only live connections.
    Forget(it);
    return;
  }
  // A handler that read nothing is asked again at the next walk, not at
  // once; one that read something may have more waiting.
  if (connection->BytesReceived() == before && connection->BytesAvailable() >= pending) {
    parked_.insert(entry.id);
    return;
  }
  parked_.erase(entry.id);
  Watch(entry.id, connection, unwatched_.count(entry.id) == 0);
}

void CTcpServerSocket::SortById(std::vector<Ready>& ready) {
  // One looked at afresh comes first among entries of one connection, and stays.
  std::sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) {
    return a.id != b.id ? a.id < b.id : a.events < b.events;
  });
  ready.erase(std::unique(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) { return a.id == b.id; }),
              ready.end());
}

void CTcpServerSocket::WalkConnections(std::vector<Ready>& ready) {
  platform::ScopedLock hold(lock_);
  // Every other connection is armed. A descriptor taken from a connection by
  // other code is unseen by the wait; finding it costs no system call.
  for (auto& [id, connection] : connections_) {
    if (!connection->HasHandle()) ready.push_back({id, kNoSocket, 0});
  }
  for (int32_t id : parked_) ready.push_back({id, kNoSocket, 0});
  for (int32_t id : unwatched_) ready.push_back({id, kNoSocket, 0});
  SortById(ready);
  for (const Ready& entry : ready) Visit(entry);
  if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("Pooling pool = %d ..\n", static_cast<int>(connections_.size()));
}

void CTcpServerSocket::WalkReady(std::vector<Ready>& ready) {
  platform::ScopedLock hold(lock_);
  SortById(ready);
  for (const Ready& entry : ready) {
    auto it = connections_.find(entry.id);
    if (it == connections_.end()) continue;
    if (it->second->Handle() != entry.fd) {
      // Its descriptor was taken or replaced since it was armed: forgotten
      // at once, or looked at by the walk.
      if (!it->second->HasHandle()) Forget(it);
      else unwatched_.insert(entry.id);
      continue;
    }
    Visit(entry);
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
    if (it == connections_.end()) return;
    // Watched only now, so its data cannot be reported before its acceptance.
    if (!it->second->HasHandle()) Forget(it);
    else Watch(id, it->second, false);
    return;
  }
  CloseDescriptor(fd, SHUT_WR);
  if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("Max connection = %d, Reject 1 connection ..\n", connectionLimit_);
}

void CTcpServerSocket::ServerThreadProc() {
  uint32_t lastWalk = SocketClockMs();
  epoll_event reports[kMaxReadyPerWait];
  std::vector<Ready> ready;
  while (running_.load()) {
    uint32_t passStart = SocketClockMs();
    // Wait for a new connection or data on an armed connection, at most
    // until the next periodic walk is due.
    if (acceptPaused_ && static_cast<int32_t>(passStart - acceptPausedUntil_) >= 0) acceptPaused_ = false;
    if (listenerArmed_ == acceptPaused_) {
      // A resting listening socket is left out of the wait.
      epoll_event listener{};
      listener.events = acceptPaused_ ? 0u : static_cast<uint32_t>(EPOLLIN);
      listener.data.u64 = ReadyKey(0, Handle());
      if (::epoll_ctl(poller_, EPOLL_CTL_MOD, Handle(), &listener) == 0) listenerArmed_ = !acceptPaused_;
    }
    uint32_t sinceWalk = passStart - lastWalk;
    int waitMs = sinceWalk >= kPassMs ? 0 : static_cast<int>(kPassMs - sinceWalk);
    BeforeWait();
    int count = ::epoll_wait(poller_, reports, kMaxReadyPerWait, waitMs);
    if (!running_.load()) break;
    bool listenerReady = false;
    ready.clear();
    for (int i = 0; i < count; ++i) {
      const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(reports[i].data.u64));
      const int fd = static_cast<int>(static_cast<uint32_t>(reports[i].data.u64 >> 32));
      if (id == 0) listenerReady = listenerArmed_;
      else ready.push_back({id, fd, reports[i].events});
    }
    if (SocketClockMs() - lastWalk >= kPassMs) {
      WalkConnections(ready);
      lastWalk = SocketClockMs();
      platform::ScopedLock hold(lock_);
      OnWalk();
    } else if (!ready.empty()) {
      WalkReady(ready);
    }
    if (listenerReady) AcceptPending();
  }
  stopped_.store(true);
}

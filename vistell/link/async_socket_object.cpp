/*
 * Turns poll readiness on IPv4 sockets into window messages, and those messages into handler
 * calls. The objects of a thread share one reference-counted helper window, whose table maps a
 * message number to an object by slot. Calls such as Listen, ConnectAddress and Receive go through
 * Rearm to ask for readiness; OnReady then posts the event, and Procedure hands it to OnMessage,
 * which picks the handler. Host names are resolved on a separate thread that posts its result to
 * the same window. An object must join a helper and take a slot before its events are armed.
 */
#include "vistell/link/async_socket_object.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/codepage.h"
#include "platform/ipv4_address.h"
#include "platform/mutex.h"
#include "platform/sync.h"
#include "vistell/link/lock_wrapper.h"

namespace {

constexpr size_t kLookupBufferSize = 1024;
constexpr size_t kFewFree = 10;

// Written on failure and left alone on success, so it means something only right after a call that
// reported an error.
thread_local int t_socketError = 0;

// Returns 0, the failure result of the int operations, so a caller can record the error and return
// in one statement.
int Fail(int error) {
  t_socketError = error;
  return 0;
}

// Starts at 1 because LookupId() gives 0 for an object without a lookup.
std::atomic<uint64_t> g_nextLookup{1};

// 8-bit text of a wide address in the thread's code page.
std::string Narrow(const char16_t* text) { return WideToAnsi(std::u16string(text)).bytes; }

// Leaves the output untouched when the text is no dotted address. The parsed value is in host
// order and is swapped here.
bool ParseDotted(const std::string& text, in_addr* out) {
  const std::optional<uint32_t> address = platform::ReadDottedAddress(text);
  if (address) out->s_addr = htonl(*address);
  return address.has_value();
}

int AddressText(const sockaddr_in& address, char* text, size_t capacity, uint16_t* port) {
  char dotted[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof(dotted));
  if (text && capacity) std::snprintf(text, capacity, "%s", dotted);
  if (port) *port = ntohs(address.sin_port);
  return 1;
}

}  // namespace

// One helper window per thread that has async sockets.
struct CAsyncSocketObject::RegistryEntry {
  std::unique_ptr<CAsyncSocketObjectHelperWindow> helper;
  // Counts the objects that joined, not the slots in use: a closed object still holds its
  // reference until it is destroyed.
  int references = 0;
  std::thread::id thread;
  RegistryEntry* next = nullptr;
};

namespace {

CAsyncSocketObject::RegistryEntry* g_registry GUARDED_BY(g_registryLock) = nullptr;

}  // namespace

// The window's callback captures this, so the helper has to stay at one address; the registry
// entry holds it by pointer.
CAsyncSocketObjectHelperWindow::CAsyncSocketObjectHelperWindow()
    : window_(kClassName, [this](platform::MessageWindow&, uint32_t m, uint64_t w, int64_t l) {
        return Procedure(m, w, l);
      }),
      table_(kTableStep, nullptr) {}

CAsyncSocketObjectHelperWindow::~CAsyncSocketObjectHelperWindow() = default;

int CAsyncSocketObjectHelperWindow::TakeSlot(CAsyncSocketObject* object) {
  // Grows while a few slots are still free: with 512 slots and 503 used, 9 are left, so the table
  // becomes 1024. The last step stops at kTableMax.
  if (table_.size() - used_ < kFewFree && table_.size() < kTableMax)
    table_.resize(std::min(table_.size() + kTableStep, kTableMax), nullptr);
  for (size_t k = 0; k < table_.size(); ++k) {
    // The search starts after the slot handed out last and wraps round, so a slot just freed is
    // not normally reused at once, while messages for its former owner may still be queued.
    size_t i = (next_ + k) % table_.size();
    if (table_[i]) continue;
    table_[i] = object;
    next_ = i + 1;
    ++used_;
    return static_cast<int>(i);
  }
  return -1;
}

void CAsyncSocketObjectHelperWindow::FreeSlot(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= table_.size() || !table_[slot]) return;
  table_[slot] = nullptr;
  --used_;
}

// The message number itself carries the slot: base + 7 is for the object in slot 7. The lookup
// message lies just below the base, so the two ranges cannot overlap.
int64_t CAsyncSocketObjectHelperWindow::Procedure(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message >= kAsyncSocketMessageBase) {
    size_t slot = message - kAsyncSocketMessageBase;
    if (slot < table_.size() && table_[slot])
      table_[slot]->OnMessage(static_cast<int>(wParam), static_cast<uint32_t>(lParam));
    return 0;
  }
  if (message == kAsyncLookupMessage) {
    for (CAsyncSocketObject* object : table_) {
      // Matched by lookup id, not by slot, so the result of a lookup that was cancelled or
      // replaced finds no object and is dropped.
      if (object && object->LookupId() == wParam) {
        object->LookupDone(static_cast<uint32_t>(lParam) >> 16);
        break;
      }
    }
  }
  return 0;
}

// Close comes first because it still needs the helper to stop the watch and free the slot.
CAsyncSocketObject::~CAsyncSocketObject() {
  Close();
  LeaveHelper();
}

CAsyncSocketObjectHelperWindow* CAsyncSocketObject::Helper() const { return helper_ ? helper_->helper.get() : nullptr; }

bool CAsyncSocketObject::JoinHelper() {
  if (helper_) return true;
  platform::ScopedLock hold(g_registryLock);
  std::thread::id self = std::this_thread::get_id();
  RegistryEntry* entry = g_registry;
  while (entry && entry->thread != self) entry = entry->next;
  if (!entry) {
    // The first object on a thread creates that thread's window; later ones find the entry by
    // thread id and only add a reference.
    entry = new RegistryEntry;
    entry->helper = std::make_unique<CAsyncSocketObjectHelperWindow>();
    entry->thread = self;
    entry->next = g_registry;
    g_registry = entry;
  }
  ++entry->references;
  helper_ = entry;
  return entry->helper->Window().ok();
}

void CAsyncSocketObject::LeaveHelper() {
  if (!helper_) return;
  platform::ScopedLock hold(g_registryLock);
  RegistryEntry* entry = helper_;
  helper_ = nullptr;
  if (--entry->references > 0) return;
  // Walks the links rather than the entries, so removing the head needs no special case.
  for (RegistryEntry** link = &g_registry; *link; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  delete entry;
}

bool CAsyncSocketObject::TakeSlot() {
  if (slot_ >= 0) return true;
  if (!Helper()) return false;
  slot_ = Helper()->TakeSlot(this);
  return slot_ >= 0;
}

void CAsyncSocketObject::FreeSlot() {
  if (slot_ >= 0 && Helper()) Helper()->FreeSlot(slot_);
  slot_ = -1;
}

// Marks the lookup cancelled so that its thread posts nothing, then waits for that thread. The
// thread works on the Lookup through a raw pointer, so it must have ended before the reset; the
// call can therefore block as long as the name resolution runs.
void CAsyncSocketObject::EndLookup() {
  if (!lookup_) return;
  {
    platform::MutexLock hold(lookup_->mutex);
    lookup_->cancelled = true;
  }
  if (lookup_->thread.joinable()) lookup_->thread.join();
  lookup_.reset();
}

int CAsyncSocketObject::Close() {
  EndLookup();
  if (socket_ < 0) return 0;
  // The watch ends before the descriptor is closed, since the system may give the same number to
  // the next file opened.
  if (Helper()) Helper()->Window().Unwatch(socket_);
  int result = ::close(socket_) == 0 ? 1 : Fail(errno);
  socket_ = -1;
  listening_ = connecting_ = false;
  // With the slot empty, event messages still in the queue are ignored by Procedure. The helper
  // itself is kept, so the object can call Create again.
  FreeSlot();
  return result;
}

int CAsyncSocketObject::Create(uint16_t port, int type, uint32_t events, const char16_t* address) {
  if (socket_ >= 0) return Fail(EALREADY);
  if (!JoinHelper()) return Fail(ENOBUFS);
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  socket_ = fd;
  // The slot comes before AsyncSelect because posted events are addressed by it. The error is
  // saved ahead of Close, which may record one of its own.
  if (!TakeSlot() || !AsyncSelect(events) || !Bind(port, address)) {
    int error = t_socketError ? t_socketError : ENOBUFS;
    Close();
    return Fail(error);
  }
  return 1;
}

// Takes over an open descriptor, which Close will then close. The values -1 and 0 are refused
// without recording an error.
int CAsyncSocketObject::Attach(int handle, uint32_t events) {
  if (handle == -1 || handle == 0) return 0;
  if (!JoinHelper()) return Fail(ENOBUFS);
  socket_ = handle;
  if (!TakeSlot()) return Fail(ENOBUFS);
  return AsyncSelect(events);
}

// Gives the descriptor back still open, or -1 if there was none; from then on the caller has to
// close it.
int CAsyncSocketObject::Detach() {
  int handle = socket_;
  if (handle >= 0 && Helper()) Helper()->Window().Unwatch(handle);
  socket_ = -1;
  FreeSlot();
  return handle;
}

int CAsyncSocketObject::AsyncSelect(uint32_t events) {
  if (socket_ < 0 || !Helper()) return Fail(ENOTSOCK);
  int flags = ::fcntl(socket_, F_GETFL);
  if (flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(errno);
  // Stored before Rearm, which masks its request with events_. The old watch is dropped first so
  // that events no longer selected stop arriving.
  events_ = events;
  Helper()->Window().Unwatch(socket_);
  Rearm(events);
  return 1;
}

void CAsyncSocketObject::Rearm(uint32_t events) {
  if (socket_ < 0 || !Helper()) return;
  events &= events_;
  // A stream socket that is neither listening, connecting nor connected has
  // nothing to report; poll() would call it hung up at once.
  if (!listening_ && !connecting_) {
    int type = 0;
    socklen_t length = sizeof(type);
    sockaddr_storage peer;
    socklen_t peerLength = sizeof(peer);
    if (::getsockopt(socket_, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM &&
        ::getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
      return;
  }
  // Several events share one poll bit: a request for FD_CONNECT and FD_WRITE yields just POLLOUT,
  // and OnReady later tells them apart from the object's state.
  short bits = 0;
  if (events & (FD_READ | FD_CLOSE | FD_ACCEPT | FD_OOB)) bits |= POLLIN;
  if (events & (FD_WRITE | FD_CONNECT)) bits |= POLLOUT;
  if (!bits) return;
  Helper()->Window().Watch(socket_, bits, [this](int, short revents) { OnReady(revents); });
}

void CAsyncSocketObject::OnReady(short revents) {
  // Packs the event into the low 16 bits and the error into the high 16, the layout OnMessage
  // takes apart. FD_CONNECT with error 111 becomes 0x6F0010. Events that were not selected are
  // dropped.
  auto post = [this](uint32_t event, int error) {
    if (events_ & event)
      platform::PostMessage(Helper()->Window().Handle(), kAsyncSocketMessageBase + static_cast<uint32_t>(slot_),
                            static_cast<uint64_t>(socket_), static_cast<int64_t>(event | (uint32_t(error) << 16)));
  };
  if (revents & (POLLOUT | POLLERR | POLLHUP)) {
    // The first write readiness after a connect means the attempt has ended, well or badly;
    // SO_ERROR tells which. A failure returns at once, so no close event follows it.
    if (connecting_) {
      connecting_ = false;
      int error = 0;
      socklen_t length = sizeof(error);
      ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
      post(FD_CONNECT, error);
      if (error) return;
      if (revents & POLLOUT) post(FD_WRITE, 0);
      Rearm(FD_READ | FD_CLOSE);
    } else if (revents & POLLOUT) {
      post(FD_WRITE, 0);
    }
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    // Not rearmed here: Accept does that, so the next connection is announced after this one was
    // taken.
    if (listening_) {
      post(FD_ACCEPT, 0);
      return;
    }
    char probe;
    // Peeks at one byte without consuming it: data means a read, 0 the end of the stream, an error
    // a close with that error. If nothing waits after all, the watch is simply set again.
    ssize_t n = ::recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) post(FD_READ, 0);
    else if (n == 0) post(FD_CLOSE, 0);
    else if (errno != EAGAIN && errno != EWOULDBLOCK) post(FD_CLOSE, errno);
    else Rearm(FD_READ | FD_CLOSE);
  }
}

// A null address binds to every local interface, and port 0 lets the system choose one.
int CAsyncSocketObject::Bind(uint16_t port, const char16_t* address) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (address && !ParseDotted(Narrow(address), &local.sin_addr)) return Fail(EINVAL);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return Fail(errno);
  return 1;
}

int CAsyncSocketObject::Listen(int backlog) {
  if (::listen(socket_, backlog) != 0) return Fail(errno);
  // Set before Rearm, which would otherwise skip a stream socket that has no peer.
  listening_ = true;
  Rearm(FD_ACCEPT);
  return 1;
}

int CAsyncSocketObject::Accept(CAsyncSocketObject* socket, sockaddr* address, socklen_t* length) {
  int fd = ::accept4(socket_, address, length, SOCK_CLOEXEC);
  // Saved before Rearm, whose system calls can change errno. Rearm runs even after a failed
  // accept, so later connections are still reported.
  int error = errno;
  Rearm(FD_ACCEPT);
  if (fd < 0) return Fail(error);
  // The new socket inherits the selected events except FD_ACCEPT, and Attach makes it
  // non-blocking.
  if (!socket || !socket->Attach(fd, events_ & ~FD_ACCEPT)) {
    ::close(fd);
    return Fail(ENOBUFS);
  }
  return 1;
}

int CAsyncSocketObject::ConnectAddress(const sockaddr* address, socklen_t length) {
  if (::connect(socket_, address, length) == 0) {
    connecting_ = true;  // reported through the write readiness all the same
    Rearm(FD_CONNECT | FD_WRITE);
    return 1;
  }
  int error = errno;
  // The normal course for a non-blocking socket. Fail returns 0, so adding 1 reports success while
  // GetLastError says EWOULDBLOCK; the outcome follows as FD_CONNECT.
  if (error == EINPROGRESS) {
    connecting_ = true;
    Rearm(FD_CONNECT | FD_WRITE);
    return Fail(EWOULDBLOCK) + 1;
  }
  return Fail(error);
}

int CAsyncSocketObject::Connect(const char16_t* host, uint16_t port) {
  if (!host) return Fail(EINVAL);
  std::string name = Narrow(host);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  if (ParseDotted(name, &remote.sin_addr)) {
    if (!platform::IsDestinationAddress(ntohl(remote.sin_addr.s_addr))) return Fail(EADDRNOTAVAIL);
    return ConnectAddress(reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
  }
  // A text the system would read as some number is no name to look up.
  if (!platform::IsHostName(name)) return Fail(EINVAL);
  if (!Helper() || socket_ < 0) return Fail(ENOTSOCK);
  // One lookup at a time: a new Connect first cancels the earlier one and waits for it.
  EndLookup();
  lookup_ = std::make_unique<Lookup>();
  lookup_->id = g_nextLookup.fetch_add(1);
  {
    platform::MutexLock hold(lookup_->mutex);
    lookup_->buffer.assign(kLookupBufferSize, 0);
  }
  connectPort_ = port;
  Lookup* lookup = lookup_.get();
  platform::WindowHandle window = Helper()->Window().Handle();
  // The thread gets the lookup, a copy of the name and the window handle, but not the object,
  // whose state stays with its own thread.
  lookup->thread = std::thread([lookup, name, window] {
    uint32_t address = 0;
    int error = 0;
    if (!platform::LookUpHostName(name, &address))
      error = EHOSTUNREACH;
    else if (!platform::IsDestinationAddress(address))
      error = EADDRNOTAVAIL;
    {
      platform::MutexLock hold(lookup->mutex);
      if (error == 0) {
        sockaddr_in found{};
        found.sin_family = AF_INET;
        found.sin_addr.s_addr = htonl(address);
        std::memcpy(lookup->buffer.data(), &found, sizeof found);
      }
      lookup->error = error;
      if (lookup->cancelled) return;
    }
    platform::PostMessage(window, kAsyncLookupMessage, lookup->id, static_cast<int64_t>(uint32_t(error) << 16));
  });
  return Fail(EWOULDBLOCK) + 1;
}

// Runs on the object's thread. The lookup is released before OnConnect is called, so the handler
// may start another Connect.
void CAsyncSocketObject::LookupDone(uint32_t error) {
  if (!lookup_) return;
  if (lookup_->thread.joinable()) lookup_->thread.join();
  if (error) {
    lookup_.reset();
    OnConnect(static_cast<int>(error));
    return;
  }
  sockaddr_in remote;
  {
    platform::MutexLock hold(lookup_->mutex);
    std::memcpy(&remote, lookup_->buffer.data(), sizeof(remote));
  }
  // The lookup stores only the address; the port was kept in connectPort_ when Connect was called.
  remote.sin_port = htons(connectPort_);
  lookup_.reset();
  if (!ConnectAddress(reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) && t_socketError != EWOULDBLOCK)
    OnConnect(t_socketError);
}

// Rearms whatever the result, so bytes left over raise another read event, and the end of the
// stream shows up as FD_CLOSE once the data is used up. A negative size counts as 0.
int CAsyncSocketObject::Receive(void* buffer, int size, int flags) {
  ssize_t n = ::recv(socket_, buffer, static_cast<size_t>(size < 0 ? 0 : size), flags | MSG_DONTWAIT);
  if (n < 0) t_socketError = errno;
  Rearm(FD_READ | FD_CLOSE);
  return static_cast<int>(n);
}

int CAsyncSocketObject::Send(const void* data, int length, int flags) {
  ssize_t n = ::send(socket_, data, static_cast<size_t>(length < 0 ? 0 : length), flags | MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) {
    t_socketError = errno;
    // Write readiness is requested only when the send buffer is full, since a socket with room
    // would report it at once. MSG_NOSIGNAL turns a broken connection into an error instead of
    // SIGPIPE.
    if (errno == EAGAIN || errno == EWOULDBLOCK) Rearm(FD_WRITE);
  }
  return static_cast<int>(n);
}

void CAsyncSocketObject::OnAccept(int) {}
void CAsyncSocketObject::OnClose(int) {}
void CAsyncSocketObject::OnConnect(int) {}
void CAsyncSocketObject::OnReceive(int) {}
void CAsyncSocketObject::OnSend(int) {}

void CAsyncSocketObject::OnMessage(int socket, uint32_t eventWord) {
  // The slot may have passed to another socket since the message was posted, so the descriptor has
  // to match too.
  if (socket != socket_ || socket_ < 0) return;
  int error = static_cast<int>(eventWord >> 16);
  switch (eventWord & 0xFFFF) {
    case FD_READ: {
      // An earlier handler may already have read the bytes this message announced. OnReceive is
      // then skipped, and since no Receive follows to rearm the watch, it is done here.
      int waiting = 0;
      if (::ioctl(socket_, FIONREAD, &waiting) != 0) {
        OnReceive(errno);
      } else if (waiting > 0) {
        OnReceive(error);
      } else {
        Rearm(FD_READ | FD_CLOSE);
      }
      break;
    }
    case FD_WRITE:
      OnSend(error);
      break;
    case FD_ACCEPT:
      OnAccept(error);
      break;
    case FD_CONNECT:
      OnConnect(error);
      break;
    case FD_CLOSE:
      OnClose(error);
      break;
    case kAsyncEventForcedRead:
      OnReceive(error);
      break;
    default:
      break;
  }
}

// Posts rather than calls, so the handler runs from the message loop, and does not consult
// events_. The remainder keeps the event within the low 16 bits, leaving the error half 0;
// kAsyncEventForcedRead passes unchanged.
int CAsyncSocketObject::TriggerEvent(uint32_t event) {
  if (socket_ < 0 || slot_ < 0 || !Helper()) return 0;
  return platform::PostMessage(Helper()->Window().Handle(), kAsyncSocketMessageBase + static_cast<uint32_t>(slot_),
                               static_cast<uint64_t>(socket_), static_cast<int64_t>(event % 65535))
             ? 1
             : 0;
}

int CAsyncSocketObject::Shutdown(int how) { return ::shutdown(socket_, how) == 0 ? 1 : Fail(errno); }

int CAsyncSocketObject::IOCtl(unsigned long command, int* argument) {
  // Done through the descriptor's flags, where a null argument counts as 0 and clears O_NONBLOCK.
  // Receive and Send pass MSG_DONTWAIT, so they do not wait even then.
  if (command == static_cast<unsigned long>(FIONBIO)) {
    int flags = ::fcntl(socket_, F_GETFL);
    if (flags < 0) return Fail(errno);
    flags = (argument && *argument) ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket_, F_SETFL, flags) == 0 ? 1 : Fail(errno);
  }
  return ::ioctl(socket_, command, argument) == 0 ? 1 : Fail(errno);
}

int CAsyncSocketObject::GetPeerName(char* text, size_t capacity, uint16_t* port) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return Fail(errno);
  return AddressText(address, text, capacity, port);
}

int CAsyncSocketObject::GetSockName(char* text, size_t capacity, uint16_t* port) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return Fail(errno);
  return AddressText(address, text, capacity, port);
}

int CAsyncSocketObject::GetSockOpt(int level, int name, void* value, socklen_t* length) {
  return ::getsockopt(socket_, level, name, value, length) == 0 ? 1 : Fail(errno);
}

int CAsyncSocketObject::SetSockOpt(int level, int name, const void* value, socklen_t length) {
  return ::setsockopt(socket_, level, name, value, length) == 0 ? 1 : Fail(errno);
}

int CAsyncSocketObject::GetLastError() { return t_socketError; }

/*
 * Carries messages between threads and processes over Unix datagram sockets and runs their
 * handlers on the thread that pumps. PostMessage derives the socket name from the handle, as the
 * constructor did, and queues one fixed-size datagram there. PumpMessages polls the queues and
 * watched descriptors of the calling thread's windows, then calls procedures and handlers. These
 * may destroy windows or change watches during a pass, so the window list and the watch map are
 * looked up again as the pass goes on.
 */
#include "platform/message_window.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/byte_io.h"

namespace platform {

namespace {

// Little-endian layout: message at 0 (4 bytes), wParam at 4 (8), lParam at 12 (8).
constexpr size_t kMessageBytes = 20;

// The windows of this thread, in creation order.
thread_local std::vector<MessageWindow*> t_windows;

std::atomic<uint32_t> g_nextWindow{1};

uint64_t Load64(const uint8_t* p) { return LoadU32LE(p) | static_cast<uint64_t>(LoadU32LE(p + 4)) << 32; }
void Store64(uint8_t* p, uint64_t v) {
  StoreU32LE(p, static_cast<uint32_t>(v));
  StoreU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

// Abstract socket names: nothing on disk, gone with the socket.
socklen_t AddressOf(WindowHandle handle, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // The name follows a zero first byte, which marks it as abstract. Sixteen hex digits give every
  // handle a name of 31 characters.
  int n = std::snprintf(address.sun_path + 1, sizeof(address.sun_path) - 1, "vistell-window-%016llx",
                        static_cast<unsigned long long>(handle));
  // An abstract name is as long as the address length says, so the leading zero counts and the
  // terminator does not: 1 + 31 bytes of sun_path.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// One queued message, or false when none is waiting or it is not one of ours.
bool ReceiveMessage(int fd, uint32_t& message, uint64_t& wParam, int64_t& lParam, bool& more) {
  // The spare byte makes a longer datagram show up as a wrong size instead of being cut to a valid
  // one.
  uint8_t bytes[kMessageBytes + 1];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  iovec io{bytes, sizeof(bytes)};
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof(control);
  ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT);
  // A refused datagram still leaves more true, so the caller goes on to those queued behind it.
  more = n >= 0;
  if (n != static_cast<ssize_t>(kMessageBytes) || (header.msg_flags & MSG_TRUNC)) return false;
  // Only the same user may post to our windows.
  bool trusted = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred;
      std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
      trusted = cred.uid == ::getuid();
    }
  }
  if (!trusted) return false;
  message = LoadU32LE(bytes);
  wParam = Load64(bytes + 4);
  lParam = static_cast<int64_t>(Load64(bytes + 12));
  return true;
}

}  // namespace

MessageWindow::MessageWindow(std::string className, Procedure procedure)
    : className_(std::move(className)), procedure_(std::move(procedure)), thread_(std::this_thread::get_id()) {
  // Process id above, counter below: process 5 with counter 1 gives 0x0000000500000001.
  handle_ = (static_cast<uint64_t>(::getpid()) << 32) | g_nextWindow.fetch_add(1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    int on = 1;
    sockaddr_un address;
    socklen_t length = AddressOf(handle_, address);
    // Credentials are switched on before the name exists, as ReceiveMessage refuses datagrams that
    // carry none.
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  fd_ = fd;
  t_windows.push_back(this);
}

MessageWindow::~MessageWindow() {
  // Windows belong to their thread; one that is destroyed elsewhere is
  // simply not in this thread's list.
  t_windows.erase(std::remove(t_windows.begin(), t_windows.end(), this), t_windows.end());
  if (fd_ >= 0) ::close(fd_);
}

int64_t MessageWindow::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  return procedure_ ? procedure_(*this, message, wParam, lParam) : 0;
}

void MessageWindow::Watch(int fd, short events, ReadyHandler handler) {
  // Bits add up, and an empty handler keeps the one already set, so a spent watch can be renewed
  // without passing it again.
  WatchEntry& entry = watches_[fd];
  entry.events |= events;
  if (handler) entry.handler = std::move(handler);
}

void MessageWindow::Unwatch(int fd) { watches_.erase(fd); }

bool PostMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  uint8_t bytes[kMessageBytes];
  StoreU32LE(bytes, message);
  Store64(bytes + 4, wParam);
  Store64(bytes + 12, static_cast<uint64_t>(lParam));
  sockaddr_un address;
  socklen_t length = AddressOf(window, address);
  // MSG_DONTWAIT keeps a full queue from blocking the poster; success means queued, not yet
  // handled.
  ssize_t sent = ::sendto(fd, bytes, sizeof(bytes), MSG_DONTWAIT | MSG_NOSIGNAL,
                          reinterpret_cast<sockaddr*>(&address), length);
  ::close(fd);
  return sent == static_cast<ssize_t>(sizeof(bytes));
}

int PumpMessages(int timeoutMs) {
  struct Source {
    MessageWindow* window;
    int fd;
    bool queue;
  };
  std::vector<pollfd> fds;
  std::vector<Source> sources;
  for (MessageWindow* w : t_windows) {
    if (w->fd_ >= 0) {
      fds.push_back({w->fd_, POLLIN, 0});
      sources.push_back({w, w->fd_, true});
    }
    for (const auto& [fd, entry] : w->watches_) {
      // poll() reports errors and hang-ups even for an empty mask, so a spent watch is left out or
      // it could wake every wait.
      if (!entry.events) continue;
      fds.push_back({fd, entry.events, 0});
      sources.push_back({w, fd, false});
    }
  }
  int ready;
  do {
    ready = ::poll(fds.data(), fds.size(), timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;

  int handled = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    // A handler may have destroyed a window of this thread meanwhile.
    MessageWindow* w = sources[i].window;
    if (std::find(t_windows.begin(), t_windows.end(), w) == t_windows.end()) continue;
    if (sources[i].queue) {
      uint32_t message;
      uint64_t wParam;
      int64_t lParam;
      bool more = true;
      while (more) {
        if (ReceiveMessage(sources[i].fd, message, wParam, lParam, more)) {
          w->SendMessage(message, wParam, lParam);
          ++handled;
          // The procedure may have destroyed w, which closes the descriptor being read.
          if (std::find(t_windows.begin(), t_windows.end(), w) == t_windows.end()) break;
        }
      }
      continue;
    }
    auto it = w->watches_.find(sources[i].fd);
    if (it == w->watches_.end()) continue;
    // A descriptor closed behind the window's back would wake every poll.
    if (fds[i].revents & POLLNVAL) {
      w->watches_.erase(it);
      continue;
    }
    short fired = static_cast<short>(fds[i].revents & (it->second.events | POLLERR | POLLHUP));
    if (!fired) continue;
    // Cleared before the call, so that a Watch made inside the handler is kept.
    it->second.events = static_cast<short>(it->second.events & ~fired);
    // Copied, since the handler may erase its own entry through Unwatch.
    MessageWindow::ReadyHandler handler = it->second.handler;
    if (handler) handler(sources[i].fd, fired);
    ++handled;
  }
  return handled;
}

}  // namespace platform

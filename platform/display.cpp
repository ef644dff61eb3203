#include "platform/display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sync.h"

namespace platform {
namespace {

// Each step of the later question whether the server is still there: a
// remote one that no longer answers must not hold an ending long.
constexpr int kConnectTimeoutMs = 3000;

// The X server's address that answered UnreachableDisplay, for the later
// question whether it is still there: kept whole here, since that question
// is also asked from a fault handler, which may not allocate.
struct Answered {
  sockaddr_storage address;
  socklen_t size = 0;
};
Answered g_xServer;

// Set by the first of the threads that end the program after a display loss.
std::atomic<bool> g_ending{false};

// Another thread is ending the program; this one only must not go on (into
// the library's exit, or back into a fault).
[[noreturn]] void WaitForTheEnd() {
  for (;;) pause();
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// poll() of one descriptor for `events` until the monotonic time `until`
// (ms): a signal that interrupts it does not begin the time again. Safe in
// a signal handler.
int PollUntil(int fd, short events, long long until) {
  pollfd one{fd, events, 0};
  for (;;) {
    const int ready = poll(&one, 1, static_cast<int>(std::max(0LL, until - MonotonicMs())));
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

// Waits until `until` at most for a non-blocking connect to end; true when
// it was accepted.
bool ConnectUntil(int fd, const sockaddr* address, socklen_t size, long long until) {
  if (connect(fd, address, size) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (PollUntil(fd, POLLOUT, until) <= 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Whether the server behind a connected socket answers the opening of a
// connection. The opening asks for protocol 0.0, which a server refuses at
// once with a reply: this process never becomes its client, whose leaving
// would reset a server that had no other. A connection closed on it counts
// as an answer too: ssh's X11 forwarding closes one whose opening carries
// no cookie, and its display still takes the toolkit's. Only silence
// tells a server that runs no more.
bool AnswersOpening(int fd, long long until) {
  static constexpr char kOpening[12] = {'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (send(fd, kOpening, sizeof kOpening, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kOpening)) return false;
  return PollUntil(fd, POLLIN, until) == 1;
}

// A local socket by its path; with abstractToo, first the same name in the
// abstract namespace (Linux), where the X server also listens. An X server
// (x) must answer the opening of a connection too, before `until`.
bool LocalSocketAnswers(const std::string& path, bool abstractToo, bool x, long long until) {
  for (int abstract = abstractToo ? 1 : 0; abstract >= 0; --abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name is counted exactly; a file's path with its ending zero.
    const size_t used = offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1);
    const socklen_t size = static_cast<socklen_t>(used);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool accepted = ConnectUntil(fd, reinterpret_cast<const sockaddr*>(&address), size, until);
    // The same server listens on both names: one that took the connection
    // and never answered is not asked twice.
    const bool answered = accepted && (!x || AnswersOpening(fd, until));
    close(fd);
    if (answered) {
      std::memcpy(&g_xServer.address, &address, size);
      g_xServer.size = size;
      return true;
    }
    if (accepted) return false;
  }
  return false;
}

// A host's addresses in turn, all within the one time a server has: a
// name with several (localhost's two, say) does not multiply it.
bool TcpAnswers(const std::string& host, int port, long long until) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool accepted = false;
  for (addrinfo* a = found; a != nullptr && !accepted && MonotonicMs() < until; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    accepted = ConnectUntil(fd, a->ai_addr, a->ai_addrlen, until) && AnswersOpening(fd, until);
    close(fd);
    if (accepted && a->ai_addrlen <= sizeof g_xServer.address) {
      std::memcpy(&g_xServer.address, a->ai_addr, a->ai_addrlen);
      g_xServer.size = a->ai_addrlen;
    }
  }
  freeaddrinfo(found);
  return accepted;
}

// DISPLAY is [HOST]:N[.SCREEN]; an empty HOST or "unix" means this machine's
// socket of display N, a HOST that is a path the socket itself.
std::string XServerProblem(long long until) {
  const std::string display = Environment("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  const size_t colon = display.rfind(':');
  const std::string host = colon == std::string::npos ? "" : display.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : display.substr(colon + 1);
  const size_t digits = rest.find_first_not_of("0123456789");
  const std::string number = rest.substr(0, digits);
  if (colon == std::string::npos || number.empty() || number.size() > 5 ||
      (digits != std::string::npos && rest[digits] != '.'))
    return "DISPLAY=" + display + " is not a display name";
  const int n = std::atoi(number.c_str());
  bool answers = false;
  if (host.empty() || host == "unix")
    answers = LocalSocketAnswers("/tmp/.X11-unix/X" + number, true, true, until);
  else if (host[0] == '/')
    answers = LocalSocketAnswers(display, false, true, until);
  else if (n <= 65535 - 6000) {
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    answers = TcpAnswers(bracketed ? host.substr(1, host.size() - 2) : host, 6000 + n, until);
  }
  return answers ? "" : "no X server answers at " + display;
}

// WAYLAND_DISPLAY: a path, or a name in $XDG_RUNTIME_DIR; unset, "wayland-0".
std::string WaylandProblem(long long until) {
  std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  std::string path = name;
  if (name[0] != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "XDG_RUNTIME_DIR is not set for WAYLAND_DISPLAY=" + name;
    path = runtime + "/" + name;
  }
  return LocalSocketAnswers(path, false, false, until) ? "" : "no Wayland compositor answers at " + path;
}

}  // namespace

std::string UnreachableDisplay() {
  g_xServer.size = 0;
  const long long until = MonotonicMs() + kDisplayAnswerMs;
  // QT_QPA_PLATFORM lists platforms to try in turn ("wayland;xcb"), each
  // with its options after a colon.
  std::vector<std::string> names;
  const std::string list = Environment("QT_QPA_PLATFORM");
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    const std::string name = item.substr(0, item.find(':'));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  if (names.empty()) {
    // The library's own choice: Wayland in a Wayland session, else X.
    if (!Environment("WAYLAND_DISPLAY").empty()) names.push_back("wayland");
    names.push_back("xcb");
  }
  std::string first;
  for (const std::string& name : names) {
    std::string problem;
    if (name == "xcb")
      problem = XServerProblem(until);
    else if (name.rfind("wayland", 0) == 0)
      problem = WaylandProblem(until);
    if (problem.empty()) return "";
    if (first.empty()) first = problem;
  }
  return first;
}

bool XServerFound() { return g_xServer.size != 0; }

bool XServerGone() {
  if (g_xServer.size == 0) return false;
  const int savedErrno = errno;
  const auto* address = reinterpret_cast<const sockaddr*>(&g_xServer.address);
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool answers = false;
  if (ConnectUntil(fd, address, g_xServer.size, MonotonicMs() + kConnectTimeoutMs)) {
    // Without authorisation. Any reply, a refusal included, comes from a
    // server that runs; a dying one closes what it holds in its queue.
    static constexpr char kOpening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (send(fd, kOpening, sizeof kOpening, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kOpening)) {
      char reply = 0;
      answers = PollUntil(fd, POLLIN, MonotonicMs() + kConnectTimeoutMs) == 1 && recv(fd, &reply, 1, 0) == 1;
    }
  }
  close(fd);
  errno = savedErrno;
  return !answers;
}

namespace {

void (*g_xlibLoss)() = nullptr;

int OnXlibConnectionLoss(void* /*display*/) {
  if (g_xlibLoss != nullptr) g_xlibLoss();
  // Not reached when the callback ends the program, as it must; else the
  // X library's own exit follows.
  return 0;
}

}  // namespace

void CatchXlibConnectionLoss(void (*lost)()) {
  if (g_xServer.size == 0) return;
  // The X library the GUI library's X platform loads; this program does not
  // use it otherwise, so it is looked up rather than linked.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return;
  using Handler = int (*)(void*);
  auto* set = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set == nullptr) return;
  g_xlibLoss = lost;
  set(OnXlibConnectionLoss);
}

bool XConnectionBroken() {
  if (g_xServer.size == 0) return false;
  const int savedErrno = errno;
  const auto* server = reinterpret_cast<const sockaddr*>(&g_xServer.address);
  // The name a connection's peer has is the one the server listens on; a
  // local socket's may be the same path in the abstract namespace or the
  // file system, both of which the server listens on.
  const auto samePeer = [server](const sockaddr_storage& peer, socklen_t size) {
    if (peer.ss_family != server->sa_family) return false;
    if (peer.ss_family == AF_UNIX) {
      const auto path = [](const void* address, socklen_t length) {
        const auto* local = static_cast<const sockaddr_un*>(address);
        const char* start = local->sun_path;
        size_t bytes = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
        if (bytes > 0 && start[0] == '\0') ++start, --bytes;
        return std::pair<const char*, size_t>(start, strnlen(start, bytes));
      };
      const auto mine = path(&peer, size);
      const auto its = path(&g_xServer.address, g_xServer.size);
      return mine.second == its.second && mine.second > 0 && std::memcmp(mine.first, its.first, mine.second) == 0;
    }
    return size == g_xServer.size && std::memcmp(&peer, &g_xServer.address, size) == 0;
  };
  rlimit files {};
  const rlim_t last = getrlimit(RLIMIT_NOFILE, &files) == 0 ? std::min<rlim_t>(files.rlim_cur, 65536) : 1024;
  bool broken = false;
  for (int fd = 0; fd < static_cast<int>(last) && !broken; ++fd) {
    sockaddr_storage peer {};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || !samePeer(peer, size)) continue;
    pollfd one{fd, POLLRDHUP, 0};
    broken = poll(&one, 1, 0) == 1 && (one.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  errno = savedErrno;
  return broken;
}

void EndAtOnce(const char* line, int status) {
  if (g_ending.exchange(true)) WaitForTheEnd();
  for (size_t left = std::strlen(line); left > 0;) {
    const ssize_t n = write(STDERR_FILENO, line, left);
    if (n <= 0) break;
    line += n;
    left -= static_cast<size_t>(n);
  }
  _exit(status);
}

bool IsConnectFailureNote(const std::string& note) {
  // Qt's xcb platform, when xcb_connect gave it a connection in error.
  return note.rfind("could not connect to display", 0) == 0;
}

bool IsDisplayLossNote(const std::string& note) {
  // Qt's xcb platform, from its event dispatcher and its Xlib I/O handler.
  return note.rfind("The X11 connection broke", 0) == 0;
}

void EndAfterDisplayLoss(const std::function<void()>& orderly, uint32_t boundMs, const std::function<void()>& last,
                         int status) {
  if (g_ending.exchange(true)) WaitForTheEnd();
  // Shared with the thread, which may outlive the bound (it is never joined:
  // the process ends under it).
  auto done = std::make_shared<Event>();
  auto work = std::make_shared<std::function<void()>>(orderly);
  try {
    std::thread([work, done] {
      (*work)();
      done->Set();
    }).detach();
    done->WaitFor(boundMs);
  } catch (const std::system_error&) {
    // No thread to be had: the orderly part runs here, unbounded.
    orderly();
  }
  last();
  _exit(status);
}

}  // namespace platform

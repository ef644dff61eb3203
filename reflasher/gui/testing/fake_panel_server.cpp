/*
 * Accepts connections on a local socket in a thread of its own and gives each one to a FakePanel,
 * through a carrier that can play one link fault. Start or StartUsb opens the listener and begins
 * the thread; Stop ends the thread, then the panels, then the listener. Panels stay in the list
 * after their connection ended, so logs and counts can still be read after Stop. The accepting
 * thread and the callers share that list under lock_.
 */
#include "reflasher/gui/testing/fake_panel_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/panelsim/search_responder.h"

namespace {

// One connection the server accepted, with the link fault when it is the
// connection the fault is for.
class AcceptedCarrier : public PanelCarrier {
 public:
  AcceptedCarrier(int fd, LinkFault fault) : fd_(fd), fault_(fault) {}
  ~AcceptedCarrier() override {
    if (fd_ >= 0) close(fd_);
  }
  int Read(uint8_t* buffer, size_t capacity, int timeoutMs) override {
    // The panel reads on after the updater went: wait as a read would.
    if (gone_) {
      usleep(static_cast<useconds_t>(timeoutMs) * 1000);
      return -1;
    }
    pollfd in{fd_, POLLIN, 0};
    // Zero means nothing came yet, after a timeout or a failed poll alike; -1 is kept for a
    // connection that is gone.
    if (poll(&in, 1, timeoutMs) <= 0) return 0;
    const ssize_t n = recv(fd_, buffer, capacity, 0);
    if (n > 0) {
      // One byte of each piece read is changed, which no CRC-32 misses.
      if (fault_.kind == LinkFault::kDamage && received_ >= fault_.afterBytes) buffer[0] ^= 0xFF;
      // Damage is judged by the count before this piece, drop and stall by the count with it. With
      // afterBytes 100 and pieces of 60 bytes, a drop strikes at the second piece (120), damage
      // first at the third.
      received_ += static_cast<size_t>(n);
      if (fault_.kind == LinkFault::kDrop && received_ >= fault_.afterBytes) {
        close(fd_);
        // The -1 keeps the destructor from closing a descriptor number that may belong to another
        // file by then.
        fd_ = -1;
        gone_ = true;
        return -1;
      }
      if (fault_.kind == LinkFault::kStall && received_ >= fault_.afterBytes) silent_ = true;
      return static_cast<int>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    gone_ = true;
    return -1;
  }
  bool Write(const void* data, size_t length) override {
    if (gone_) return false;
    // Reports success, so that the panel carries on as if its answer had gone out.
    if (silent_) return true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool handshake = length == 4 && memcmp(bytes, "ACK$", 4) == 0;
    if (fault_.kind == LinkFault::kSlow && !handshake) usleep(static_cast<useconds_t>(fault_.delayMs) * 1000);
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that ends the
    // process. A text stall begins only after this send, so the announcement itself still goes
    // out.
    const bool sent = send(fd_, data, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    // The text's announcement is "ACK" and its length in 4 bytes.
    if (fault_.kind == LinkFault::kTextStall && length == 7 && memcmp(bytes, "ACK", 3) == 0) silent_ = true;
    return sent;
  }

 private:
  int fd_;
  LinkFault fault_;
  size_t received_ = 0;
  bool gone_ = false;
  bool silent_ = false;
};

}  // namespace

FakePanelServer::FakePanelServer(FakePanelConfig config, LinkFault fault)
    : config_(std::move(config)), fault_(fault) {}

FakePanelServer::~FakePanelServer() { Stop(); }

bool FakePanelServer::Start(uint16_t port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t size = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool FakePanelServer::StartUsb(const std::string& socketPath) {
  sockaddr_un address{};
  // The path needs room for its closing zero: of Linux's 108 bytes, 107 can be used.
  if (socketPath.size() >= sizeof address.sun_path) return false;
  listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // A socket file left at this path would make bind fail.
  unlink(socketPath.c_str());
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  socketPath_ = socketPath;
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool FakePanelServer::AnswerSearch(uint16_t searchPort, const char* name, const char* model) {
  panelsim::SearchIdentity identity;
  identity.name = name;
  identity.model = model;
  // The port is copied here, so Start has to come first; until then port_ is 0.
  identity.servicePortA = port_;
  responder_ = std::make_unique<panelsim::SearchResponder>();
  return responder_->Start("0.0.0.0", searchPort, identity);
}

void FakePanelServer::Run() {
  while (!stop_.load()) {
    pollfd in{listener_, POLLIN, 0};
    if (poll(&in, 1, 50) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    platform::MutexLock hold(lock_);
    // The list's size before the push is the new connection's index: with connection 1, the second
    // one accepted gets the fault.
    const LinkFault fault = static_cast<int>(panels_.size()) == fault_.connection ? fault_ : LinkFault{};
    auto panel = std::make_unique<FakePanel>(std::make_unique<AcceptedCarrier>(fd, fault), config_);
    panel->Start();
    panels_.push_back(std::move(panel));
  }
}

void FakePanelServer::Stop() {
  if (responder_) responder_->Stop();
  stop_.store(true);
  // Joined before lock_ is taken, because Run takes the same lock to add a panel and the join
  // could otherwise wait for ever. Afterwards the list can grow no more.
  if (thread_.joinable()) thread_.join();
  platform::MutexLock hold(lock_);
  for (auto& panel : panels_) panel->Stop();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
  socketPath_.clear();
}

int FakePanelServer::Connections() const {
  platform::MutexLock hold(lock_);
  return static_cast<int>(panels_.size());
}

std::vector<FakePanelLog> FakePanelServer::Logs() const {
  platform::MutexLock hold(lock_);
  std::vector<FakePanelLog> logs;
  for (const auto& panel : panels_) logs.push_back(panel->Log());
  return logs;
}

int FakePanelServer::Refusals() const {
  platform::MutexLock hold(lock_);
  int refusals = 0;
  for (const auto& panel : panels_) refusals += panel->Refusals();
  return refusals;
}

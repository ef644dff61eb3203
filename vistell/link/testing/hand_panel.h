// A small panel on a loopback port for the link's own tests, whose replies
// are written by hand from the packet layout and not with the link's codec:
// a 32-byte header of eight little-endian words (magic "QMXN", sequence,
// reserved, command, three arguments, payload length), the reply echoing the
// request's sequence and command, then the payload.
//
// A plan says how each request is answered, by its command and by how many
// of that command came before it (on every connection), or by a script that
// writes bytes of its own at moments of its choosing. Connections are served
// one after the other, so a client may connect again; every wait is bounded,
// and the destructor ends the panel at once.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"

namespace handpanel {

constexpr uint32_t kAnswered = 0x1234;  // the second argument of every answer

inline uint32_t Word(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

enum class How {
  kInTime,               // the answer at once
  kNever,                // no answer; the connection stays open
  kAfterTheNextRequest,  // the answer, but only once the next request came
  kDrop,                 // the connection is closed instead
  kBadMagic,             // a whole answer whose header lacks "QMXN"
  kStaleFlood,           // answers to the request before, one every 50 ms, never its own
  kForeignThenSilence,   // one answer to another command, then nothing
  kCutHeader,            // the first ten bytes of its answer, then nothing
  kScripted,             // the step's script writes what it likes, when it likes
};

// Writes to the client on connection fd; request is the 32-byte header of
// the request it answers. The next request is read once it returns.
using Script = std::function<void(int fd, const uint8_t* request)>;

struct Step {
  Step(How way = How::kInTime, std::vector<uint8_t> bytes = {}) : how(way), payload(std::move(bytes)) {}
  explicit Step(Script write) : how(How::kScripted), script(std::move(write)) {}
  How how;
  std::vector<uint8_t> payload;
  uint32_t status = 0;       // argument 0 of the answer
  uint32_t arg1 = kAnswered;  // argument 1
  Script script;
};

// The answer to request as step has it: header, then payload. sequenceMinus
// makes it the answer to an earlier request, otherCommand one to another
// command, magic one with other magic.
inline std::vector<uint8_t> Answer(const uint8_t* request, const Step& step, uint32_t sequenceMinus = 0,
                                   uint32_t otherCommand = 0, uint32_t magic = 0) {
  const std::vector<uint8_t>& payload = step.payload;
  std::vector<uint8_t> out(32 + payload.size(), 0);
  for (int i = 0; i < 16; ++i) out[i] = request[i];  // magic, sequence, reserved, command
  if (magic != 0) PutWord(&out[0], magic);
  PutWord(&out[4], Word(request + 4) - sequenceMinus);
  if (otherCommand != 0) PutWord(&out[12], otherCommand);
  PutWord(&out[16], step.status);
  PutWord(&out[20], step.arg1);
  PutWord(&out[28], static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), out.begin() + 32);
  return out;
}

// command, and how many of that command came before this one.
using Plan = std::function<Step(uint32_t command, int nth)>;

class HandPanel {
 public:
  explicit HandPanel(Plan plan) : plan_(std::move(plan)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
      port_ = ntohs(at.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~HandPanel() {
    stop_.store(true);
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
  }
  HandPanel(const HandPanel&) = delete;
  HandPanel& operator=(const HandPanel&) = delete;

  uint16_t Port() const { return port_; }
  // The connections accepted so far, and whether the client closed the last.
  int Connections() const { return connections_.load(); }
  bool SawClose() const { return sawClose_.load(); }
  // Every request's command, in the order they came.
  std::vector<uint32_t> Commands() const {
    platform::MutexLock hold(mutex_);
    return commands_;
  }

 private:
  // Waits until fd is readable, or false when the panel ends or 30 s passed.
  bool Readable(int fd) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, 30000) <= 0 || stop_.load()) return false;
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  bool ReadAll(int fd, uint8_t* out, size_t n) const {
    while (n > 0) {
      if (!Readable(fd)) return false;
      const ssize_t got = ::recv(fd, out, n, 0);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  static void Send(int fd, const uint8_t* request, const Step& step, uint32_t sequenceMinus = 0,
                   uint32_t otherCommand = 0, uint32_t magic = 0, size_t keep = SIZE_MAX) {
    const std::vector<uint8_t> out = Answer(request, step, sequenceMinus, otherCommand, magic);
    ::send(fd, out.data(), std::min(keep, out.size()), MSG_NOSIGNAL);
  }
  // One connection, until the client closes or goes quiet.
  void ServeConnection(int fd) {
    std::vector<uint8_t> held;  // a request whose answer waits for the next
    Step heldStep;
    uint8_t request[32];
    for (;;) {
      if (!ReadAll(fd, request, sizeof request)) break;
      std::vector<uint8_t> body(Word(request + 28) <= (1u << 20) ? Word(request + 28) : 0);
      if (!body.empty() && !ReadAll(fd, body.data(), body.size())) break;
      const uint32_t command = Word(request + 12);
      int nth = 0;
      {
        platform::MutexLock hold(mutex_);
        commands_.push_back(command);
        nth = seen_[command]++;
      }
      if (!held.empty()) {
        Send(fd, held.data(), heldStep);
        held.clear();
      }
      const Step step = plan_ ? plan_(command, nth) : Step{};
      switch (step.how) {
        case How::kInTime:
          Send(fd, request, step);
          break;
        case How::kNever:
          break;
        case How::kAfterTheNextRequest:
          held.assign(request, request + 32);
          heldStep = step;
          break;
        case How::kDrop:
          ::close(fd);
          return;
        case How::kBadMagic:
          Send(fd, request, step, 0, 0, 0x21444142);  // "BAD!"
          break;
        case How::kStaleFlood:
          // Until the client sends again or closes (4 s at most), as a panel
          // far behind would that still works off older questions.
          for (int sent = 0; sent < 80; ++sent) {
            Send(fd, request, Step{How::kInTime, {1, 2, 3, 4}}, 1);
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, 50) != 0 || stop_.load()) break;
          }
          break;
        case How::kForeignThenSilence:
          Send(fd, request, Step{How::kInTime, {1, 2, 3, 4}}, 0, command + 1000);
          break;
        case How::kCutHeader:
          Send(fd, request, step, 0, 0, 0, 10);
          break;
        case How::kScripted:
          if (step.script) step.script(fd, request);
          break;
      }
    }
    sawClose_.store(true);
    ::close(fd);
  }
  void Serve() {
    while (!stop_.load()) {
      if (!Readable(listener_)) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      sawClose_.store(false);
      connections_.fetch_add(1);
      ServeConnection(fd);
    }
  }

  Plan plan_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> sawClose_{false};
  std::atomic<int> connections_{0};
  mutable platform::Mutex mutex_;
  std::vector<uint32_t> commands_ GUARDED_BY(mutex_);
  std::map<uint32_t, int> seen_ GUARDED_BY(mutex_);
  std::thread thread_;
};

}  // namespace handpanel

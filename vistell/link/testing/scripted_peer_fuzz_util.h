// The panel's end of a connection for the fuzz targets of the panel's
// answers: a thread reads each request and answers it with the next reply of
// a script taken from the fuzz input, echoing the request's sequence and
// command (unless the script says otherwise), and closes when the script is
// spent, so a client that waits for more sees the end at once and not after
// its time-out.
//
// One scripted reply in the input: flags (bit 0: another sequence, bit 1:
// another command, bit 2: the header promises 64 bytes more than follow),
// the status byte, arguments 1 and 2 (32-bit little-endian), the payload
// length (16-bit little-endian) and the payload.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/byte_io.h"
#include "platform/mutex.h"
#include "vistell/link/rpc_packet.h"

namespace fuzzpeer {

struct Reply {
  uint8_t flags = 0;
  uint32_t status = 0, arg1 = 0, arg2 = 0;
  std::vector<uint8_t> payload;
};

inline std::vector<Reply> TakeScript(const uint8_t* data, size_t size, size_t most) {
  std::vector<Reply> script;
  while (size >= 12 && script.size() < most) {
    Reply r;
    r.flags = data[0];
    r.status = data[1];
    r.arg1 = platform::LoadU32LE(data + 2);
    r.arg2 = platform::LoadU32LE(data + 6);
    const size_t length = std::min<size_t>(platform::LoadU16LE(data + 10), size - 12);
    r.payload.assign(data + 12, data + 12 + length);
    data += 12 + length;
    size -= 12 + length;
    script.push_back(std::move(r));
  }
  return script;
}

inline bool ReadAll(int fd, uint8_t* out, size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, out, n, 0);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

inline void WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes += sent;
    n -= static_cast<size_t>(sent);
  }
}

// Runs a peer's side of one connection on a thread kept for the whole run
// (a thread per input would cost more than the input). The destructor waits
// until the job has ended, so the client's end must be closed first.
class PeerJob {
 public:
  explicit PeerJob(std::function<void()> job) {
    Worker& w = TheWorker();
    platform::UniqueLock hold(w.mutex);
    w.job = std::move(job);
    w.busy = true;
    w.changed.notify_all();
  }
  ~PeerJob() {
    Worker& w = TheWorker();
    platform::UniqueLock hold(w.mutex);
    w.changed.wait(hold, [&]() REQUIRES(w.mutex) { return !w.busy; });
  }
  PeerJob(const PeerJob&) = delete;
  PeerJob& operator=(const PeerJob&) = delete;

 private:
  struct Worker {
    platform::Mutex mutex;
    platform::CondVar changed;
    bool busy GUARDED_BY(mutex) = false;
    std::function<void()> job GUARDED_BY(mutex);
  };

  static Worker& TheWorker() {
    // Never destroyed: the thread runs until the process ends.
    static Worker* worker = [] {
      auto* w = new Worker;
      std::thread([w] {
        for (;;) {
          platform::UniqueLock hold(w->mutex);
          w->changed.wait(hold, [&]() REQUIRES(w->mutex) { return w->busy; });
          std::function<void()> job = std::move(w->job);
          hold.unlock();
          job();
          hold.lock();
          w->busy = false;
          w->changed.notify_all();
        }
      }).detach();
      return w;
    }();
    return *worker;
  }
};

// Answers requests from the script: the peer for fd (which it closes), or
// with `accept` for the first connection accepted on the listening socket
// fd. The destructor waits until the script is spent or the client has
// closed, so the client's end must be closed first.
class Peer {
 public:
  Peer(int fd, std::vector<Reply> script, bool accept = false)
      : job_([fd, accept, script = std::move(script)] {
          const int peer = accept ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : fd;
          if (peer >= 0) {
            Serve(peer, script);
            ::close(peer);
          }
        }) {}

 private:
  static void Serve(int fd, const std::vector<Reply>& script) {
    std::vector<uint8_t> scratch;
    RpcPacketHeader request{};
    bool answered = true;
    for (const Reply& r : script) {
      // An answer to another request is followed at once by the next one, as
      // a panel that sent a stale answer would: the client reads on for it.
      if (answered) {
        uint8_t wire[kRpcHeaderSize];
        if (!ReadAll(fd, wire, sizeof(wire))) break;
        request = DecodeRpcHeader(wire);
        scratch.resize(std::min<uint32_t>(request.length, 1u << 20));
        if (!ReadAll(fd, scratch.data(), scratch.size())) break;
      }
      RpcPacketHeader reply = request;
      if (r.flags & 1) reply.sequence += 1 + (r.arg2 & 3);
      if (r.flags & 2) reply.command ^= 1 + (r.arg1 & 0x7F);
      answered = (r.flags & 3) == 0;
      reply.arg0 = r.status;
      reply.arg1 = r.arg1;
      reply.arg2 = r.arg2;
      reply.length = static_cast<uint32_t>(r.payload.size()) + ((r.flags & 4) ? 64 : 0);
      // Header and payload in one send: two would meet the client's delayed
      // acknowledgement and wait for it at every reply.
      std::vector<uint8_t> wire(kRpcHeaderSize + r.payload.size());
      EncodeRpcHeader(reply, wire.data());
      std::copy(r.payload.begin(), r.payload.end(), wire.begin() + kRpcHeaderSize);
      WriteAll(fd, wire.data(), wire.size());
      // A payload cut short: the client waits for the rest, so the end comes now.
      if (r.flags & 4) break;
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  PeerJob job_;
};

}  // namespace fuzzpeer

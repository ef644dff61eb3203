#include "vistell/link/queued_connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <list>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "vistell/core/debug.h"

// The state the connection shares with its writer thread, which may outlive
// the connection object (see WriterRetirement).
struct QueuedWriter {
  struct Entry {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
  };

  platform::Mutex mutex;
  platform::CondVar wake;
  // A list rather than a deque: an empty one allocates nothing, and most
  // connections never queue a byte.
  std::list<Entry> queue GUARDED_BY(mutex);
  bool wakeSet GUARDED_BY(mutex) = false;
  bool run GUARDED_BY(mutex) = true;
  bool abort GUARDED_BY(mutex) = false;
  bool closeWhenDone GUARDED_BY(mutex) = false;
  int fd = kNoSocket;
  std::atomic<bool> stopped{false};

  void Signal(bool stop, bool drop) {
    platform::MutexLock hold(mutex);
    if (stop) run = false;
    if (drop) abort = true;
    wakeSet = true;
    wake.notify_one();
  }
  bool Aborted() {
    platform::MutexLock hold(mutex);
    return abort;
  }
};

namespace {

constexpr int kWritableWaitMs = 500;
constexpr int kSliceMs = 100;

int SendNow(int fd, const uint8_t* bytes, size_t count) {
  ssize_t n;
  do {
    n = ::send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<int>(n);
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

// One send of two pieces, as SendNow of them joined would.
int SendNow(int fd, const uint8_t* head, size_t headCount, const uint8_t* body, size_t bodyCount) {
  iovec pieces[2] = {{const_cast<uint8_t*>(head), headCount}, {const_cast<uint8_t*>(body), bodyCount}};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = bodyCount > 0 ? 2 : 1;
  ssize_t n;
  do {
    n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<int>(n);
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

int PendingInput(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

// Waits up to kWritableWaitMs for room to send, in slices so an abort is seen
// soon. 1 writable, 0 not yet, -1 the connection is broken. A peer that only
// shut its own sending side can still take the answer.
int WaitWritable(QueuedWriter& w) {
  for (int waited = 0; waited < kWritableWaitMs; waited += kSliceMs) {
    if (w.Aborted()) return -1;
    pollfd p{w.fd, POLLOUT, 0};
    int n = ::poll(&p, 1, kSliceMs);
    if (n < 0 && errno != EINTR) return -1;
    if (n > 0) {
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
      if (p.revents & POLLOUT) return 1;
    }
  }
  return 0;
}

// Delivers the queue, oldest entry first; drops it when the connection breaks,
// the writer is aborted or the peer takes nothing for kStallLimitMs.
void SendQueue(QueuedWriter& w) {
  uint32_t lastProgress = platform::TickCount();
  for (;;) {
    QueuedWriter::Entry* entry;
    {
      platform::MutexLock hold(w.mutex);
      if (w.queue.empty()) return;
      if (w.abort) {
        w.queue.clear();
        return;
      }
      entry = &w.queue.front();  // stays put: other threads only append
    }
    const int remaining = static_cast<int>(entry->bytes.size() - entry->sent);
    const int ready = WaitWritable(w);
    int sent = ready > 0 ? SendNow(w.fd, entry->bytes.data() + entry->sent, remaining) : 0;
    if (ready < 0 || sent < 0) {
      platform::MutexLock hold(w.mutex);
      w.queue.clear();
      return;
    }
    if (sent == remaining) {
      platform::MutexLock hold(w.mutex);
      w.queue.pop_front();
      lastProgress = platform::TickCount();
      continue;
    }
    DebugPrint("PROCESSING  %d != %d\n", remaining, sent);
    entry->sent += static_cast<size_t>(sent);
    if (sent > 0) lastProgress = platform::TickCount();
    if (platform::TickCount() - lastProgress > CAsyncTcpClientSocket::kStallLimitMs) {
      platform::MutexLock hold(w.mutex);
      w.queue.clear();
      return;
    }
  }
}

// After the answer: shut the sending side, read what the peer still sends
// until it closes (bounded), then close, so no unread byte turns the close
// into a reset that could destroy the answer in flight.
void LingerAndClose(QueuedWriter& w) {
  ::shutdown(w.fd, SHUT_WR);
  char sink[1024];
  const uint32_t start = platform::TickCount();
  while (!w.Aborted() && platform::TickCount() - start < CAsyncTcpClientSocket::kLingerMs) {
    pollfd p{w.fd, POLLIN, 0};
    int n = ::poll(&p, 1, kSliceMs);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    ssize_t got = ::recv(w.fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  ::close(w.fd);
  w.fd = kNoSocket;
}

void WriterLoop(std::shared_ptr<QueuedWriter> w) {
  for (;;) {
    {
      platform::UniqueLock hold(w->mutex);
      w->wake.wait(hold, [&]() REQUIRES(w->mutex) { return w->wakeSet; });
      w->wakeSet = false;
    }
    SendQueue(*w);
    platform::MutexLock hold(w->mutex);
    if (!w->run || (w->closeWhenDone && w->queue.empty())) break;
  }
  bool closeAtEnd = false;
  {
    platform::MutexLock hold(w->mutex);
    closeAtEnd = w->closeWhenDone;
  }
  if (closeAtEnd) LingerAndClose(*w);
  w->stopped.store(true);
}

}  // namespace

CAsyncTcpClientSocket::CAsyncTcpClientSocket(WriterRetirement* retirement, DescriptorCloser* closer)
    : writer_(std::make_shared<QueuedWriter>()), retirement_(retirement), closer_(closer) {}

CAsyncTcpClientSocket::~CAsyncTcpClientSocket() {
  if (thread_.joinable() && retirement_ && WriterOwnsSocket() && !writer_->stopped.load()) {
    // Still delivering an answer on the socket it owns: the server joins it later.
    writer_->Signal(true, false);
    retirement_->Adopt(writer_, std::move(thread_));
    return;
  }
  StopWriter();
}

void CAsyncTcpClientSocket::StartWriter(int fd) {
  writer_->fd = fd;
  try {
    thread_ = std::thread(WriterLoop, writer_);
  } catch (...) {
    // Without a writer nothing queued is sent; stopping returns at once.
    writer_->stopped.store(true);
  }
}

int CAsyncTcpClientSocket::Write(const void* bytes, int count, uint32_t) { return Write(bytes, count, nullptr, 0); }

int CAsyncTcpClientSocket::Write(const void* head, int headCount, const void* body, int bodyCount) {
  const int fd = Handle();
  if (headCount < 0 || bodyCount < 0 || (!head && headCount > 0) || (!body && bodyCount > 0)) return 0;
  const size_t total = static_cast<size_t>(headCount) + static_cast<size_t>(bodyCount);
  if (total == 0 || fd == kNoSocket) return 0;
  const auto* headBytes = static_cast<const uint8_t*>(head);
  const auto* bodyBytes = static_cast<const uint8_t*>(body);
  bool start = false;
  {
    platform::MutexLock hold(writer_->mutex);
    size_t sent = 0;
    // With nothing queued the writer is idle, so sending here keeps the order.
    if (writer_->queue.empty() && !writer_->abort) {
      const int n = SendNow(fd, headBytes, static_cast<size_t>(headCount), bodyBytes, static_cast<size_t>(bodyCount));
      if (n > 0 && static_cast<size_t>(n) == total) return 0;
      if (n > 0) sent = static_cast<size_t>(n);
    }
    // Only the bytes still to go are kept.
    std::vector<uint8_t> rest;
    rest.reserve(total - sent);
    if (sent < static_cast<size_t>(headCount)) rest.insert(rest.end(), headBytes + sent, headBytes + headCount);
    const size_t bodySent = sent > static_cast<size_t>(headCount) ? sent - static_cast<size_t>(headCount) : 0;
    if (bodyCount > 0) rest.insert(rest.end(), bodyBytes + bodySent, bodyBytes + bodyCount);
    writer_->queue.push_back({std::move(rest), 0});
    writer_->wakeSet = true;
    writer_->wake.notify_one();
    start = !thread_.joinable() && !writer_->stopped.load();
  }
  if (start) StartWriter(fd);
  return 0;
}

int CAsyncTcpClientSocket::Receive(void* buffer, int size, uint32_t timeoutMs) {
  const int fd = Handle();
  if (fd == kNoSocket) return -1;
  if (size <= 0) return 0;
  // What is queued is taken at once; only an empty queue waits.
  for (bool waited = false;; waited = true) {
    ssize_t n;
    do {
      n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
      lastReceiveDrained_ = n > 0 && n < size;
      return static_cast<int>(n);
    }
    lastReceiveDrained_ = false;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      NoteError(errno);
      return -1;
    }
    if (waited || timeoutMs == 0) return 0;
    const int ready = WaitReadable(fd, static_cast<int>(timeoutMs));
    if (ready < 0) return -1;
    if (ready == 0) return 0;
  }
}

void CAsyncTcpClientSocket::StopWriter() {
  if (!thread_.joinable()) return;
  writer_->Signal(true, false);
  thread_.join();
}

bool CAsyncTcpClientSocket::WriterOwnsSocket() {
  platform::MutexLock hold(writer_->mutex);
  return writer_->closeWhenDone;
}

void CAsyncTcpClientSocket::Close() {
  // After CloseWhenSent the writer closes the socket itself; waiting for it
  // here would hold up the server's walk behind one slow reader.
  if (WriterOwnsSocket()) return;
  StopWriter();
  CloseDescriptor(TakeHandle(), SHUT_WR);
}

void CAsyncTcpClientSocket::CloseWhenSent() {
  const int fd = TakeHandle();
  if (fd == kNoSocket) return;
  bool start = false;
  {
    platform::MutexLock hold(writer_->mutex);
    if (!thread_.joinable()) {
      // All sent (or no writer could be started) and nothing unread: the
      // close cannot reset the connection, so no writer is needed.
      if ((writer_->queue.empty() && (lastReceiveDrained_ || PendingInput(fd) == 0)) || writer_->stopped.load()) {
        // The descriptor is the socket's only one, so the close alone ends
        // the connection in order (a FIN after the answer).
        if (closer_) closer_->Close(fd);
        else ::close(fd);
        return;
      }
      start = true;
    }
    // A running writer already sends on this descriptor and now closes it.
    writer_->closeWhenDone = true;
    writer_->wakeSet = true;
    writer_->wake.notify_one();
  }
  if (start) {
    StartWriter(fd);
    if (!thread_.joinable()) CloseDescriptor(fd, SHUT_WR);
  }
}

void CAsyncTcpClientSocket::Drop() {
  writer_->Signal(false, true);
  StopWriter();
  CloseDescriptor(TakeHandle(), SHUT_RDWR);
}

void WriterRetirement::Adopt(std::shared_ptr<QueuedWriter> writer, std::thread thread) {
  platform::MutexLock hold(mutex_);
  writers_.emplace_back(std::move(writer), std::move(thread));
}

void WriterRetirement::JoinFinished() {
  platform::MutexLock hold(mutex_);
  for (auto it = writers_.begin(); it != writers_.end();) {
    if (it->first->stopped.load()) {
      it->second.join();
      it = writers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WriterRetirement::AbortAndJoinAll() {
  std::vector<std::pair<std::shared_ptr<QueuedWriter>, std::thread>> all;
  {
    platform::MutexLock hold(mutex_);
    all.swap(writers_);
  }
  for (auto& [writer, thread] : all) writer->Signal(true, true);
  for (auto& [writer, thread] : all) thread.join();
}

size_t WriterRetirement::Count() {
  platform::MutexLock hold(mutex_);
  return writers_.size();
}

void DescriptorCloser::Close(int fd) {
  if (!closedOne_) {
    closedOne_ = true;
    ::close(fd);
    return;
  }
  gathered_.push_back(fd);
  if (gathered_.size() >= kBatch) HandOver();
}

void DescriptorCloser::Flush() {
  if (handedOver_ && !gathered_.empty()) HandOver();
  for (int fd : gathered_) ::close(fd);
  gathered_.clear();
  closedOne_ = false;
  handedOver_ = false;
}

void DescriptorCloser::HandOver() {
  handedOver_ = true;
  {
    platform::MutexLock hold(mutex_);
    if (!stop_ && pending_.size() + gathered_.size() <= kBacklogLimit) {
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread(&DescriptorCloser::Run, this);
        } catch (...) {
        }
      }
      if (thread_.joinable()) {
        pending_.insert(pending_.end(), gathered_.begin(), gathered_.end());
        gathered_.clear();
        // A busy thread finds them without being woken.
        if (waiting_) wake_.notify_one();
        return;
      }
    }
  }
  for (int fd : gathered_) ::close(fd);
  gathered_.clear();
}

void DescriptorCloser::Stop() {
  for (int fd : gathered_) ::close(fd);
  gathered_.clear();
  closedOne_ = false;
  handedOver_ = false;
  {
    platform::MutexLock hold(mutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
    wake_.notify_one();
  }
  thread_.join();
  platform::MutexLock hold(mutex_);
  thread_ = std::thread();
  stop_ = false;
}

void DescriptorCloser::Run() {
  std::vector<int> batch;
  platform::UniqueLock hold(mutex_);
  for (;;) {
    waiting_ = true;
    wake_.wait(hold, [&]() REQUIRES(mutex_) { return stop_ || !pending_.empty(); });
    waiting_ = false;
    batch.swap(pending_);
    const bool stopping = stop_;
    hold.unlock();
    for (int fd : batch) ::close(fd);
    batch.clear();
    hold.lock();
    if (stopping && pending_.empty()) return;
  }
}

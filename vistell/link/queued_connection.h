// One accepted connection of the web server: writes are queued by the caller
// and delivered by a writer of the connection's own, so a slow reader never
// holds up the thread that answers requests.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "vistell/link/tcp_client_socket.h"

struct QueuedWriter;
class WriterRetirement;
class DescriptorCloser;

class CAsyncTcpClientSocket : public CTcpClientSocket {
 public:
  // The writer gives an answer up when the peer takes none of its bytes for
  // this long, so closing or stopping waits a bounded time.
  static constexpr uint32_t kStallLimitMs = 5000;
  // After the answer, unread bytes of the peer are drained this long at most,
  // so the close does not reset a connection whose answer is still in flight.
  static constexpr uint32_t kLingerMs = 2000;

  // `retirement`, when given, adopts the writer of a connection deleted while
  // its answer is still being delivered; without it deletion waits for it.
  // `closer`, when given, closes the socket after an answer that needed no
  // writer; without it CloseWhenSent closes it itself.
  explicit CAsyncTcpClientSocket(WriterRetirement* retirement = nullptr, DescriptorCloser* closer = nullptr);
  ~CAsyncTcpClientSocket() override;

  // Queues a copy of the bytes and returns 0 at once; the time-out is not used.
  // What the socket takes without waiting is sent right away; the writer
  // thread is started only for the rest.
  int Write(const void* bytes, int count, uint32_t timeoutMs);
  // Queues head and body as the one entry they make together, as Write of the
  // two joined would, without joining them first: what the socket takes at
  // once goes out straight from the caller's buffers in one send.
  int Write(const void* head, int headCount, const void* body, int bodyCount);
  // Waits up to timeoutMs for data and receives at most size bytes: the count,
  // 0 on time-out or when the peer closed, -1 on a socket error.
  int Receive(void* buffer, int size, uint32_t timeoutMs);
  // Lets the writer deliver what is queued (bounded by kStallLimitMs), then
  // shuts the sending side and closes. A second call returns at once.
  void Close() override;
  // Ends the writer after it delivered what is queued.
  void StopWriter();
  // The server's close: returns at once; the writer delivers the queue, shuts
  // the sending side and closes the socket itself. The object no longer holds
  // the socket afterwards.
  void CloseWhenSent();
  // Closes at once and drops whatever is still queued.
  void Drop();

 private:
  void StartWriter(int fd);
  bool WriterOwnsSocket();

  std::shared_ptr<QueuedWriter> writer_;
  std::thread thread_;
  // The last receive took fewer bytes than it asked for, so it emptied the
  // socket's queue: the close need not ask the system whether bytes wait.
  bool lastReceiveDrained_ = false;
  WriterRetirement* retirement_;
  DescriptorCloser* closer_;
};

// Closes the sockets of answered connections, on a thread of its own when
// the server is busy, so the worker need not wait for a close. The first
// answer of a worker's wake-up (all a lone client ever gets) is closed by the
// worker at once; further ones are handed over kBatch at a time, and at Flush
// the few gathered go to the thread only when a batch went already, since
// waking it costs more. Close and Flush are called from one thread only.
class DescriptorCloser {
 public:
  static constexpr size_t kBatch = 8;
  // Descriptors that may wait for the thread at once; past them the caller
  // closes, so a thread that falls behind cannot keep many descriptors.
  static constexpr size_t kBacklogLimit = 64;

  ~DescriptorCloser() { Stop(); }
  // Takes fd, the only descriptor of its socket, to be closed: at once when
  // it is the first since the last Flush, else soon. Closed by the caller
  // when the thread cannot be started or holds kBacklogLimit already.
  void Close(int fd);
  // Ends a wake-up of the caller: what was gathered is closed, by the
  // thread when a batch went to it since the last Flush, else here.
  void Flush();
  // Closes what it was given and ends its thread; a later Close restarts it.
  void Stop();

 private:
  // Gives the thread what was gathered (started when it does not run yet);
  // the caller closes it when that cannot be.
  void HandOver();
  void Run();

  platform::Mutex mutex_;
  platform::CondVar wake_;
  std::vector<int> gathered_;  // the caller's, not yet handed over
  // The caller's, since its last Flush: it closed one, it handed a batch over.
  bool closedOne_ = false;
  bool handedOver_ = false;
  std::vector<int> pending_ GUARDED_BY(mutex_);
  bool waiting_ GUARDED_BY(mutex_) = false;
  bool stop_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

// Joins the writers of connections that were deleted while their answer was
// still on its way. Owned by the server; everything is joined by Stop.
class WriterRetirement {
 public:
  ~WriterRetirement() { AbortAndJoinAll(); }
  void Adopt(std::shared_ptr<QueuedWriter> writer, std::thread thread);
  // Joins the writers that have ended.
  void JoinFinished();
  // Makes every writer drop its queue and joins them all.
  void AbortAndJoinAll();
  size_t Count();

 private:
  platform::Mutex mutex_;
  std::vector<std::pair<std::shared_ptr<QueuedWriter>, std::thread>> writers_ GUARDED_BY(mutex_);
};

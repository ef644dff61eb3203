// The panel protocol client: one request and its reply at a time over one TCP
// connection, shared by several threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/mutex.h"
#include "platform/sync.h"
#include "vistell/core/link_state.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/link/tcp_client_socket.h"

class CRpcClient : public CTcpClientSocket {
 public:
  CRpcClient() = default;
  ~CRpcClient() override;

  // Sends the close notice on a live connection, then closes.
  void Close() override;
  // Closes without the notice.
  void CloseSocket();
  // As Close, but the notice's answer is waited for at most noticeWaitMs.
  void CloseWithin(uint32_t noticeWaitMs);
  // Connects as the socket does, unless a stop was asked (then 0 at once).
  int Connect(uint16_t port, const char* host);

  // Any thread: a stop was asked. The wait of the transaction now running
  // ends at once as on a closed link (-1), and every later transaction and
  // Connect fails without waiting, for the rest of the object's life.
  void Stop();
  bool StopAsked() const { return stopAsked_.load(); }

  // A panel sends each reply whole, so a cut reply is given up this long
  // after its bytes stopped, whatever the request's time-out (which is for a
  // panel preparing a big answer).
  static constexpr uint32_t kAnswerGapMs = 5000;
  // One transaction; writes the sequence into header. Returns the reply
  // payload length, 0 when no usable reply came in time (payload then null),
  // -1 when the connection failed or was closed for a stream out of step (a
  // cut header or payload). The answer must begin within timeoutMs of the
  // sending, however many stale replies come meanwhile; a payload is read
  // whole within timeoutMs of its beginning, its pieces each within
  // kAnswerGapMs. Each outcome goes to the link state (late answers to
  // earlier requests prove only that the panel answers too late); when it
  // gives the link up, the connection is closed and the request gives 0.
  int SendCmd(RpcPacketHeader* header, const void* payload, RpcPacketHeader* replyHeader, uint8_t** replyPayload,
              uint32_t timeoutMs);
  // Request without payload; on a result of 0 or more arg1 and arg2 receive
  // the reply's arguments 1 and 2.
  int Request(uint32_t command, uint32_t arg0, uint32_t* arg1, uint32_t* arg2, uint8_t** replyPayload,
              uint32_t timeoutMs);
  int RequestWithHeader(RpcPacketHeader* header, const void* payload, RpcPacketHeader* replyHeader,
                        uint32_t timeoutMs);
  int Transact(RpcPacketHeader* header, const void* payload, RpcPacketHeader* replyHeader, uint8_t** replyPayload,
               uint32_t timeoutMs);
  // packet: the 32-byte wire header followed by its payload.
  int SendPacket(uint8_t* packet, uint8_t** replyPayload, uint32_t timeoutMs);
  // Copies the reply payload into out (at most capacity bytes); its length.
  int RequestToBuffer(RpcPacketHeader* header, const void* payload, uint8_t* out, size_t capacity,
                      uint32_t timeoutMs);
  int RequestCommand43(uint32_t timeoutMs);
  // 0 accepted, 1 refused, -1 the transaction failed or went unanswered.
  int Login(const char* password);
  // The login request itself: the transaction's result, and the reply header
  // in `reply` (magic 0 when no reply came).
  int SendLogin(const char* password, RpcPacketHeader* reply);

  // Server side: one request packet: its payload length (0 for none), or -1
  // when the connection failed or the packet was unusable (no magic, a cut
  // header or payload; a connection whose stream is out of step is closed). A
  // non-empty payload goes to the caller (pass ReplyBuffer::Out()).
  int ReceivePacket(RpcPacketHeader* header, uint8_t** payload, uint32_t timeoutMs);
  // Server side: sends header and payload; renumber gives the header the next
  // sequence. -1, or 32 + length.
  int SendReply(RpcPacketHeader* header, const void* payload, int renumber);

  uint32_t Sequence() const { return sequence_.load(); }
  // Where the outcome of each request is told: the session's link state,
  // or by default one of this client's own (an upload's connection is given
  // up after as many unanswered requests). Set before the first request.
  void SetLinkState(LinkState* state) { linkState_ = state; }
  // A request sent over this object, by its sequence number: 0 for none.
  static uint64_t SentRequest(uint32_t sequence) { return uint64_t{1} << 32 | sequence; }

 private:
  // When a wait must have ended, on SocketClockMs: a request's answer
  // beginning, a payload coming whole.
  class Deadline {
   public:
    Deadline(uint32_t from, uint32_t ms) : end_(from + ms) {}
    // What is left of the wait; 0 once it has passed.
    uint32_t LeftMs() const;
    bool Passed() const;
    // The wait for the next piece of a reply that began: the gap, and no
    // longer than what is left.
    uint32_t PieceMs() const;

   private:
    uint32_t end_;
  };
  // How a request ended, or a step of it (kAnswered: done, go on).
  enum class Outcome : uint8_t {
    kAnswered,    // its own answer, taken whole
    kUnanswered,  // nothing came in time; the stream is still in step
    kLate,        // its own answer came whole, its payload past the time-out
    kGarbled,     // a whole header without the magic: the packet boundaries are lost
    kCut,         // a reply cut short, too slow, or too big to take: the stream is out of step
    kBroken,      // the connection failed or was closed
  };
  // Sends all bytes (Send may stop short); false when the connection failed.
  bool SendAll(const uint8_t* data, size_t length);
  // Receives a payload of the announced length that begins now, whole by
  // until, into a buffer that grows as its bytes arrive and goes to out
  // (dropped when out is null): kAnswered, kLate when its last piece came
  // past until, kCut when it stopped short (a piece did not follow within
  // the gap, until passed, or the buffer could not grow), kBroken.
  Outcome ReceivePayload(uint32_t length, const Deadline& until, ReplyBuffer* out);
  // The parts of SendCmd, under lock_. The request packet with its payload;
  // false when the connection failed.
  bool SendRequest(const RpcPacketHeader& header, const void* payload) REQUIRES(lock_);
  // The next reply head into reply: kAnswered when a whole one with the
  // magic and a payload length in bounds came.
  Outcome ReadReplyHead(uint32_t command, const Deadline& deadline, RpcPacketHeader* reply) REQUIRES(lock_);
  // What the transaction's caller gets for outcome (length: its answer's
  // payload), once the link state and the connection have had their part.
  int Conclude(Outcome outcome, uint32_t command, uint32_t length) REQUIRES(lock_);

  // A request went without its own answer: tells the link state, and closes
  // the connection when the state gives the link up (under lock_).
  void NoteUnanswered(uint32_t command) REQUIRES(lock_);
  // A new connection owes nothing of the old one's failures.
  void NoteNewConnection();
  // Shuts the connection down (not closed: its descriptor stays ours), so a
  // receive waiting on it returns at once.
  void ShutDownWaits();

  // Taken in turn: the session's threads share the one connection, and a
  // thread asking back to back (the elements' requests) must not keep a
  // poll that waits meanwhile from its turn.
  platform::FairCriticalSection lock_;
  std::atomic<uint32_t> sequence_{0};
  LinkState ownLinkState_;
  LinkState* linkState_ = &ownLinkState_;
  std::atomic<bool> stopAsked_{false};
  // Held while the descriptor is closed or shut down from outside a
  // transaction, so a stop never shuts down a number reused meanwhile.
  platform::Mutex handleMutex_;
};

#include "vistell/link/rpc_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/mutex.h"
#include "vistell/core/debug.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/scramble.h"

namespace {

constexpr uint32_t kControlTimeoutMs = 5000;
// A payload's buffer starts at most this large and doubles as bytes come: a
// header alone does not earn its up to 16 MiB.
constexpr uint32_t kPayloadFirstPiece = 64 * 1024;

}  // namespace

CRpcClient::~CRpcClient() = default;

void CRpcClient::Close() { CloseWithin(kControlTimeoutMs); }

void CRpcClient::CloseWithin(uint32_t noticeWaitMs) {
  platform::ScopedLock hold(lock_);
  if (HasHandle() && !IsDead()) Request(kCmdCloseNotice, 0, nullptr, nullptr, nullptr, noticeWaitMs);
  CloseSocket();
}

void CRpcClient::CloseSocket() {
  // Locked: another thread's transaction never loses its descriptor.
  platform::ScopedLock hold(lock_);
  {
    platform::MutexLock handle(handleMutex_);
    CTcpClientSocket::Close();
  }
}

void CRpcClient::NoteNewConnection() { linkState_->ConnectionOpened(); }

int CRpcClient::Connect(uint16_t port, const char* host) {
  if (stopAsked_.load()) return 0;
  {
    // The old connection goes first, where a stop cannot be shutting it.
    platform::MutexLock handle(handleMutex_);
    CTcpClientSocket::Close();
  }
  const int connected = CTcpClientSocket::Connect(port, host);
  if (connected) NoteNewConnection();
  // A stop asked while the connection was made reaches it too.
  if (connected && stopAsked_.load()) ShutDownWaits();
  return connected;
}

void CRpcClient::Stop() {
  stopAsked_.store(true);
  ShutDownWaits();
}

void CRpcClient::ShutDownWaits() {
  platform::MutexLock handle(handleMutex_);
  const int fd = Handle();
  // The peer then reads an end of stream; a receive waiting here returns as
  // on a closed connection, and the transaction's owner closes it.
  if (fd != kNoSocket) ::shutdown(fd, SHUT_RDWR);
}

uint32_t CRpcClient::Deadline::LeftMs() const {
  const auto left = static_cast<int32_t>(end_ - SocketClockMs());
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

bool CRpcClient::Deadline::Passed() const { return static_cast<int32_t>(SocketClockMs() - end_) > 0; }

uint32_t CRpcClient::Deadline::PieceMs() const { return std::min(LeftMs(), kAnswerGapMs); }

void CRpcClient::NoteUnanswered(uint32_t command) {
  // The sequence counter moves on only when the transaction ends.
  const uint64_t request = SentRequest(sequence_.load());
  if (!linkState_->RequestUnanswered(request, command, LinkRequestOf(command))) return;
  DebugPrint("SendCmd cmd = %d : %d requests unanswered, link lost\n", command, LinkState::kFailuresToLoseLink);
  CloseSocket();
}

bool CRpcClient::SendAll(const uint8_t* data, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    int n = Send(data + sent, static_cast<int>(length - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

CRpcClient::Outcome CRpcClient::ReceivePayload(uint32_t length, const Deadline& until, ReplyBuffer* out) {
  if (length == 0) return Outcome::kAnswered;
  uint8_t scratch[4096];
  uint32_t capacity = std::min(length, kPayloadFirstPiece);
  ReplyBuffer body(out != nullptr ? AllocRpcBuffer(capacity) : nullptr);
  if (out != nullptr && !body) {
    DebugPrint("Pkt Allocate %d fail", length);
    return Outcome::kCut;
  }
  uint32_t received = 0;
  // Each piece as it comes: neither a gap nor a trickle outlasts its bound.
  while (received < length && !until.Passed()) {
    uint8_t* into = scratch;
    uint32_t room = std::min<uint32_t>(length - received, sizeof scratch);
    if (out != nullptr) {
      if (received == capacity) {
        capacity = capacity > length / 2 ? length : capacity * 2;
        ReplyBuffer larger(AllocRpcBuffer(capacity));
        if (!larger) {
          DebugPrint("Pkt Allocate %d fail", length);
          return Outcome::kCut;
        }
        std::memcpy(larger.get(), body.get(), received);
        body = std::move(larger);
      }
      into = body.get() + received;
      room = capacity - received;
    }
    const int n = ReceiveSome(into, static_cast<int>(room), until.PieceMs());
    if (n < 0) return Outcome::kBroken;
    if (n == 0) break;
    received += static_cast<uint32_t>(n);
  }
  if (received < length) return Outcome::kCut;
  if (out != nullptr) *out = std::move(body);
  return until.Passed() ? Outcome::kLate : Outcome::kAnswered;
}

bool CRpcClient::SendRequest(const RpcPacketHeader& header, const void* payload) {
  std::vector<uint8_t> packet(kRpcHeaderSize + header.length, 0);
  EncodeRpcHeader(header, packet.data());
  if (header.length != 0 && payload) std::memcpy(packet.data() + kRpcHeaderSize, payload, header.length);
  return SendAll(packet.data(), packet.size());
}

CRpcClient::Outcome CRpcClient::ReadReplyHead(uint32_t command, const Deadline& deadline, RpcPacketHeader* reply) {
  uint8_t raw[kRpcHeaderSize] = {};
  // The rest of a header that began follows within the gap, past the deadline
  // too, or the stream went wrong: a cut answer would otherwise hold a long
  // request for all its time-out, and one begun just in time would be cut.
  int got = Receive(raw, 1, deadline.LeftMs());
  if (got == 1) {
    const int rest = Receive(raw + 1, kRpcHeaderSize - 1, kAnswerGapMs);
    got = 1 + std::max(rest, 0);
  }
  if (got < 0) {
    DebugPrint("SendCmd cmd = %d : NO RESPONSE\n", command);
    return Outcome::kBroken;
  }
  *reply = DecodeRpcHeader(raw);
  if (got < static_cast<int>(kRpcHeaderSize) || reply->magic != kRpcMagic) {
    DebugPrint("SendCmd cmd = %d : HEAD ERROR\n", command);
    // Nothing came: the stream is still in step. A cut header leaves it out
    // of step for every later reply, and a whole one without the magic
    // means we lost the packet boundaries.
    if (got == 0) return Outcome::kUnanswered;
    return got < static_cast<int>(kRpcHeaderSize) ? Outcome::kCut : Outcome::kGarbled;
  }
  if (reply->length > kRpcMaxPayload) {
    DebugPrint("Pkt Allocate %d fail", reply->length);
    return Outcome::kCut;
  }
  return Outcome::kAnswered;
}

int CRpcClient::Conclude(Outcome outcome, uint32_t command, uint32_t length) {
  switch (outcome) {
    case Outcome::kAnswered:
      return static_cast<int>(length);
    case Outcome::kUnanswered:
      NoteUnanswered(command);
      return 0;
    case Outcome::kLate:
      return 0;
    case Outcome::kGarbled:
      CloseSocket();
      return 0;
    case Outcome::kCut:
      // Unread bytes of the reply would be taken for the next header.
      CloseSocket();
      return -1;
    case Outcome::kBroken:
      // Mostly closed already by the receive that found it so.
      CloseSocket();
      break;
  }
  return -1;
}

int CRpcClient::SendCmd(RpcPacketHeader* header, const void* payload, RpcPacketHeader* replyHeader,
                        uint8_t** replyPayload, uint32_t timeoutMs) {
  platform::ScopedLock hold(lock_);
  const uint32_t sequence = sequence_.load();
  header->sequence = sequence;
  if (header->length > kRpcMaxPayload) return -1;
  if (!SendRequest(*header, payload)) {
    DebugPrint("SendCmd Fail, Cmd Id = %d\n", header->command);
    return -1;
  }
  const uint32_t sentAt = SocketClockMs();
  linkState_->RequestWaiting(SentRequest(sequence), sentAt);
  const Deadline deadline(sentAt, timeoutMs);
  Outcome outcome = Outcome::kUnanswered;
  uint32_t length = 0;
  for (;;) {
    RpcPacketHeader reply;
    outcome = ReadReplyHead(header->command, deadline, &reply);
    if (outcome != Outcome::kAnswered) break;
    // Its payload begins now, and has the time-out to come whole.
    const Deadline whole(SocketClockMs(), timeoutMs);
    if (reply.sequence == sequence && reply.command == header->command) {
      // Its own answer: the panel keeps up. A stale one proves nothing.
      linkState_->RequestAnswered(header->command, LinkRequestOf(header->command));
      ReplyBuffer body;
      outcome = ReceivePayload(reply.length, whole, &body);
      if (outcome == Outcome::kAnswered) {
        length = reply.length;
        if (replyHeader) *replyHeader = reply;
        if (replyPayload && length != 0) *replyPayload = body.Release();
      } else {
        if (outcome != Outcome::kBroken) DebugPrint("Pkt recv timeout %d, cmd = %d", timeoutMs, header->command);
        if (replyPayload) *replyPayload = nullptr;
      }
      break;
    }
    // A stale or foreign reply: skip it with its payload, then wait on for
    // what is left of the time-out (a panel may answer a slow question
    // late, and the next one slowly).
    outcome = ReceivePayload(reply.length, whole, nullptr);
    if (outcome == Outcome::kCut || outcome == Outcome::kBroken) {
      DebugPrint("Pkt Recieve %d fail, cmd = %d\n", reply.length, reply.command);
      break;
    }
    if (reply.sequence != sequence) {
      DebugPrint("SendCmd cmd = %d, RecvCmd = %d - %x != %x: PKT NOT MATCH\n", header->command, reply.command,
                 sequence, reply.sequence);
    } else {
      DebugPrint("SendCmd cmd = %d, RecvCmd = %d - %x != %x : CMD NOT MATCH\n", header->command, reply.command,
                 sequence, reply.sequence);
    }
    // Its time is up: a panel that keeps sending stale replies must not
    // hold the request past it. Those still on their way are whole replies,
    // which the next request skips as stale.
    if (deadline.Passed()) {
      outcome = Outcome::kUnanswered;
      break;
    }
  }
  const int result = Conclude(outcome, header->command, length);
  linkState_->RequestEnded(SocketClockMs());
  sequence_.store(sequence + 1);
  return result;
}

int CRpcClient::Request(uint32_t command, uint32_t arg0, uint32_t* arg1, uint32_t* arg2, uint8_t** replyPayload,
                        uint32_t timeoutMs) {
  RpcPacketHeader header = MakeRpcHeader(command, arg0, arg1 ? *arg1 : 0, arg2 ? *arg2 : 0);
  RpcPacketHeader reply = header;
  int result = SendCmd(&header, nullptr, &reply, replyPayload, timeoutMs);
  if (result >= 0) {
    if (arg1) *arg1 = reply.arg1;
    if (arg2) *arg2 = reply.arg2;
  }
  return result;
}

int CRpcClient::RequestWithHeader(RpcPacketHeader* header, const void* payload, RpcPacketHeader* replyHeader,
                                  uint32_t timeoutMs) {
  RpcPacketHeader reply{};
  reply.magic = 0;
  int result = SendCmd(header, payload, &reply, nullptr, timeoutMs);
  if (result >= 0 && replyHeader) *replyHeader = reply;
  return result;
}

int CRpcClient::Transact(RpcPacketHeader* header, const void* payload, RpcPacketHeader* replyHeader,
                         uint8_t** replyPayload, uint32_t timeoutMs) {
  return SendCmd(header, payload, replyHeader, replyPayload, timeoutMs);
}

int CRpcClient::SendPacket(uint8_t* packet, uint8_t** replyPayload, uint32_t timeoutMs) {
  RpcPacketHeader header = DecodeRpcHeader(packet);
  int result = SendCmd(&header, packet + kRpcHeaderSize, nullptr, replyPayload, timeoutMs);
  EncodeRpcHeader(header, packet);
  return result;
}

int CRpcClient::RequestToBuffer(RpcPacketHeader* header, const void* payload, uint8_t* out, size_t capacity,
                                uint32_t timeoutMs) {
  ReplyBuffer body;
  int result = SendCmd(header, payload, nullptr, body.Out(), timeoutMs);
  if (result > 0 && body) {
    size_t n = static_cast<size_t>(result) < capacity ? static_cast<size_t>(result) : capacity;
    if (out && n) std::memcpy(out, body.get(), n);
  }
  return result;
}

int CRpcClient::RequestCommand43(uint32_t timeoutMs) {
  return Request(kCmdCommand43, 0, nullptr, nullptr, nullptr, timeoutMs);
}

int CRpcClient::SendLogin(const char* password, RpcPacketHeader* reply) {
  size_t length = password ? std::strlen(password) : 0;
  std::vector<uint8_t> payload(length + 4, 0);
  if (length) std::memcpy(payload.data() + 4, password, length);
  ScrambleBuffer(payload.data(), payload.size(), 1);
  RpcPacketHeader header = MakeRpcHeader(kCmdLogin, 0, 0, 0, static_cast<uint32_t>(payload.size()));
  *reply = RpcPacketHeader{};
  reply->magic = 0;
  return RequestWithHeader(&header, payload.data(), reply, kControlTimeoutMs);
}

int CRpcClient::Login(const char* password) {
  RpcPacketHeader reply;
  int result = SendLogin(password, &reply);
  if (result < 0) return -1;
  // No answer at all is not an accepted password.
  if (reply.magic != kRpcMagic) return -1;
  return reply.arg0 != 0 ? 1 : result;
}

int CRpcClient::ReceivePacket(RpcPacketHeader* header, uint8_t** payload, uint32_t timeoutMs) {
  platform::ScopedLock hold(lock_);
  uint8_t raw[kRpcHeaderSize] = {};
  int got = Receive(raw, kRpcHeaderSize, timeoutMs);
  if (got < 0) return -1;
  *header = DecodeRpcHeader(raw);
  if (got > 0 && got < static_cast<int>(kRpcHeaderSize)) {
    CloseSocket();
    return -1;
  }
  if (header->magic != kRpcMagic) {
    // Not a request: drop it, and the connection with it when bytes came,
    // since its packet boundaries are lost.
    if (got != 0) CloseSocket();
    return -1;
  }
  if (header->length == 0) return 0;
  if (header->length > kRpcMaxPayload) {
    DebugPrint("Pkt Allocate %d fail", header->length);
    CloseSocket();
    return -1;
  }
  // A request's payload follows its header at once: whole within the
  // time-out, or the stream is out of step.
  ReplyBuffer body;
  const Outcome outcome = ReceivePayload(header->length, Deadline(SocketClockMs(), timeoutMs), &body);
  if (outcome != Outcome::kAnswered && outcome != Outcome::kLate) {
    CloseSocket();
    return -1;
  }
  if (payload) *payload = body.Release();
  return static_cast<int>(header->length);
}

int CRpcClient::SendReply(RpcPacketHeader* header, const void* payload, int renumber) {
  platform::ScopedLock hold(lock_);
  if (renumber == 1) header->sequence = sequence_.fetch_add(1);
  uint32_t length = payload ? header->length : 0;
  std::vector<uint8_t> packet(kRpcHeaderSize + length);
  EncodeRpcHeader(*header, packet.data());
  if (length) std::memcpy(packet.data() + kRpcHeaderSize, payload, length);
  if (!SendAll(packet.data(), packet.size())) return -1;
  return static_cast<int>(kRpcHeaderSize + header->length);
}

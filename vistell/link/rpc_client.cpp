#include "vistell/link/rpc_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vistell/core/debug.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/scramble.h"

namespace {

constexpr uint32_t kControlTimeoutMs = 5000;
// A payload's buffer starts at most this large and doubles as its bytes
// arrive: the header alone is no reason to set aside the up to 16 MiB it
// may announce.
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
  // Under the lock, so a transaction of another thread never loses its
  // descriptor halfway.
  platform::ScopedLock hold(lock_);
  {
    std::lock_guard<std::mutex> handle(handleMutex_);
    CTcpClientSocket::Close();
  }
}

void CRpcClient::NoteNewConnection() { linkState_->ConnectionOpened(); }

int CRpcClient::Connect(uint16_t port, const char* host) {
  if (stopAsked_.load()) return 0;
  {
    // The old connection goes first, where a stop cannot be shutting it.
    std::lock_guard<std::mutex> handle(handleMutex_);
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
  std::lock_guard<std::mutex> handle(handleMutex_);
  const int fd = Handle();
  // The peer then reads an end of stream; a receive waiting here returns as
  // on a closed connection, and the transaction's owner closes it.
  if (fd != kNoSocket) ::shutdown(fd, SHUT_RDWR);
}

uint32_t CRpcClient::WaitingMs() const {
  if (!waiting_.load()) return 0;
  const uint32_t waited = SocketClockMs() - askedAt_.load();
  // Still waiting after the load: the time belongs to this request.
  return waiting_.load() ? std::max<uint32_t>(waited, 1) : 0;
}

uint32_t CRpcClient::Deadline::LeftMs() const {
  const auto left = static_cast<int32_t>(end_ - SocketClockMs());
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

bool CRpcClient::Deadline::Passed() const { return static_cast<int32_t>(SocketClockMs() - end_) > 0; }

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

int CRpcClient::ReceivePayload(uint32_t length, ReplyBuffer& out, const Deadline* until) {
  uint32_t capacity = std::min(length, kPayloadFirstPiece);
  ReplyBuffer body(AllocRpcBuffer(capacity));
  if (!body) return kPayloadNoMemory;
  uint32_t received = 0;
  while (received < length) {
    if (received == capacity) {
      capacity = capacity > length / 2 ? length : capacity * 2;
      ReplyBuffer larger(AllocRpcBuffer(capacity));
      if (!larger) return kPayloadNoMemory;
      std::memcpy(larger.get(), body.get(), received);
      body = std::move(larger);
    }
    const int n = Receive(body.get() + received, static_cast<int>(capacity - received),
                          until != nullptr ? std::min(until->LeftMs(), kAnswerGapMs) : kAnswerGapMs);
    if (n < 0) return -1;
    if (n == 0) break;
    received += static_cast<uint32_t>(n);
  }
  if (received == length) out = std::move(body);
  return static_cast<int>(received);
}

int CRpcClient::DiscardPayload(uint32_t length) {
  uint8_t scratch[4096];
  uint32_t received = 0;
  while (received < length) {
    const uint32_t piece = std::min<uint32_t>(length - received, sizeof scratch);
    const int n = Receive(scratch, static_cast<int>(piece), kAnswerGapMs);
    if (n < 0) return -1;
    if (n == 0) break;
    received += static_cast<uint32_t>(n);
  }
  return static_cast<int>(received);
}

bool CRpcClient::SendRequest(const RpcPacketHeader& header, const void* payload) {
  std::vector<uint8_t> packet(kRpcHeaderSize + header.length, 0);
  EncodeRpcHeader(header, packet.data());
  if (header.length != 0 && payload) std::memcpy(packet.data() + kRpcHeaderSize, payload, header.length);
  return SendAll(packet.data(), packet.size());
}

bool CRpcClient::ReadReplyHead(uint32_t command, RpcPacketHeader* reply, int* result, const Deadline& deadline) {
  uint8_t raw[kRpcHeaderSize] = {};
  // The first byte may take what is left of the time-out; the rest of a
  // header that began follows within the gap, past the deadline too, or the
  // stream went wrong (a cut answer would otherwise hold a long request for
  // all of its time-out, and one that began just in time would be cut).
  int got = Receive(raw, 1, deadline.LeftMs());
  if (got == 1) {
    const int rest = Receive(raw + 1, kRpcHeaderSize - 1, kAnswerGapMs);
    got = 1 + std::max(rest, 0);
  }
  if (got < 0) {
    DebugPrint("SendCmd cmd = %d : NO RESPONSE\n", command);
    *result = -1;
    return false;
  }
  *reply = DecodeRpcHeader(raw);
  if (got > 0 && got < static_cast<int>(kRpcHeaderSize)) {
    // A cut header leaves the stream out of step for every later reply.
    DebugPrint("SendCmd cmd = %d : HEAD ERROR\n", command);
    CloseSocket();
    *result = -1;
    return false;
  }
  if (reply->magic != kRpcMagic) {
    DebugPrint("SendCmd cmd = %d : HEAD ERROR\n", command);
    // Nothing came (the zeroed header): the stream is still in step, and
    // the request went unanswered. A whole header without the magic means
    // we lost the packet boundaries.
    if (got != 0)
      CloseSocket();
    else
      NoteUnanswered(command);
    *result = 0;
    return false;
  }
  if (reply->length > kRpcMaxPayload) {
    DebugPrint("Pkt Allocate %d fail", reply->length);
    CloseSocket();
    *result = -1;
    return false;
  }
  return true;
}

int CRpcClient::ReadReplyPayload(const RpcPacketHeader& reply, uint32_t command, RpcPacketHeader* replyHeader,
                                 uint8_t** replyPayload, uint32_t timeoutMs, const Deadline& deadline) {
  if (reply.length == 0) {
    if (replyHeader) *replyHeader = reply;
    return 0;
  }
  ReplyBuffer body;
  const int n = ReceivePayload(reply.length, body, nullptr);
  if (n == kPayloadNoMemory) {
    DebugPrint("Pkt Allocate %d fail", reply.length);
    CloseSocket();
    return -1;
  }
  // Whole, but after the time-out: nothing for the caller, and the stream
  // is still in step.
  const bool late = deadline.Passed();
  const bool cut = n < 0 || static_cast<uint32_t>(n) < reply.length;
  if (cut || late) {
    if (n >= 0) DebugPrint("Pkt recv timeout %d, cmd = %d", timeoutMs, command);
    if (replyPayload) *replyPayload = nullptr;
    if (!cut) return 0;
    // Unread payload bytes would be taken for the next header.
    CloseSocket();
    return -1;
  }
  if (replyPayload) *replyPayload = body.Release();
  if (replyHeader) *replyHeader = reply;
  return static_cast<int>(reply.length);
}

bool CRpcClient::SkipReply(const RpcPacketHeader& reply) {
  if (reply.length == 0) return true;
  const int n = DiscardPayload(reply.length);
  if (n >= 0 && static_cast<uint32_t>(n) >= reply.length) return true;
  DebugPrint("Pkt Recieve %d fail, cmd = %d\n", reply.length, reply.command);
  CloseSocket();
  return false;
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
  askedAt_.store(sentAt);
  waiting_.store(true);
  linkState_->RequestWaiting(SentRequest(sequence), sentAt);
  const Deadline deadline(sentAt, timeoutMs);
  int result = 0;
  for (;;) {
    RpcPacketHeader reply;
    if (!ReadReplyHead(header->command, &reply, &result, deadline)) break;
    if (reply.sequence == sequence && reply.command == header->command) {
      // Its own answer: the panel keeps up. A stale one proves nothing.
      linkState_->RequestAnswered(header->command, LinkRequestOf(header->command));
      result = ReadReplyPayload(reply, header->command, replyHeader, replyPayload, timeoutMs, deadline);
      break;
    }
    // A stale or foreign reply: skip it with its payload, then wait on for
    // what is left of the time-out (a panel may answer a slow question
    // late, and the next one slowly).
    if (!SkipReply(reply)) {
      result = -1;
      break;
    }
    if (reply.sequence != sequence) {
      DebugPrint("SendCmd cmd = %d, RecvCmd = %d - %x != %x: PKT NOT MATCH\n", header->command, reply.command,
                 sequence, reply.sequence);
    } else {
      DebugPrint("SendCmd cmd = %d, RecvCmd = %d - %x != %x : CMD NOT MATCH\n", header->command, reply.command,
                 sequence, reply.sequence);
    }
  }
  waiting_.store(false);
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
  ReplyBuffer body;
  const Deadline deadline(SocketClockMs(), timeoutMs);
  const int n = ReceivePayload(header->length, body, &deadline);
  if (n == kPayloadNoMemory) DebugPrint("Pkt Allocate %d fail", header->length);
  if (n < 0 || static_cast<uint32_t>(n) < header->length) {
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

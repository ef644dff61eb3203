/*
 * Plays the panel's side of the RPC link. OnEvent takes a request off its connection, records it
 * if configured to, has the answer built, lets an injected fault delay, spoil or withhold that
 * answer, and then runs the handlers. Tests steer it from other threads through the setters, so
 * registers, screens, faults and recorded requests are shared under mutex_. Handlers run outside
 * that lock and may call back into the object. A login refusal is injected while the login is
 * answered, the other faults just before sending.
 */
#include "tools/panelsim/panel_sim.h"

#include <errno.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "platform/byte_io.h"
#include "platform/mutex.h"
#include "vistell/core/item_descriptor.h"

namespace panelsim {

namespace {

// These go out as the answer's status, in arg0 of its header; 0 means success.
constexpr uint32_t kStatusRefused = 1;
constexpr uint32_t kStatusBusy = 2;

}  // namespace

// This reads with the viewer codec whatever a simulator is configured with; the constructor uses
// the configured codec instead.
uint32_t ReadProjectModelCode(const std::vector<uint8_t>& project) {
  return ProjectModelCode(Codec::kViewer, project);
}

PanelSim::PanelSim(PanelSimConfig config) : config_(std::move(config)) {
  // A nonzero override wins over the project's own code, here and when a later login swaps the
  // project.
  modelCode_ = config_.modelOverride ? config_.modelOverride : ProjectModelCode(config_.codec, config_.project);
}

// Background work has to end in this body, because mutex_ and the other members it uses are
// destroyed right after it.
PanelSim::~PanelSim() {
  StopAnimation();
  Stop();
}

bool PanelSim::Listen(uint16_t port, const char* address) {
  return CTcpServerSocket::Start(port, address, nullptr) == 1;
}

uint16_t PanelSim::Port() const {
  uint16_t port = 0;
  GetLocalAddress(&port, nullptr, 0);
  return port;
}

// The lock is needed because a login can replace the project, and its model code, while the
// simulator runs.
uint32_t PanelSim::ModelCode() const {
  platform::MutexLock hold(mutex_);
  return modelCode_;
}

void PanelSim::SetScreens(std::vector<SimScreen> screens) {
  platform::MutexLock hold(mutex_);
  screens_ = std::move(screens);
  // The first screen opens only when none is open. Numbers already open stay even if the new list
  // lacks them; BuildScreenData passes over those.
  if (open_.empty() && !screens_.empty()) open_ = {screens_.front().number};
}

void PanelSim::SetOpenScreens(std::vector<uint16_t> numbers) {
  platform::MutexLock hold(mutex_);
  open_ = std::move(numbers);
}

std::vector<uint16_t> PanelSim::OpenScreens() const {
  platform::MutexLock hold(mutex_);
  return open_;
}

uint8_t PanelSim::Level() const {
  platform::MutexLock hold(mutex_);
  return head_.level;
}

void PanelSim::SetHead(const SimHead& head) {
  platform::MutexLock hold(mutex_);
  head_ = head;
}

void PanelSim::SetValues(const std::array<uint8_t, 20>& address, std::vector<uint32_t> values) {
  platform::MutexLock hold(mutex_);
  // The new values replace the whole entry, so a shorter list also drops the old tail, which then
  // reads as 0 in the screen data.
  registers_[address] = std::move(values);
  // A panel watches its alarm words all the time: a word that goes on and off
  // between two requests is two events.
  const PanelStamp now = StampNow();
  log_.FollowAlarms(registers_, now.packed, now.year);
}

// Returns a copy. An address that was never set gives an empty list, just as one set to an empty
// list does.
std::vector<uint32_t> PanelSim::Values(const std::array<uint8_t, 20>& address) const {
  platform::MutexLock hold(mutex_);
  auto it = registers_.find(address);
  return it == registers_.end() ? std::vector<uint32_t>{} : it->second;
}

void PanelSim::SetRemoteLock(uint8_t lock) {
  platform::MutexLock hold(mutex_);
  remoteLock_ = lock;
}

void PanelSim::SetLoginItems(std::vector<uint8_t> payload) {
  platform::MutexLock hold(mutex_);
  loginItems_ = std::move(payload);
}

void PanelSim::SetReply(uint32_t command, CannedReply reply) {
  platform::MutexLock hold(mutex_);
  canned_[command] = std::move(reply);
}

void PanelSim::ClearReply(uint32_t command) {
  platform::MutexLock hold(mutex_);
  canned_.erase(command);
}

namespace {
// Set while this thread runs a handler: one that sets a handler must not
// wait for its own call to end.
thread_local bool t_inHandler = false;
}  // namespace

// Waiting gives up the lock, so running handlers can still use the object and finish. The count
// covers both kinds of handler, so changing one also waits for calls of the other. Once this
// returns, a caller outside a handler may destroy what the old handler captured; a caller inside
// one gets no such promise.
void PanelSim::WaitForHandlerCalls(platform::UniqueLock& hold) {
  if (!t_inHandler) handlersEnded_.wait(hold, [this]() REQUIRES(mutex_) { return handlerCalls_ == 0; });
}

void PanelSim::SetPenHandler(std::function<void(PanelSim&, uint32_t, uint32_t, int32_t, int32_t)> handler) {
  platform::UniqueLock hold(mutex_);
  // The new handler is stored before the wait, so calls that begin meanwhile already use it and
  // only older ones have to run out.
  penHandler_ = std::move(handler);
  WaitForHandlerCalls(hold);
}

void PanelSim::SetAnswerHandler(std::function<void(PanelSim&, const RpcPacketHeader&)> handler) {
  platform::UniqueLock hold(mutex_);
  answerHandler_ = std::move(handler);
  WaitForHandlerCalls(hold);
}

// Command 0 matches any command. A negative count never runs out, and 0 injects nothing.
void PanelSim::SetFault(Fault fault, uint32_t command, int times, uint32_t delayMs, bool thenClose) {
  platform::MutexLock hold(mutex_);
  fault_ = fault;
  faultCommand_ = command;
  faultTimes_ = times;
  faultDelayMs_ = delayMs;
  faultThenClose_ = thenClose;
}

void PanelSim::ClearFault() { SetFault(Fault::kNone, 0, 0); }

// A late answer waits out its delay, or less when the panel is healed
// meanwhile: a slow panel made well answers at once, as one whose load went
// away would, and its next client does not wait on an earlier one's answer.
void PanelSim::WaitLate(uint32_t delayMs) {
  // Sleeps in steps of at most 20 ms without holding the lock, so ClearFault can get in between: a
  // delay of 50 ms takes about 20, 20 and 10. The last counted late answer still waits in full,
  // because TakeFault lowers the count but leaves fault_ set.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    {
      platform::MutexLock hold(mutex_);
      if (fault_ != Fault::kLateReply) return;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(20)));
  }
}

// The change waits for the next accepted login, in RespondLogin. A flag marks it rather than the
// size of the data, so an empty project can be swapped in too.
void PanelSim::ChangeProjectOnNextLogin(std::vector<uint8_t> project, std::vector<uint8_t> bank) {
  platform::MutexLock hold(mutex_);
  pendingProject_ = std::move(project);
  pendingBank_ = std::move(bank);
  projectPending_ = true;
}

std::vector<RecordedRequest> PanelSim::Requests() const {
  platform::MutexLock hold(mutex_);
  return requests_;
}

std::vector<uint32_t> PanelSim::Commands() const {
  platform::MutexLock hold(mutex_);
  std::vector<uint32_t> commands;
  for (const auto& r : requests_) commands.push_back(r.header.command);
  return commands;
}

size_t PanelSim::CountOf(uint32_t command) const {
  platform::MutexLock hold(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const RecordedRequest& r) { return r.header.command == command; }));
}

void PanelSim::ClearRequests() {
  platform::MutexLock hold(mutex_);
  requests_.clear();
}

// Hands out the fault due for this command and uses up one of its times. On false the outputs are
// untouched, so callers set them beforehand or read them only on true.
bool PanelSim::TakeFault(uint32_t command, bool atLogin, Fault* fault, uint32_t* delayMs, bool* thenClose) {
  platform::MutexLock hold(mutex_);
  if (fault_ == Fault::kNone || faultTimes_ == 0) return false;
  // OnEvent asks for every request, logins included. Splitting the faults by caller keeps a login
  // from using up two times of one fault.
  if ((fault_ == Fault::kRefuseLogin) != atLogin) return false;
  if (fault_ == Fault::kRefuseLogin && command != kCmdLogin) return false;
  if (fault_ == Fault::kBusyPenDown && command != kCmdPenDown) return false;
  if (faultCommand_ != 0 && faultCommand_ != command) return false;
  // Reached only once every condition has matched, so requests the fault does not apply to cost it
  // nothing.
  if (faultTimes_ > 0) --faultTimes_;
  *fault = fault_;
  *delayMs = faultDelayMs_;
  *thenClose = faultThenClose_;
  return true;
}

// Writes the head, then one record for each open screen in the order of open_. The lock is held
// throughout, so the values all belong to one moment.
std::vector<uint8_t> PanelSim::BuildScreenData() const {
  platform::MutexLock hold(mutex_);
  platform::ByteWriter out;
  out.U32LE(44);
  out.U8(head_.level);
  out.U8(head_.language);
  for (int32_t m : head_.message) out.U32LE(static_cast<uint32_t>(m));
  out.U16LE(head_.focus1Screen);
  out.U32LE(head_.focus1Element);
  out.U16LE(head_.focus2Screen);
  out.U32LE(head_.focus2Element);
  out.U32LE(static_cast<uint32_t>(head_.windowX));
  out.U32LE(static_cast<uint32_t>(head_.windowY));
  out.U8(head_.windowFlags);
  out.U8(head_.keypadPage);
  for (uint16_t number : open_) {
    auto screen = std::find_if(screens_.begin(), screens_.end(), [&](const SimScreen& s) { return s.number == number; });
    if (screen == screens_.end()) continue;
    size_t recordStart = out.bytes().size();
    // The record's length is not known yet, so a placeholder is written and patched below. The
    // length includes its own four bytes.
    out.U32LE(0);
    out.U16LE(screen->number);
    out.U8(screen->flags);
    for (int32_t v : screen->rect) out.U32LE(static_cast<uint32_t>(v));
    for (const SimItem& item : screen->items) {
      auto it = registers_.find(item.address);
      for (uint16_t k = 0; k < item.count; ++k) {
        // Registers that are absent or too short read as 0, so an item keeps its full width and
        // the items after it stay in place.
        uint32_t value = (it != registers_.end() && k < it->second.size()) ? it->second[k] : 0;
        // A memLen of 255 takes one byte a value, 1 to 6 take four, and others write nothing.
        // Three values thus take 3 bytes with 255 and 12 with 2.
        if (item.memLen == 255) out.U8(static_cast<uint8_t>(value));
        else if (item.memLen >= 1 && item.memLen <= 6) out.U32LE(value);
      }
    }
    out.PatchU32LE(recordStart, static_cast<uint32_t>(out.bytes().size() - recordStart));
  }
  return out.Release();
}

// The payload is an item descriptor (20 address bytes, memLen at 20, the count at 23) followed by
// the values. One that is malformed or too short is dropped without changing a register.
void PanelSim::WriteItem(const std::vector<uint8_t>& payload) {
  if (payload.size() < kItemDescriptorWireSize) return;
  std::array<uint8_t, 20> address;
  std::copy(payload.begin(), payload.begin() + 20, address.begin());
  uint8_t memLen = payload[20];
  uint16_t count = platform::LoadU16LE(payload.data() + 23);
  size_t size = ItemSizeOfMemLen(memLen);
  // With a size of 2 and a count of 3, six bytes must follow the descriptor. Bytes beyond that are
  // ignored.
  if (size == 0 || payload.size() < kItemDescriptorWireSize + size * count) return;
  std::vector<uint32_t> values(count);
  const uint8_t* p = payload.data() + kItemDescriptorWireSize;
  for (uint16_t k = 0; k < count; ++k, p += size) {
    values[k] = size == 1 ? p[0] : size == 2 ? platform::LoadU16LE(p) : platform::LoadU32LE(p);
  }
  platform::MutexLock hold(mutex_);
  registers_[address] = std::move(values);
  // Done under the same hold as the store, so no other thread sees the registers between the two
  // steps.
  HoldLocked(address);
}

PanelSim::Answer PanelSim::RespondPiece(const std::vector<uint8_t>& source, uint32_t offset, uint32_t size) const {
  Answer a;
  // The size is compared with what is left after the offset, since offset + size could wrap in 32
  // bits. With 100 bytes of source and offset 90, a size of 10 passes and 20 is refused.
  if (size == 0 || size > 64 * 1024 || offset > source.size() || size > source.size() - offset) {
    a.status = kStatusRefused;
    return a;
  }
  // Four zero bytes precede the data and are scrambled along with it, so the payload is 4 bytes
  // longer than the piece asked for.
  a.payload.assign(4 + size, 0);
  std::memcpy(a.payload.data() + 4, source.data() + offset, size);
  Scramble(config_.codec, a.payload.data(), a.payload.size(), 0);
  return a;
}

PanelSim::Answer PanelSim::RespondLogin(int32_t connection, const std::vector<uint8_t>& payload) {
  Answer a;
  // Unscrambling works in place, so it is done on a copy. The password starts after the first four
  // bytes, and a shorter payload is refused.
  std::vector<uint8_t> plain = payload;
  bool ok = plain.size() >= 4;
  if (ok) {
    Unscramble(config_.codec, plain.data(), plain.size(), 1);
    platform::MutexLock hold(mutex_);
    ok = std::string(plain.begin() + 4, plain.end()) == config_.password;
  }
  Fault fault;
  uint32_t delay;
  bool thenClose;
  // Asked only after the password matched, so a wrong password does not use up a planned refusal.
  // TakeFault locks mutex_ itself, which is why the lock above ends with its block.
  if (ok && TakeFault(kCmdLogin, true, &fault, &delay, &thenClose)) ok = false;
  platform::MutexLock hold(mutex_);
  // A refused login also logs out a connection that was logged in before.
  connectionStates_[connection].loggedIn = ok;
  a.status = ok ? 0 : kStatusRefused;
  if (ok) {
    ++logins_;
    if (projectPending_) {
      config_.project = std::move(pendingProject_);
      config_.bank = std::move(pendingBank_);
      projectPending_ = false;
      if (!config_.modelOverride) modelCode_ = ProjectModelCode(config_.codec, config_.project);
    }
  }
  return a;
}

// Status, arguments and length come from the answer; command, sequence and magic stay as the
// caller set them, which lets OnEvent send deliberately wrong ones.
void PanelSim::SendAnswer(CRpcClient* connection, RpcPacketHeader header, const Answer& answer) {
  header.arg0 = answer.status;
  header.arg1 = answer.arg1;
  header.arg2 = answer.arg2;
  header.length = static_cast<uint32_t>(answer.payload.size());
  // Header and payload leave in one send, without the client's look at the
  // receive side first: a panel answers on the connection the request just
  // came in on, and a client gone meanwhile shows at the next wait.
  std::vector<uint8_t> packet(kRpcHeaderSize + answer.payload.size());
  EncodeAnswerHeader(config_.codec, header, packet.data());
  if (!answer.payload.empty()) std::memcpy(packet.data() + kRpcHeaderSize, answer.payload.data(), answer.payload.size());
  const int fd = connection->Handle();
  // send may take only part of the packet, so the loop goes on from where it stopped. MSG_NOSIGNAL
  // turns a vanished client into an error instead of a signal that would end the process.
  for (size_t sent = 0; fd != kNoSocket && sent < packet.size();) {
    const ssize_t n = ::send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Part of the packet may already be out, and anything sent after it would be read as its
      // remainder.
      connection->CloseSocket();
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

// Returns the payload's length, where 0 is a valid request without payload, or -1 when there is
// nothing to answer.
int PanelSim::ReceiveRequest(CRpcClient* connection, RpcPacketHeader* header, std::vector<uint8_t>* payload) {
  constexpr uint32_t kWaitMs = 100;
  uint8_t wire[kRpcHeaderSize] = {};
  const int got = connection->Receive(wire, sizeof(wire), kWaitMs);
  if (got == 0) return -1;  // nothing read: the stream is still in step
  if (got < static_cast<int>(sizeof(wire)) || !DecodeRequestHeader(Codec::kIndependent, wire, header) ||
      header->length > kRpcMaxPayload) {
    // After a partial or unusable header, nobody can tell where the next request starts, so the
    // connection cannot be kept.
    if (got > 0) connection->CloseSocket();
    return -1;
  }
  payload->assign(header->length, 0);
  const auto begun = std::chrono::steady_clock::now();
  for (size_t have = 0; have < payload->size();) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    const int piece = static_cast<int>(std::min<size_t>(1024, payload->size() - have));
    // The 100 ms cover the whole payload, not each piece: after 60 ms the next Receive gets 40.
    // Once they are spent nothing is read, which also keeps the unsigned subtraction from
    // wrapping.
    const int n = spent.count() >= kWaitMs
                      ? 0
                      : connection->Receive(payload->data() + have, piece, kWaitMs - static_cast<uint32_t>(spent.count()));
    if (n <= 0) {
      connection->CloseSocket();
      return -1;
    }
    have += static_cast<size_t>(n);
  }
  return static_cast<int>(payload->size());
}

void PanelSim::OnEvent(int event, int32_t id) {
  if (event == kServerEventClosed) {
    platform::MutexLock hold(mutex_);
    connectionStates_.erase(id);
    return;
  }
  if (event != kServerEventData) return;
  auto* connection = static_cast<CRpcClient*>(FindConnection(id));
  if (!connection) return;
  RpcPacketHeader header{};
  std::vector<uint8_t> payload;
  if (config_.codec == Codec::kIndependent) {
    if (ReceiveRequest(connection, &header, &payload) < 0) return;
  } else {
    ReplyBuffer raw;
    const int length = connection->ReceivePacket(&header, raw.Out(), 100);
    if (length < 0) return;
    payload.assign(raw.get(), raw.get() + length);
  }
  if (config_.recordRequests) {
    // Recorded before the answer is built, so requests that are refused or never answered count as
    // well.
    platform::MutexLock hold(mutex_);
    requests_.push_back({id, header, payload});
  }

  // The request takes effect before any fault is looked at, so a client that loses the answer may
  // still have changed the panel.
  Answer answer = Respond(id, header, payload);

  Fault fault = Fault::kNone;
  uint32_t delayMs = 0;
  bool thenClose = false;
  TakeFault(header.command, false, &fault, &delayMs, &thenClose);
  if (fault == Fault::kBusyPenDown) answer.status = kStatusBusy;
  if (fault == Fault::kLateReply) WaitLate(delayMs);

  RpcPacketHeader reply = header;
  uint8_t wire[kRpcHeaderSize];
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  switch (fault) {
    case Fault::kStaleReply:
    case Fault::kForeignReply: {
      RpcPacketHeader other = header;
      // The junk answer goes out first and the real one follows after the switch. For request 5
      // the client sees an answer to 4, then the one to 5, and has to skip the first.
      if (fault == Fault::kStaleReply) other.sequence -= 1;
      else other.command += 1000;
      SendAnswer(connection, other, Answer{other.arg0, other.arg1, other.arg2, {junk, junk + sizeof(junk)}});
      break;
    }
    case Fault::kBadMagic:
      reply.magic = 0x21444142;  // "BAD!"
      SendAnswer(connection, reply, answer);
      // Leaving here, as the cases that return below do, also skips the handlers.
      return;
    case Fault::kCutHeader:
      reply.length = static_cast<uint32_t>(answer.payload.size());
      EncodeAnswerHeader(config_.codec, reply, wire);
      // The header announces the full length but stops after 12 bytes. Without thenClose the
      // connection stays open, and the client has to time out.
      connection->Send(wire, 12);
      if (thenClose) connection->CloseSocket();
      return;
    case Fault::kCutPayload: {
      // Padding makes sure there is enough to cut: an empty answer announces 64 bytes and sends
      // 32.
      if (answer.payload.size() < 64) answer.payload.resize(64, 0);
      reply.arg0 = answer.status;
      reply.length = static_cast<uint32_t>(answer.payload.size());
      EncodeAnswerHeader(config_.codec, reply, wire);
      connection->Send(wire, sizeof(wire));
      connection->Send(answer.payload.data(), static_cast<int>(answer.payload.size() / 2));
      if (thenClose) connection->CloseSocket();
      return;
    }
    case Fault::kDropConnection:
      connection->CloseSocket();
      return;
    case Fault::kStopAnswering:
      // The connection stays open, so the client sees silence rather than a close.
      return;
    default:
      break;
  }
  SendAnswer(connection, reply, answer);
  // Closed only after sending, so the client still gets the answer.
  if (answer.close) connection->CloseSocket();

  // Each handler runs outside the lock, counted as running until it ends.
  const auto runHandler = [this](const auto& stored, const auto& call) {
    // The call runs on a copy, so a handler may replace itself without destroying the function
    // being executed.
    std::remove_cvref_t<decltype(stored)> handler;
    {
      platform::MutexLock hold(mutex_);
      if (!stored) return;
      handler = stored;
      // Counted under the same hold as the copy: a setter sees either this call in the count or
      // its own new handler already in place.
      ++handlerCalls_;
    }
    // Tells WaitForHandlerCalls that a setter called from this handler must not wait, as it would
    // be waiting for itself.
    t_inHandler = true;
    call(handler);
    t_inHandler = false;
    platform::MutexLock hold(mutex_);
    if (--handlerCalls_ == 0) handlersEnded_.notify_all();
  };
  if (header.command == kCmdPenDown || header.command == kCmdPenMove || header.command == kCmdPenUp)
    runHandler(penHandler_, [&](const auto& handler) {
      // The casts bring back negative coordinates: 0xFFFFFFFF arrives as -1.
      handler(*this, header.command, header.arg0, static_cast<int32_t>(header.arg1), static_cast<int32_t>(header.arg2));
    });
  // Runs for every command answered this way, after the pen handler and after the answer has been
  // sent.
  runHandler(answerHandler_, [&](const auto& handler) { handler(*this, header); });
}

}  // namespace panelsim

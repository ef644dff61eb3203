#include "reflasher/external_io.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "reflasher/helper_channel.h"
#include "vistell/link/tcp_helpers.h"

extern char** environ;

// ---- Ethernet ----

CExternalEthIO::~CExternalEthIO() { Close(); }

int CExternalEthIO::Open(const std::string& text) {
  Close();
  if (text.empty() || text.size() > 127) return 0;
  std::string host = text;
  uint16_t port = kDefaultUpdatePort;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    const long value = strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || value < 1 || value > 65535) return 0;
    port = static_cast<uint16_t>(value);
  }
  client_ = TcpOpen(host.c_str(), port);
  if (!client_) return 0;
  // A block goes out in small pieces and then waits for the panel's answer:
  // holding the last piece back until the earlier ones are acknowledged
  // would cost a delayed acknowledgement (tens of milliseconds) per block.
  const int on = 1;
  setsockopt(client_->Handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return 1;
}

void CExternalEthIO::Close() {
  if (client_) TcpClose(client_);
  client_ = nullptr;
}

int CExternalEthIO::WriteRaw(const void* buffer, uint32_t length) {
  if (!client_) return 0;
  return TcpSend(client_, buffer, static_cast<int>(length));
}

int CExternalEthIO::ReadRaw(void* buffer, uint32_t capacity) {
  if (!client_) return 0;
  return TcpReceive(client_, buffer, static_cast<int>(capacity), kEthReadLimitMs, true);
}

int CExternalEthIO::RunPanelSearch(const SearchOptions& options, uint32_t timeoutMs) {
  results_.clear();
  PanelSearchList found;
  SearchOptions quiet = options;
  quiet.consoleTexts = false;
  SearchPanels(timeoutMs, found, quiet);
  for (const auto& record : found) results_.push_back(*record);
  return static_cast<int>(results_.size());
}

const PanelSearchRecord* CExternalEthIO::GetSearchResult(size_t index) const {
  return index < results_.size() ? &results_[index] : nullptr;
}

// ---- USB through the helper ----

bool IsSafeHelperPath(const std::string& path) {
  struct stat file {};
  if (path.empty() || path[0] != '/' || stat(path.c_str(), &file) != 0) return false;
  if (!S_ISREG(file.st_mode) || (file.st_mode & (S_IWGRP | S_IWOTH)) || access(path.c_str(), X_OK) != 0) return false;
  if (file.st_uid != getuid() && file.st_uid != 0) return false;
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return false;
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (dir.st_uid == getuid() || dir.st_uid == 0);
}

CExternalUsbIO::~CExternalUsbIO() { ReleaseHelper(); }

int CExternalUsbIO::StartHelper(const std::string& helperPath) {
  if (started_) return 1;
  if (!IsSafeHelperPath(helperPath)) return 0;
  // Memory without a name: nothing else on the machine can open it, hold its
  // name or leave a stale copy behind.
  const int shared = memfd_create("reflasher-helper-block", MFD_CLOEXEC);
  if (shared < 0) return 0;
  int ends[2];
  if (ftruncate(shared, kHelperSharedMemorySize) != 0 || !MapBlock(shared) ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    close(shared);
    ReleaseHelper();
    return 0;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kHelperChannelFd);
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, kHelperTransferVariable, strlen(kHelperTransferVariable)) != 0) variables.push_back(*e);
  }
  variables.push_back(std::string(kHelperTransferVariable) + "=" + std::to_string(timings_.transferMs ? timings_.transferMs : HelperTransferMs(timings_.answerMs)));
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = helperPath;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  const bool handed = spawned == 0 && HandOverBlock(ends[0], shared);
  close(shared);
  const int started = handed ? AdoptHelper(ends[0], pid) : 0;
  if (!started) {
    if (spawned == 0) {
      kill(pid, SIGKILL);
      process_ = pid;
    }
    if (!handed) close(ends[0]);
    ReleaseHelper();
  }
  return started;
}

uint8_t* CExternalUsbIO::MapBlockView(int block) {
  void* view = mmap(nullptr, kHelperSharedMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, block, 0);
  return view == MAP_FAILED ? nullptr : static_cast<uint8_t*>(view);
}

void CExternalUsbIO::UnmapBlockView(uint8_t* view) { munmap(view, kHelperSharedMemorySize); }

bool CExternalUsbIO::MapBlock(int block) {
  view_ = MapBlockView(block);
  if (!view_) return false;
  // Filled before the helper sees it: what it writes at start-up (its
  // handle) must not be taken from a block that it never wrote.
  memset(view_, 0xCC, kHelperSharedMemorySize);
  return true;
}

int CExternalUsbIO::AdoptHelper(int channel, pid_t process) {
  channel_ = channel;
  process_ = process;
  if (!view_ || !AwaitAnswer(0, timings_.startMs, false)) return 0;
  helperWindow_ = GetWord(view_, kHelperDoneWord);
  started_ = true;
  return 1;
}

// The block's descriptor goes to the helper with the kHelperBlock message.
bool CExternalUsbIO::HandOverBlock(int channel, int block) {
  HelperMessageWithDescriptor out;
  PutWord(out.message, 0, kHelperBlock);
  PutWord(out.message, 4, 0);
  cmsghdr* rights = CMSG_FIRSTHDR(&out.header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(rights), &block, sizeof block);
  ssize_t sent;
  do {
    sent = sendmsg(channel, &out.header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(kHelperMessageSize);
}

// Waits for the answer carrying sequence; answers to earlier requests that
// arrive late are dropped. False on time-out, when the helper is gone, or
// when an interruptible wait was given up.
bool CExternalUsbIO::AwaitAnswer(uint32_t sequence, uint32_t limitMs, bool interruptible) {
  constexpr uint32_t kKeepWaitingMs = 10;
  const bool checked = interruptible && keepWaiting_;
  const uint32_t start = platform::TickCount();
  for (;;) {
    const uint32_t elapsed = platform::TickCount() - start;
    if (elapsed > limitMs || channel_ < 0) return false;
    const uint32_t slice = checked ? std::min(limitMs - elapsed + 1, kKeepWaitingMs) : limitMs - elapsed + 1;
    uint8_t message[kHelperMessageSize];
    const ssize_t n = TakeMessage(message, sizeof message, slice);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (checked && !keepWaiting_()) return false;
      continue;
    }
    if (n <= 0) {
      // The helper ended or was killed: nothing will answer any more.
      close(channel_);
      channel_ = -1;
      return false;
    }
    if (n == static_cast<ssize_t>(kHelperMessageSize) && GetWord(message, 4) == sequence) return true;
  }
}

bool CExternalUsbIO::Interruptible(uint32_t code) {
  return code == kHelperOpenDevice || code == kHelperReceive || code == kHelperStatus;
}

ssize_t CExternalUsbIO::TakeMessage(uint8_t* message, size_t capacity, uint32_t waitMs) {
  pollfd in{channel_, POLLIN, 0};
  if (poll(&in, 1, static_cast<int>(waitMs)) <= 0) {
    errno = EAGAIN;  // nothing yet (or a signal): the caller looks again until its limit
    return -1;
  }
  return recv(channel_, message, capacity, MSG_DONTWAIT);
}

bool CExternalUsbIO::PostMessage(const uint8_t* message, size_t length) {
  return send(channel_, message, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

// The block is the helper's until it answered the last request: nothing may be
// written into it before a late answer is in.
bool CExternalUsbIO::ClaimBlock(bool interruptible) {
  if (!view_ || channel_ < 0) return false;
  if (awaitingLate_) {
    if (!AwaitAnswer(lateSequence_, timings_.postMs, interruptible)) return false;
    awaitingLate_ = false;
  }
  return true;
}

bool CExternalUsbIO::Request(uint32_t code, bool* posted) {
  *posted = false;
  const bool interruptible = Interruptible(code);
  if (!ClaimBlock(interruptible)) return false;
  const uint32_t sequence = ++sequence_ == 0 ? ++sequence_ : sequence_;
  PutWord(view_, kHelperDoneWord, 0);
  uint8_t message[kHelperMessageSize];
  PutWord(message, 0, code);
  PutWord(message, 4, sequence);
  if (!PostMessage(message, sizeof message)) {
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
      close(channel_);  // the helper is gone
      channel_ = -1;
    }
    return false;
  }
  *posted = true;
  if (AwaitAnswer(sequence, timings_.answerMs, interruptible) && GetWord(view_, kHelperDoneWord) != 0) return true;
  awaitingLate_ = channel_ >= 0;
  lateSequence_ = sequence;
  return false;
}

int CExternalUsbIO::OpenDevice() {
  if (connected_) return 0;
  if (!started_) return -1;
  bool posted;
  if (!Request(kHelperOpenDevice, &posted)) {
    connected_ = false;
    return -1;
  }
  const int32_t result = static_cast<int32_t>(GetWord(view_, kHelperResultWord));
  connected_ = result == 0;
  return result;
}

void CExternalUsbIO::CloseDevice() {
  if (!view_) return;
  if (connected_) {
    // A helper still inside a transfer that was given up cannot take the
    // request; the release below ends it instead of waiting for it.
    bool posted;
    if (!awaitingLate_) Request(kHelperCloseDevice, &posted);
    connected_ = false;
  }
  ReleaseHelper();
}

int CExternalUsbIO::SendData(const void* buffer, uint32_t length) {
  if (!started_ || !connected_ || length > kHelperDataMax || !ClaimBlock(Interruptible(kHelperSend))) return 0;
  PutWord(view_, kHelperResultWord, length);
  PutWord(view_, kHelperOffsetWord, kHelperDataOffset);
  if (length > 0) memcpy(view_ + kHelperDataOffset, buffer, length);
  bool posted;
  if (!Request(kHelperSend, &posted)) return 0;
  return static_cast<int32_t>(GetWord(view_, kHelperResultWord));
}

int CExternalUsbIO::ReceiveData(void* buffer, uint32_t capacity) {
  timedOut_ = false;
  if (!started_ || !connected_ || capacity > kHelperDataMax) return 0;
  if (!ClaimBlock(Interruptible(kHelperReceive))) {
    timedOut_ = true;
    return HelperGone() ? -1 : 0;
  }
  PutWord(view_, kHelperResultWord, capacity);
  PutWord(view_, kHelperOffsetWord, kHelperDataOffset);
  bool posted;
  if (!Request(kHelperReceive, &posted)) {
    timedOut_ = true;
    // A helper that is gone will never answer again: the link is lost.
    return HelperGone() ? -1 : 0;
  }
  const int32_t result = static_cast<int32_t>(GetWord(view_, kHelperResultWord));
  if (result <= 0) return result;
  // The helper says where the bytes lie: they must lie inside the block and
  // fit the caller's buffer.
  const uint32_t offset = GetWord(view_, kHelperOffsetWord);
  uint32_t count = static_cast<uint32_t>(result);
  if (count > capacity) count = capacity;
  if (offset > kHelperSharedMemorySize || count > kHelperSharedMemorySize - offset) return 0;
  memcpy(buffer, view_ + offset, count);
  return static_cast<int>(count);
}

int CExternalUsbIO::RequestStatus() {
  if (!started_ || !connected_ || !ClaimBlock(Interruptible(kHelperStatus))) return 0;
  PutWord(view_, kHelperResultWord, 0);
  bool posted;
  if (!Request(kHelperStatus, &posted)) return 0;
  return static_cast<int32_t>(GetWord(view_, kHelperResultWord));
}

void CExternalUsbIO::ReleaseHelper() {
  if (connected_) {
    CloseDevice();  // comes back here
    return;
  }
  if (view_) {
    UnmapBlockView(view_);
    view_ = nullptr;
  }
  started_ = false;
  if (channel_ >= 0) {
    uint8_t message[kHelperMessageSize];
    PutWord(message, 0, kHelperQuit);
    PutWord(message, 4, 0);
    send(channel_, message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(channel_);
    channel_ = -1;
  }
  helperWindow_ = 0;
  const bool busy = awaitingLate_;
  awaitingLate_ = false;
  ReapHelper(busy);
}

// A helper told to quit (or whose channel closed) ends by itself; one that
// hangs in a transfer is killed, at once when it is known to be inside one
// (busy), so no process is left behind either way.
void CExternalUsbIO::ReapHelper(bool busy) {
  if (process_ <= 0) return;
  if (busy) kill(process_, SIGKILL);
  const uint32_t start = platform::TickCount();
  for (;;) {
    int status;
    const pid_t done = waitpid(process_, &status, WNOHANG);
    if (done == process_ || (done < 0 && errno != EINTR)) break;
    if (platform::TickCount() - start > timings_.quitMs) {
      kill(process_, SIGKILL);
      waitpid(process_, &status, 0);
      break;
    }
    platform::SleepMs(5);
  }
  process_ = -1;
}

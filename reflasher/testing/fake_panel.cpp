/*
 * Plays the panel's side of an update on a thread of its own, over loopback TCP, a pseudo-terminal
 * or a Unix socket. A carrier moves the bytes: Fill collects them in pending_, and SkipUntil and
 * Take remove them from its front. Run waits for a connection, speaks the newer or the older
 * protocol as config_ says, then reads on until Stop. The test's thread and the panel's share
 * log_, guarded by logLock_, and the atomic stop_. The log is complete once Stop has joined the
 * thread.
 */
#include "reflasher/testing/fake_panel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

uint32_t Crc(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(n)));
}

// Appends the low byte first: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads four bytes, low byte first, so the caller must have them. The casts come before the shifts
// because a byte promoted to int would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A positive result is a byte count. 0 means nothing for now (time-out, interruption, failed
// poll), so the caller may try again; -1 means the far end closed or the read failed.
int PollRead(int fd, uint8_t* buffer, size_t capacity, int timeoutMs) {
  pollfd in{fd, POLLIN, 0};
  const int ready = poll(&in, 1, timeoutMs);
  if (ready <= 0) return 0;
  const ssize_t n = read(fd, buffer, capacity);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

// Owns the listening socket and one connection. While fd_ is -1 there is no connection: Read gives
// -1 and Write gives false.
class StreamCarrier : public PanelCarrier {
 public:
  explicit StreamCarrier(int listener) : listener_(listener) {}
  ~StreamCarrier() override {
    if (fd_ >= 0) close(fd_);
    if (listener_ >= 0) close(listener_);
  }
  bool Accept(int timeoutMs) override {
    pollfd in{listener_, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0) return false;
    // Close-on-exec keeps the connection out of programs started meanwhile, whose copy would hold
    // it open after HangUp.
    fd_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Called even when accept4 failed, so an override must check fd_ itself.
    OnAccepted();
    return fd_ >= 0;
  }
  int Read(uint8_t* buffer, size_t capacity, int timeoutMs) override {
    return fd_ < 0 ? -1 : PollRead(fd_, buffer, capacity, timeoutMs);
  }
  bool Write(const void* data, size_t length) override {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process. A partial send counts as failure too.
    return fd_ >= 0 && send(fd_, data, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  }
  void HangUp() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 protected:
  virtual void OnAccepted() {}
  int listener_;
  int fd_ = -1;
};

class UsbCarrier : public StreamCarrier {
 public:
  UsbCarrier(int listener, std::string path, std::atomic<pid_t>* peer)
      : StreamCarrier(listener), path_(std::move(path)), peer_(peer) {}
  ~UsbCarrier() override { unlink(path_.c_str()); }

 protected:
  void OnAccepted() override {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED names the process that connected, which lets a test learn the process id of the
    // program at the other end.
    if (fd_ >= 0 && peer_ && getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
      peer_->store(credentials.pid);
    }
  }

 private:
  std::string path_;
  // Not owned and may be null; otherwise it must outlive the wait for a connection.
  std::atomic<pid_t>* peer_;
};

class PtyCarrier : public PanelCarrier {
 public:
  PtyCarrier(int master, int slave) : master_(master), slave_(slave) {}
  ~PtyCarrier() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  // The far end's descriptors see the hang-up as soon as the master closes.
  void HangUp() override {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  int Read(uint8_t* buffer, size_t capacity, int timeoutMs) override {
    // After HangUp master_ is -1, which poll ignores: the call waits out its time and returns 0,
    // so this carrier never reports an end.
    const int n = PollRead(master_, buffer, capacity, timeoutMs);
    return n < 0 ? 0 : n;  // the far end closes and reopens on a rate change
  }
  bool Write(const void* data, size_t length) override {
    return master_ >= 0 && write(master_, data, length) == static_cast<ssize_t>(length);
  }
  uint32_t LineRate() override {
    termios tio{};
    // Both ends share one set of terminal settings, so the slave kept here shows the rate the
    // updater chose. 0 means the settings could not be read, 1 a rate outside the list.
    if (tcgetattr(slave_, &tio) != 0) return 0;
    switch (cfgetospeed(&tio)) {
      case B9600: return 9600;
      case B19200: return 19200;
      case B38400: return 38400;
      case B57600: return 57600;
      case B115200: return 115200;
      default: return 1;
    }
  }

 private:
  int master_;
  int slave_;  // kept open so the line keeps its settings between the updater's opens
};

}  // namespace

std::unique_ptr<PanelCarrier> MakeTcpCarrier(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still 0, so bind picks a free one and getsockname reads it back. Listening starts
  // before the return, so a client can connect before Accept runs.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return nullptr;
  }
  *port = ntohs(address.sin_port);
  return std::make_unique<StreamCarrier>(fd);
}

std::unique_ptr<PanelCarrier> MakePtyCarrier(std::string* devicePath) {
  int master, slave;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return nullptr;
  termios tio{};
  tcgetattr(slave, &tio);
  // Without raw mode the terminal would echo the panel's bytes back to it, translate line ends and
  // act on control characters inside binary data.
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  *devicePath = name;
  return std::make_unique<PtyCarrier>(master, slave);
}

std::unique_ptr<PanelCarrier> MakeUsbCarrier(const std::string& socketPath, std::atomic<pid_t>* peer) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  // A socket file left by an earlier run would make bind fail.
  unlink(socketPath.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<UsbCarrier>(fd, socketPath, peer);
}

FakePanel::FakePanel(std::unique_ptr<PanelCarrier> carrier, FakePanelConfig config)
    : carrier_(std::move(carrier)), config_(std::move(config)) {}

// The thread uses this object, so it must be joined before the members go.
FakePanel::~FakePanel() { Stop(); }

void FakePanel::Start() { thread_ = std::thread([this] { Run(); }); }

// After a join the thread is no longer joinable, so the destructor may follow an explicit Stop.
void FakePanel::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

FakePanelLog FakePanel::Log() const {
  platform::MutexLock lock(logLock_);
  return log_;
}

// Keeps the first failure only, since later ones may just follow from it. It takes logLock_
// itself, so callers must not hold it.
void FakePanel::Fail(const std::string& what) {
  platform::MutexLock lock(logLock_);
  if (log_.failure.empty()) log_.failure = what;
}

// Waits until at least n bytes are pending; more may be. Only empty reads count towards the limit,
// 20 ms each, and arriving bytes do not reset it: with 100 ms, the sixth empty read ends the wait.
// On failure the bytes already received stay pending.
bool FakePanel::Fill(size_t n, int timeoutMs) {
  uint8_t buffer[65536];
  int waited = 0;
  while (pending_.size() < n) {
    if (waited > timeoutMs) return false;
    const int got = carrier_->Read(buffer, sizeof buffer, 20);
    if (got < 0) return false;
    if (got == 0) {
      // A stop gives up only once the line is quiet: the session may have
      // ended right after writing its last bytes, before this thread read them.
      if (stop_.load()) return false;
      waited += 20;
      continue;
    }
    pending_.insert(pending_.end(), buffer, buffer + got);
    platform::MutexLock lock(logLock_);
    log_.bytesReceived += static_cast<size_t>(got);
  }
  return true;
}

// Needs n bytes in pending_, so a successful Fill(n) or SkipUntil comes first.
std::vector<uint8_t> FakePanel::Take(size_t n) {
  std::vector<uint8_t> out(pending_.begin(), pending_.begin() + static_cast<long>(n));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
  return out;
}

bool FakePanel::Send(const void* data, size_t length) { return carrier_->Write(data, length); }

// A late answer that nobody waits for any more need not hold up the test's
// Stop: the session that asked has ended by then.
bool FakePanel::PauseUnlessStopped(uint32_t ms) {
  // Sleeps in short steps to notice a stop: 25 ms becomes 10, 10 and 5.
  for (uint32_t paused = 0; paused < ms; paused += 10) {
    if (stop_.load()) return false;
    usleep(std::min<uint32_t>(10, ms - paused) * 1000);
  }
  return !stop_.load();
}

// Drops bytes until the marker leads what is pending, answering handshakes
// on the way the way this panel does.
bool FakePanel::SkipUntil(const char* marker) {
  // The marker itself stays in pending_, so the lengths callers fill and take afterwards include
  // it.
  const size_t n = strlen(marker);
  for (;;) {
    if (!Fill(1)) return false;
    if (pending_.size() >= n && memcmp(pending_.data(), marker, n) == 0) return true;
    if (pending_[0] == '$') {
      {
        platform::MutexLock lock(logLock_);
        ++log_.dollars;
      }
      // An older panel stays silent here, but the dollar is still counted.
      if (config_.newer) Send("ACK$", 4);
    } else if (pending_[0] == '?' && config_.usbProbe) {
      Send("ACK?", 4);
    } else if (pending_.size() < n && memcmp(pending_.data(), marker, pending_.size()) == 0) {
      // Only the start of the marker is here, such as "HM" of "HMI". Dropping the H would lose the
      // marker, so the rest is awaited and compared again.
      if (!Fill(n)) return false;
      continue;
    }
    pending_.erase(pending_.begin());
  }
}

void FakePanel::Run() {
  bool connected = false;
  // Waits 20 seconds at most, in steps of 50 ms so that a stop is noticed between them.
  for (int waited = 0; !connected && !stop_.load() && waited < 20000; waited += 50) {
    connected = carrier_->Accept(50);
  }
  if (!connected) {
    Fail("nobody connected");
    return;
  }
  if (config_.newer) {
    RunNewer();
  } else {
    RunOlder();
  }
  // Stay on the line until the test is done, like a panel does; as in
  // Fill, a stop ends it only once the line is quiet, so that the log holds
  // every byte the session wrote before it ended.
  uint8_t sink[4096];
  for (;;) {
    const int got = carrier_->Read(sink, sizeof sink, 20);
    if (got <= 0 && stop_.load()) break;
    if (got < 0) usleep(20 * 1000);  // hung up: nothing comes any more
    if (got <= 0) continue;
    platform::MutexLock lock(logLock_);
    log_.bytesReceived += static_cast<size_t>(got);
    // RunNewer reads no end code, so one sent after it is noticed here, when a read brings just
    // its four bytes FF 00 00 00.
    if (got == 4 && Get32(sink) == 255) log_.sawEndCode = true;
  }
}

// Receives total bytes of blocks (data and CRC-32 each) and answers each.
bool FakePanel::ReceiveBlocks(uint32_t total, bool commandProtocol) {
  uint32_t received = 0;
  int index = 0;
  bool nakDone = false;
  while (received < total) {
    // The total counts data without the CRCs. With blocks of 4096 and a total of 10000 the lengths
    // are 4096, 4096 and 1808, each followed by 4 CRC bytes.
    const size_t length = std::min<size_t>(config_.blockSize, total - received);
    if (!Fill(length + 4)) {
      Fail("block " + std::to_string(index) + " did not arrive");
      return false;
    }
    std::vector<uint8_t> block = Take(length + 4);
    {
      platform::MutexLock lock(logLock_);
      // Logged before the block is judged, so a refused block appears again when it is repeated.
      log_.blockLengths.push_back(static_cast<uint32_t>(length));
    }
    const bool crcGood = Crc(block.data(), length) == Get32(block.data() + length);
    if (index == config_.hangUpAtBlock) {
      carrier_->HangUp();
      return false;
    }
    if (index == config_.stopAtBlock) {
      Send("STOP\0\0\0", 7);
      return false;
    }
    // A refusal leaves index unchanged, so without nakDone the repeated block would be refused for
    // ever. A block with a wrong CRC is refused each time.
    if (!crcGood || (index == config_.nakBlock && !nakDone)) {
      nakDone = nakDone || index == config_.nakBlock;
      refusals_.fetch_add(1);
      Send("NAK\0\0\0\0", 7);
      continue;
    }
    {
      platform::MutexLock lock(logLock_);
      // Only accepted data goes in, without its CRC, so a repeated block appears once.
      log_.stream.insert(log_.stream.end(), block.begin(), block.begin() + static_cast<long>(length));
    }
    received += static_cast<uint32_t>(length);
    if (index == config_.lateBlock && !PauseUnlessStopped(config_.lateMs)) return false;
    Send("ACK\0\0\0\0", 7);
    if (index == config_.hangUpAfterBlock) {
      carrier_->HangUp();
      return false;
    }
    ++index;
  }
  (void)commandProtocol;
  return true;
}

// A request carries its body length L at offset 3 and, behind the L body
// bytes that begin at offset 5, their CRC-32.
bool FakePanel::RequestIntact(const std::vector<uint8_t>& request) {
  const size_t length = static_cast<size_t>(request[3] | request[4] << 8);
  // For a 43-byte request the length must be 34: 5 + 34 + 4. Checking this first keeps the CRC
  // inside the request.
  if (5 + length + 4 != request.size()) return false;
  return Crc(request.data() + 5, length) == Get32(request.data() + 5 + length);
}

void FakePanel::RunNewer() {
  if (!SkipUntil("HMI") || !Fill(43)) return Fail("no first request");
  std::vector<uint8_t> first = Take(43);
  {
    platform::MutexLock lock(logLock_);
    log_.requests.push_back(first);
    log_.requestLineRates.push_back(carrier_->LineRate());
  }
  if (config_.silentAfterHandshake) return;
  const bool firstIntact = RequestIntact(first);
  if (!firstIntact) Fail("the first request's CRC is wrong");
  // The eight option bytes fill offsets 31 to 38, right before the CRC at 39.
  const uint8_t* options = first.data() + 31;
  const bool update = options[0] & 0x01;
  const bool info = options[0] & 0x02;

  std::vector<uint8_t> packet = {'H', 'M', 'I', 50, 0};
  Put32(packet, 0);
  packet.push_back(static_cast<uint8_t>(config_.rates.size()));
  // The body holds 30 bytes besides the rates, so config_.rates needs five entries to make it 50;
  // with 5 bytes before it and the CRC behind, that gives 59.
  for (uint32_t rate : config_.rates) Put32(packet, rate);
  packet.insert(packet.end(), config_.panelPassword, config_.panelPassword + 9);
  Put32(packet, config_.modelCode);
  packet.insert(packet.end(), 4, 0);
  uint8_t returned[8] = {};
  memcpy(returned, options, 8);
  // An empty accepted password lets any through; otherwise it must hold at least eight bytes.
  const bool passwordOk = config_.acceptedPassword.empty() ||
                          memcmp(first.data() + 14, config_.acceptedPassword.data(), 8) == 0;
  if (passwordOk) returned[2] |= 0x02;
  // A damaged request is refused as the protocol lets a panel refuse.
  if (config_.refuse || !firstIntact) returned[2] |= 0x80;
  packet.insert(packet.end(), returned, returned + 8);
  uint32_t crc = Crc(packet.data() + 5, 50);
  if (config_.badInfoCrc) crc ^= 1;
  Put32(packet, crc);
  if (packet.size() != 59) return Fail("information packet is not 59 bytes");
  Send(packet.data(), packet.size());

  if (!SkipUntil("HMI") || !Fill(43)) return Fail("no second request");
  std::vector<uint8_t> second = Take(43);
  {
    platform::MutexLock lock(logLock_);
    log_.requests.push_back(second);
    log_.requestLineRates.push_back(carrier_->LineRate());
  }
  if (!RequestIntact(second)) {
    Fail("the second request's CRC is wrong");
    Send("STOP\0\0\0", 7);
    return;
  }
  usleep(config_.settleMs * 1000);
  if (info && !update) {
    const uint32_t n = static_cast<uint32_t>(config_.infoText.size());
    // This length goes high byte first, unlike Put32: 300 is sent as 00 00 01 2C.
    const uint8_t header[7] = {'A', 'C', 'K', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    Send(header, 7);
    if (!Fill(7) || Take(7) != std::vector<uint8_t>{'A', 'C', 'K', ' ', ' ', ' ', ' '}) {
      return Fail("text header not acknowledged");
    }
    {
      platform::MutexLock lock(logLock_);
      log_.textAcknowledged = true;
    }
    // The text stops at infoStallAt: with 1000 bytes, pieces of 400 and a stall at 600, it sends
    // 400 and then 200. infoPiece must not be 0, or the loop would not advance.
    for (size_t at = 0; at < n && at < config_.infoStallAt; at += config_.infoPiece) {
      Send(config_.infoText.data() + at, std::min({config_.infoPiece, n - at, config_.infoStallAt - at}));
      usleep(100 * 1000);  // one piece per read of the updater
    }
    return;
  }
  if (config_.askControl) {
    Send("ACKCTRL", 7);
    if (!Fill(4) || Take(4) != std::vector<uint8_t>(4, 0)) return Fail("no zero after ACKCTRL");
    platform::MutexLock lock(logLock_);
    log_.sawControlZero = true;
  }
  Send("ACKBAUD", 7);
  if (!Fill(4)) return Fail("no transfer total");
  const std::vector<uint8_t> total = Take(4);
  {
    platform::MutexLock lock(logLock_);
    log_.announcedTotal = Get32(total.data());
    log_.transferLineRate = carrier_->LineRate();
  }
  // False means the transfer broke off, so finished stays unset.
  if (!ReceiveBlocks(Get32(total.data()), false)) return;
  // Marked before it is told: the updater ends on this answer, and a test
  // may look at the log the moment it has.
  {
    platform::MutexLock lock(logLock_);
    log_.finished = true;
  }
  Send("ACKPRN\0", 7);
}

void FakePanel::RunOlder() {
  // A rejected password sends the updater back to the command word, hence the second pass; the
  // rejection happens only on the first.
  for (bool first = true;; first = false) {
    if (!SkipUntil("UPL ")) return Fail(first ? "no command word" : "no command word after the password error");
    Take(4);
    const uint8_t keyReply[7] = {'A', 'C', 'K', config_.modelKey[0], config_.modelKey[1], config_.modelKey[2], 0};
    Send(keyReply, 7);
    if (!Fill(8)) return Fail("no password");
    const std::vector<uint8_t> password = Take(8);
    {
      platform::MutexLock lock(logLock_);
      log_.passwords.push_back(password);
    }
    if (config_.rejectPasswordOnce && first) {
      Send("NAK\0\0\0\0", 7);
      continue;
    }
    break;
  }
  std::vector<uint8_t> announcement = {'A', 'C', 'K', static_cast<uint8_t>(config_.olderRates.size()), 1, 0, 0};
  if (config_.sendRateValues) {
    for (uint32_t rate : config_.olderRates) Put32(announcement, rate);
  }
  Send(announcement.data(), announcement.size());
  // The order matters: Take may run only after Fill has made sure of the four bytes.
  if (!Fill(4) || Take(4) != std::vector<uint8_t>{'B', 'A', 'U', 'D'}) return Fail("no BAUD");
  if (!Fill(4)) return Fail("no rate code");
  {
    platform::MutexLock lock(logLock_);
    log_.sawBaud = true;
    log_.rateCode = Take(4);
  }
  usleep(config_.settleMs * 1000);
  if (!Fill(4)) return Fail("no word after the rate code");
  {
    platform::MutexLock lock(logLock_);
    // The vector Take returns lives until the end of this statement, so the pointer into it is
    // still valid inside Get32.
    log_.afterRateCode = Get32(Take(4).data());
    log_.rateCodeLineRate = carrier_->LineRate();
  }
  Send("ACK\0\0\0\0", 7);
  if (!Fill(4)) return Fail("no image size");
  const uint32_t size = Get32(Take(4).data());
  {
    platform::MutexLock lock(logLock_);
    log_.announcedTotal = size;
    log_.transferLineRate = carrier_->LineRate();
  }
  Send("ACK\0\0\0\0", 7);
  if (!ReceiveBlocks(size, true)) return;
  if (!Fill(4) || Get32(Take(4).data()) != 255) return Fail("no end code");
  platform::MutexLock lock(logLock_);
  log_.sawEndCode = true;
  log_.finished = true;
}

std::vector<uint8_t> OpensslDesEncrypt(const uint8_t key[8], const uint8_t block[8]) {
  std::string command = "printf '";
  for (int i = 0; i < 8; ++i) {
    char octal[8];
    // Every byte becomes a backslash and three octal digits, 255 as \377, so quotes, percent signs
    // and zeros pass through the shell and printf unchanged.
    snprintf(octal, sizeof octal, "\\%03o", block[i]);
    command += octal;
  }
  // Without -nopad the eight bytes would grow to sixteen. Single DES lives in OpenSSL's legacy
  // provider, and naming one provider stops the default from loading by itself, so both are named.
  command += "' | openssl enc -des-ecb -nopad -provider legacy -provider default -K ";
  for (int i = 0; i < 8; ++i) {
    char two[3];
    snprintf(two, sizeof two, "%02x", key[i]);
    command += two;
  }
  command += " 2>/dev/null";
  std::vector<uint8_t> out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    int c;
    while ((c = fgetc(pipe)) != EOF) out.push_back(static_cast<uint8_t>(c));
    pclose(pipe);
  }
  // A missing or failing openssl gives an empty result, which the caller must check for.
  if (out.size() != 8) out.clear();
  return out;
}

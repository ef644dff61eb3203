#include "reflasher/com_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/clock.h"

namespace {

platform::Mutex g_pathLock;
std::map<int, std::string> g_paths;

bool SpeedOf(uint32_t rate, speed_t& speed) {
  static const std::map<uint32_t, speed_t> kRates = {
      {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
      {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
      {921600, B921600}};
  auto it = kRates.find(rate);
  if (it == kRates.end()) return false;
  speed = it->second;
  return true;
}

bool ApplySettings(int fd, uint32_t rate, char parity, int dataBits, int stopBits) {
  termios tio{};
  speed_t speed;
  if (tcgetattr(fd, &tio) != 0 || !SpeedOf(rate, speed)) return false;
  cfmakeraw(&tio);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  switch (dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return false;
  }
  if (parity == 'E' || parity == 'e') {
    tio.c_cflag |= PARENB;
  } else if (parity == 'O' || parity == 'o') {
    tio.c_cflag |= PARENB | PARODD;
  } else if (parity != 'N' && parity != 'n') {
    return false;
  }
  if (stopBits == 2) tio.c_cflag |= CSTOPB;
  // The parity bit is sent but received bytes are not checked, and neither
  // hardware nor software flow control holds the line.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // A line without parity hardware (a pseudo-terminal) drops the parity
    // bit and the C library reports that as a failure; the rate and the
    // character size are what must hold.
    termios applied{};
    if (errno != EINVAL || tcgetattr(fd, &applied) != 0 || cfgetospeed(&applied) != speed ||
        (applied.c_cflag & CSIZE) != (tio.c_cflag & CSIZE)) {
      return false;
    }
  }
  int rts = TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &rts);  // a pseudo-terminal has no modem lines
  tcflush(fd, TCIFLUSH);
  return true;
}

}  // namespace

std::string ComDevicePath(int port) {
  const std::string variable = "REFLASHER_COM" + std::to_string(port);
  if (const char* path = getenv(variable.c_str()); path && *path) return path;
  platform::MutexLock lock(g_pathLock);
  auto it = g_paths.find(port);
  if (it != g_paths.end()) return it->second;
  return "/dev/ttyS" + std::to_string(port - 1);
}

void SetComDevicePath(int port, const std::string& path) {
  platform::MutexLock lock(g_pathLock);
  if (path.empty()) {
    g_paths.erase(port);
  } else {
    g_paths[port] = path;
  }
}

CComPort::~CComPort() { Close(); }

bool CComPort::Open(CComPortOwner* owner, int port, uint32_t rate, char parity, int dataBits, int stopBits,
                    uint32_t /*eventMask*/) {
  owner_ = owner;
  StopMonitoring();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (port < 1) return false;
  int fd = open(ComDevicePath(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  // Not shared: a second updater cannot use the line while we hold it. The
  // lock goes with the descriptor, so a crash cannot leave the line locked.
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || !ApplySettings(fd, rate, parity, dataBits, stopBits)) {
    return false;  // the handle stays until the next open or close
  }
  portNumber_ = port;
  return true;
}

bool CComPort::StartMonitoring() {
  if (fd_ < 0 || IsMonitoring()) return false;
  if (wakePipe_[0] < 0 && pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  stop_.store(false);
  if (!ownThread_) {
    tcflush(fd_, TCIFLUSH);
    served_ = true;
    return true;
  }
  thread_ = std::thread([this] { MonitorThreadProc(); });
  return true;
}

void CComPort::Service() {
  if (served_ && !stop_.load() && !MonitorTurn(0)) served_ = false;
}

void CComPort::Wake() {
  if (wakePipe_[1] >= 0) {
    const char one = 1;
    (void)!write(wakePipe_[1], &one, 1);
  }
}

// The monitor thread never waits for the session, so stopping it can always
// wait for it to end, even from a step that the thread's own bytes caused.
void CComPort::StopMonitoring() {
  stop_.store(true);
  if (thread_.joinable()) {
    Wake();
    thread_.join();
  }
  if (served_) {
    served_ = false;
    WriteChars();  // as the thread does when it stops
  }
  platform::MutexLock lock(writeLock_);
  writeQueue_.clear();
}

void CComPort::Shutdown() { StopMonitoring(); }

// The lock guards only the queue, never a write in progress, so queueing
// does not wait for the line.
bool CComPort::QueueWrite(const void* data, size_t length) {
  if (stop_.load()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  {
    platform::MutexLock lock(writeLock_);
    writeQueue_.emplace_back(bytes, bytes + length);
  }
  Wake();
  return true;
}

void CComPort::Close() {
  StopMonitoring();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  for (int& end : wakePipe_) {
    if (end >= 0) close(end);
    end = -1;
  }
}

void CComPort::MonitorThreadProc() {
  tcflush(fd_, TCIFLUSH);
  while (!stop_.load()) {
    if (!MonitorTurn(-1)) return;
  }
  // What was queued before the stop still goes out (an end code, or a rate
  // code just before the port is reopened at the new rate).
  WriteChars();
}

bool CComPort::MonitorTurn(int waitMs) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
  if (poll(fds, 2, waitMs) < 0) return true;
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (read(wakePipe_[0], drain, sizeof drain) > 0) {
    }
  }
  if (stop_.load()) return true;
  if ((fds[0].revents & POLLIN) && !ReceiveChars()) return false;
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // A hung-up line or a device that was pulled stays so: say it once and
    // stop watching, instead of waiting out the session's time limits.
    owner_->LinkLost();
    return false;
  }
  return WriteChars();
}

bool CComPort::ReceiveChars() {
  uint8_t bytes[512];
  ssize_t n;
  while ((n = read(fd_, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
    if (n < 0) continue;
    for (ssize_t i = 0; i < n; ++i) {
      if (owner_->CollectsRawBytes()) {
        platform::MutexLock lock(receiveLock_);
        owner_->StoreReceivedByte(bytes[i]);
      } else {
        owner_->ParseCommandByte(bytes[i], phase_.load());
      }
    }
  }
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    owner_->LinkLost();  // EIO: the device is gone
    return false;
  }
  return true;
}

bool CComPort::WriteChars() {
  for (;;) {
    std::vector<uint8_t> message;
    {
      platform::MutexLock lock(writeLock_);
      if (writeQueue_.empty()) return true;
      message = std::move(writeQueue_.front());
      writeQueue_.pop_front();
    }
    // Each message starts on a clean line. Output is never purged: every
    // message is drained before the next, and purging a pseudo-terminal's
    // output would drop what its far end has not read.
    tcflush(fd_, TCIFLUSH);
    size_t written = 0;
    uint32_t limit = 1000u * static_cast<uint32_t>(std::min<size_t>(message.size(), 3600000)) + 1000u;
    const uint32_t start = platform::TickCount();
    while (written < message.size()) {
      if (stop_.load()) limit = std::min<uint32_t>(limit, 2000);
      if (platform::TickCount() - start > limit) break;
      ssize_t n = write(fd_, message.data() + written, message.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        owner_->LinkLost();
        return false;
      }
      pollfd out{fd_, POLLOUT, 0};
      if (poll(&out, 1, 100) > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        owner_->LinkLost();
        return false;
      }
    }
    if (written == message.size()) tcdrain(fd_);
    if (written < message.size() && phase_.load() == 2) owner_->ResendCommandBlock();
  }
}

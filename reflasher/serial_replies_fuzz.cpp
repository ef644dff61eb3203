// The panel's answers over a serial line: a whole update and a whole
// information session on a pseudo-terminal, the input arriving in pieces (sized
// by the input) as the port's monitor hands them over. They are handed over and
// the port served on the session's own thread, so a run is the same every time:
// a monitor thread per session cost many times the session's bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "reflasher/com_port.h"
#include "reflasher/testing/session_fuzz_util.h"
#include "reflasher/update_session.h"

namespace {

constexpr int kPort = 1;

// The far end of the line, opened once; the session opens the near end.
int LineMaster() {
  static const int master = [] {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) std::abort();
    SetComDevicePath(kPort, ptsname(fd));
    return fd;
  }();
  return master;
}

class LineHost : public UpdateSessionHost {
 public:
  LineHost(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  CUpdateSessionDlg* session = nullptr;

  int ShowMessage(const std::string&, const std::string&, unsigned) override { return 2; }
  bool AskPassword(std::string& text, const std::function<void()>& whileOpen) override {
    whileOpen();
    text = "pw";
    return true;
  }
  // The handshake sets the wait cursor once the port is open, before it
  // looks for the first answer.
  void SetWaitCursor(bool on) override {
    if (on) Deliver();
  }
  void ProcessEvents() override { Deliver(); }

 private:
  // One piece of the input, byte by byte as the monitor hands them over; what
  // the session wrote is read away so the line never fills.
  void Deliver() {
    char drain[4096];
    while (read(LineMaster(), drain, sizeof drain) > 0) {
    }
    if (!session) return;
    if (at_ >= size_) {
      // Once the panel has made progress, the command protocol has no time
      // limit: a panel that falls silent keeps the session until the user
      // presses Stop, and so does this host a while after the input is spent.
      if (++idleLooks_ == 64) session->PostStop();
      return;
    }
    const uint8_t head = data_[at_++];
    const size_t piece = std::min<size_t>(1 + head % 64, size_ - at_);
    const int phase = head & 0x80 ? 2 : 0;
    for (size_t i = 0; i < piece; ++i) {
      if (session->CollectsRawBytes()) {
        session->StoreReceivedByte(data_[at_ + i]);
      } else {
        session->ParseCommandByte(data_[at_ + i], phase);
      }
    }
    at_ += piece;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  int idleLooks_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LineMaster();
  // The session's clock moves a millisecond at every look, so its limits run
  // out after a bounded number of looks and no input waits in real time.
  static uint32_t now = 0;
  platform::SetTickSource([] { return ++now; });
  for (const bool update : {true, false}) {
    LineHost host(data, size);
    CUpdateSessionDlg session(&host);
    host.session = &session;
    session.mode = kModeCom;
    session.comPort = kPort;
    session.updateFlag = update;
    session.infoOption = !update;
    session.programFolder = "/nonexistent";
    session.comMonitorThread = false;
    SetTimingsWithoutWaits(session.timings);
    session.timings.handshakeRounds = 3;
    session.Run();
  }
  platform::SetTickSource(nullptr);
  return 0;
}

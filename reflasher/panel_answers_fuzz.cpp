// The panel's answers: a whole update session over a transport that answers
// the handshake and then hands the input out in pieces (over Ethernet for an
// update and for the information, and over USB, where each read is scanned
// for a reply's marker), and the serial parser of older panels' replies fed
// the same bytes in both phases. With bit 1 of the first byte the USB panel's
// handshake answer comes from the input too, so an older panel that does not
// say "ACK$" leads into the probe and the command protocol's replies.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/clock.h"
#include "reflasher/external_io.h"
#include "reflasher/testing/session_fuzz_util.h"
#include "reflasher/update_session.h"

namespace {

// Once the panel has made progress, the command protocol has no time limit:
// a panel that falls silent keeps the session until the user presses Stop.
// So does this host, a while after the input is spent.
class QuietHost : public UpdateSessionHost {
 public:
  bool spent = false;
  void Begin(CUpdateSessionDlg* running) {
    session = running;
    spent = false;
    idleLooks_ = 0;
  }
  void ProcessEvents() override {
    if (session && spent && ++idleLooks_ == 64) session->PostStop();
  }
  int ShowMessage(const std::string&, const std::string&, unsigned) override { return 2; }
  bool AskPassword(std::string& text, const std::function<void()>&) override {
    text = "pw";
    return true;
  }
 private:
  CUpdateSessionDlg* session = nullptr;
  int idleLooks_ = 0;
};

// Answers "$" with "ACK$", then gives the input in pieces whose sizes come
// from the input itself. Over USB the session takes its transport for the
// helper's, so there it stands in the helper's place.
template <class Base>
class ScriptedTransport : public Base {
 public:
  ScriptedTransport(const uint8_t* data, size_t size, bool scriptedHandshake, bool* spent)
      : data_(data), size_(size), handshaken_(scriptedHandshake), spent_(spent) {}
  int Open(const std::string&) override { return 1; }
  void Close() override {}
  int QueryStatus() override { return 0; }
  int HasTimedOut() override { return 0; }
  // The helper's open answers 0 when the device opened; a socket's connect 1.
  int Connect() override { return std::is_same_v<Base, CExternalUsbIO> ? 0 : 1; }
  int Write(const void*, uint32_t) override { return 1; }
  int WriteRaw(const void*, uint32_t) override { return 1; }
  int WriteBlock(const void*, uint32_t) override { return 1; }
  int Read(void* buffer, uint32_t capacity) override {
    if (!handshaken_) {
      handshaken_ = true;
      memcpy(buffer, "ACK$", 4);
      return 4;
    }
    if (at_ >= size_) {
      *spent_ = true;
      return 0;
    }
    size_t piece = 1 + data_[at_] % 64;
    ++at_;
    piece = std::min({piece, size_ - at_, static_cast<size_t>(capacity)});
    memcpy(buffer, data_ + at_, piece);
    at_ += piece;
    return static_cast<int>(piece);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool handshaken_;
  bool* spent_;
};

// A panel device that resets, with or without its USB disk.
class FakeUsb : public UsbPlatform {
 public:
  explicit FakeUsb(bool disk) : disk_(disk) {}
  bool ResetPanelDevices() override { return true; }
  bool FindPanelUsbDisk() override { return disk_; }

 private:
  bool disk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The session's clock moves a millisecond at every look, so its limits run
  // out after a bounded number of looks and no input waits in real time.
  static uint32_t now = 0;
  platform::SetTickSource([] { return ++now; });
  QuietHost host;
  FakeUsb usb(size > 0 && (data[0] & 1));
  const struct {
    SessionMode mode;
    bool update;
  } kRuns[] = {{kModeEthernet, true}, {kModeEthernet, false}, {kModeUsb, true}};
  for (const auto& run : kRuns) {
    const bool update = run.update;
    CUpdateSessionDlg session(&host);
    host.Begin(&session);
    session.mode = run.mode;
    session.usb = &usb;
    session.updateFlag = update;
    session.infoOption = !update;
    session.programFolder = "/nonexistent";
    session.makeTransport = [&]() -> std::unique_ptr<CExternalIO> {
      if (run.mode == kModeUsb) {
        return std::make_unique<ScriptedTransport<CExternalUsbIO>>(data, size, size > 0 && (data[0] & 2), &host.spent);
      }
      return std::make_unique<ScriptedTransport<CExternalIO>>(data, size, false, &host.spent);
    };
    SetTimingsWithoutWaits(session.timings);
    session.Run();
    for (int phase : {0, 2}) {
      for (size_t i = 0; i < size; ++i) session.ParseCommandByte(data[i], phase);
    }
  }
  platform::SetTickSource(nullptr);
  return 0;
}

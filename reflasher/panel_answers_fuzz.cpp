// The panel's answers: a whole update session over a transport that answers
// the handshake and then hands the input out in pieces, and the serial
// parser of older panels' replies fed the same bytes in both phases.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "reflasher/update_session.h"

namespace {

class QuietHost : public UpdateSessionHost {
 public:
  int ShowMessage(const std::string&, const std::string&, unsigned) override { return 2; }
  bool AskPassword(std::string& text, const std::function<void()>&) override {
    text = "pw";
    return true;
  }
};

// Answers "$" with "ACK$", then gives the input in pieces whose sizes come
// from the input itself.
class ScriptedTransport : public CExternalIO {
 public:
  ScriptedTransport(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Open(const std::string&) override { return 1; }
  int Connect() override { return 1; }
  int Write(const void*, uint32_t) override { return 1; }
  int WriteRaw(const void*, uint32_t) override { return 1; }
  int WriteBlock(const void*, uint32_t) override { return 1; }
  int Read(void* buffer, uint32_t capacity) override {
    if (!handshaken_) {
      handshaken_ = true;
      memcpy(buffer, "ACK$", 4);
      return 4;
    }
    if (at_ >= size_) return 0;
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
  bool handshaken_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietHost host;
  for (bool update : {true, false}) {
    CUpdateSessionDlg session(&host);
    session.mode = kModeEthernet;
    session.updateFlag = update;
    session.infoOption = !update;
    session.programFolder = "/nonexistent";
    session.makeTransport = [&] { return std::make_unique<ScriptedTransport>(data, size); };
    SessionTimings& t = session.timings;
    t.tickMs = 1;
    t.countdownTicks = 3;
    t.handshakePauseMs = 0;
    t.drainPauseMs = 0;
    t.replyLimitMs = 5;
    t.infoReplyLimitMs = 5;
    session.Run();
    for (int phase : {0, 2}) {
      for (size_t i = 0; i < size; ++i) session.ParseCommandByte(data[i], phase);
    }
  }
  return 0;
}

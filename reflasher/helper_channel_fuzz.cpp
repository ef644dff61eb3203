// What the USB helper sends back: its messages on the socket pair (of any
// length, for any sequence, or its end closed) and the words it leaves in the
// request block (the done flag, the result, the data's offset). The helper is
// played in this process from the input, so no process starts and nothing
// waits: whatever it answers, every transfer must end, stay inside the block
// and the caller's buffer, and report no more bytes than were asked for.
//
// Input: for each request the played helper takes a control byte (bit 0:
// answer; bit 1: a late answer to an earlier request first; bit 2: a message
// of the wrong length first; bit 3: close its end; bit 4: write the block's
// words), then, with bit 4, 12 bytes for the three words; the helper's own
// first message (ready) is taken the same way.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "platform/clock.h"
#include "reflasher/external_io.h"
#include "reflasher/helper_channel.h"

namespace {

class PlayedHelper : public CExternalUsbIO {
 public:
  PlayedHelper(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  int Start(int channel) {
    if (!MapBlock(-1)) {
      close(channel);
      return 0;
    }
    Answer(0);
    return AdoptHelper(channel, -1);
  }

 protected:
  bool PostMessage(const uint8_t* message, size_t length) override {
    if (closed_ || length != kHelperMessageSize) {
      errno = EPIPE;
      return false;
    }
    Answer(GetWord(message, 4));
    return true;
  }

  // One block for the whole run: mapping and releasing 128 KiB per input
  // cost more than everything else the input does.
  uint8_t* MapBlockView(int) override {
    static uint8_t* const block = new uint8_t[kHelperSharedMemorySize];
    return block;
  }
  void UnmapBlockView(uint8_t*) override {}

  ssize_t TakeMessage(uint8_t* message, size_t capacity, uint32_t) override {
    if (queue_.empty()) {
      if (closed_) return 0;
      errno = EAGAIN;
      return -1;
    }
    const std::vector<uint8_t> next = std::move(queue_.front());
    queue_.pop_front();
    const size_t n = std::min(capacity, next.size());
    std::memcpy(message, next.data(), n);
    return static_cast<ssize_t>(n);
  }

 private:
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

  void Queue(uint32_t code, uint32_t sequence, size_t length) {
    std::vector<uint8_t> message(length, 0);
    uint8_t words[kHelperMessageSize];
    PutWord(words, 0, code);
    PutWord(words, 4, sequence);
    std::memcpy(message.data(), words, std::min(length, sizeof words));
    queue_.push_back(std::move(message));
  }

  // The helper's answer to the request of this sequence, as the input says.
  void Answer(uint32_t sequence) {
    const uint8_t control = Next();
    if (control & 0x10) {
      uint8_t* block = Block();
      for (size_t word : {kHelperDoneWord, kHelperResultWord, kHelperOffsetWord}) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Next()) << (8 * i);
        PutWord(block, word, value);
      }
    }
    if (control & 0x02) Queue(0, sequence - 1, kHelperMessageSize);
    if (control & 0x04) Queue(0, sequence, control & 0x20 ? kHelperMessageSize - 1 : 1);
    if (control & 0x01) Queue(0, sequence, kHelperMessageSize);
    if (control & 0x08) closed_ = true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  std::deque<std::vector<uint8_t>> queue_;
  bool closed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every look at the clock is a second later: a helper that never answers
  // runs out the limits after a few looks, not in real time.
  static uint32_t now = 0;
  platform::SetTickSource([] { return now += 1000; });
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  {
    PlayedHelper helper(data, size);
    if (helper.Start(ends[0])) {
      helper.OpenDevice();
      const uint8_t out[16] = {'$'};
      helper.SendData(out, sizeof out);
      helper.RequestStatus();
      // Reads of every size the session asks for, each into a buffer of
      // exactly that size, so a byte past it is caught. The buffers are made
      // once: filling 128 KiB twice per input cost more than the rest.
      static const uint32_t kCapacities[] = {7u, 64u, 512u, 8192u, kHelperDataMax, kHelperDataMax + 1};
      static std::vector<uint8_t> buffers[std::size(kCapacities)];
      for (size_t i = 0; i < std::size(kCapacities); ++i) {
        const uint32_t capacity = kCapacities[i];
        if (buffers[i].size() != capacity) buffers[i].resize(capacity);
        const int got = helper.ReceiveData(buffers[i].data(), capacity);
        if (got > static_cast<int>(capacity)) std::abort();
      }
      helper.CloseDevice();
    }
  }
  close(ends[1]);
  platform::SetTickSource(nullptr);
  return 0;
}

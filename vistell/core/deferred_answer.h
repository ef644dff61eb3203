// A read of the panel that a window asks for while it refreshes, under the
// view lock: the read waits for the panel on the deferred requests' thread
// (DeferPanelRequest), in the order the requests came, and the window takes
// its answer at a later refresh, under the lock again. At most one is on its
// way; a window closed meanwhile leaves its answer to nobody, and a session
// that ends drops the read with the queue.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/reply_buffer.h"

// What most reads bring: the driver call's result, the bytes it wrote and,
// for reads that answer one, a value.
struct PanelReadAnswer {
  int result = 0;
  std::vector<uint8_t> bytes;
  uint32_t value = 0;
  // The panel answered the read, with or without something to take
  // (PanelAnsweredLast on the thread that read).
  bool fromPanel = false;
};

// The payload a read hands out, copied: empty when none came.
inline std::vector<uint8_t> ReplyBytes(int (*read)(uint8_t** out)) {
  ReplyBuffer buffer;
  const int n = read(buffer.Out());
  if (n <= 0 || !buffer) return {};
  return std::vector<uint8_t>(buffer.get(), buffer.get() + n);
}

template <typename Answer>
class DeferredAnswer {
 public:
  // Queues `read`, which fills an answer away from the window; false, and
  // nothing queued, while the last one is still on its way.
  bool Ask(std::function<void(Answer&)> read) {
    if (slot_) return false;
    auto slot = std::make_shared<Slot>();
    askedAt_ = DeferPanelRequest([slot, read = std::move(read)] {
      Answer answer{};
      read(answer);
      std::lock_guard<std::mutex> hold(slot->lock);
      slot->answer = std::move(answer);
      slot->done = true;
    });
    slot_ = std::move(slot);
    return true;
  }
  // The answer once it came, taken once; nothing while it is on its way.
  std::optional<Answer> Take() {
    if (!slot_) return std::nullopt;
    std::unique_lock<std::mutex> hold(slot_->lock);
    if (!slot_->done) return std::nullopt;
    std::optional<Answer> answer(std::move(slot_->answer));
    hold.unlock();
    slot_.reset();
    return answer;
  }
  bool Asking() const { return slot_ != nullptr; }
  // When the read on its way, or the one taken last, went to the panel
  // (what DeferPanelRequest returned).
  const RequestMoment& AskedAt() const { return askedAt_; }
  // The answer on its way is no longer wanted.
  void Forget() { slot_.reset(); }

 private:
  struct Slot {
    std::mutex lock;
    bool done = false;
    Answer answer{};
  };
  std::shared_ptr<Slot> slot_;
  RequestMoment askedAt_;
};

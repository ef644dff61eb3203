// Test control: after each render the Drawing thread also renders the frame
// whole and compares the window's pixels, so a test can tell that redrawing
// only the changed elements gives the frame a whole render gives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CEmuPainter;

class WholeFrameCheck {
 public:
  void SetOn(bool on) { on_.store(on); }
  bool On() const { return on_.load(std::memory_order_relaxed); }
  // The frames compared, and those that differed.
  uint64_t Checked() const { return checked_.load(); }
  uint64_t Wrong() const { return wrong_.load(); }
  // Drawing thread, under the view lock, after a render was presented:
  // compares the window's pixels with those after `renderWhole` rendered and
  // presented the whole frame. True when they differed; the window then
  // holds the whole render.
  bool Check(CEmuPainter& painter, const std::function<void()>& renderWhole);

 private:
  std::atomic<bool> on_{false};
  std::atomic<uint64_t> checked_{0};
  std::atomic<uint64_t> wrong_{0};
  // Drawing thread only: the window as shown and as a whole render gives it.
  std::vector<uint32_t> shown_, whole_;
};

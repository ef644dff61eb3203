// The panel-rendered picture with the session's threads: the row request
// waits for the panel on the Processing thread outside the view lock, so a
// frame can be drawn meanwhile; the answer lands in the picture at the next
// refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vistell/core/deferred_requests.h"
#include "vistell/elements/move_picture_box.h"
#include "vistell/elements/testing/process_test_util.h"

namespace {

// A panel that holds its answer to a picture request until the test lets
// it go.
class SlowPanel : public ItemPanel {
 public:
  int ReadImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t** out) override {
    std::unique_lock<std::mutex> hold(lock_);
    asked_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return answer_; });
    hold.unlock();
    return ItemPanel::ReadImage(x0, y0, x1, y1, out);
  }
  bool WaitAsked() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [this] { return asked_; });
  }
  void Answer() {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool answer_ = false;
};

TEST(PanelPictureThread, FramesGoOnWhileThePanelTakesItsTime) {
  GfxSession session(65536);
  std::atomic<uint32_t> tick{1000};
  platform::SetTickSource([&] { return tick.load(); });
  SlowPanel panel;
  panel.images.push_back(MakePicture(4, 1, 16, std::vector<uint8_t>(8, 0x1F)));
  auto picture = MakeElement<CMovePart7Box>(0x70007, {{"Width", "4"}, {"Height", "2"}});
  ASSERT_TRUE(picture);
  std::mutex viewLock;

  // The Processing thread: a refresh under the view lock, then the queued
  // requests without it.
  std::thread processing([&] {
    {
      std::lock_guard<std::mutex> hold(viewLock);
      tick += 200;
      picture->Refresh();
    }
    RunDeferredPanelRequests();
  });
  EXPECT_TRUE(panel.WaitAsked());
  // The panel has not answered: the Drawing thread still gets its frame.
  {
    std::unique_lock<std::mutex> hold(viewLock, std::defer_lock);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!hold.try_lock() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(hold.owns_lock()) << "the view lock is held while the panel answers";
    if (hold.owns_lock()) {
      EXPECT_TRUE(picture->IsWaiting());
      Painted frame(*picture);
      EXPECT_EQ(frame.At(0, 0), g_GfxTransparentKey);
    }
  }
  panel.Answer();
  processing.join();
  {
    std::lock_guard<std::mutex> hold(viewLock);
    picture->Refresh();
    EXPECT_EQ(picture->GetRowIndex(), 1u);
    Painted frame(*picture);
    EXPECT_EQ(frame.At(0, 0), 0x1F1F);
  }
  platform::SetTickSource(nullptr);
}

}  // namespace

/*
 * Sends message boxes and beeps to whichever UiServices is installed, found through one atomic
 * pointer, or to a console object while that pointer is null. The recorder keeps its state under
 * one mutex, and one condition variable serves both directions: a new box wakes WaitForBoxes, and
 * Release wakes a held MessageBox.
 */
#include "platform/ui_services.h"

#include <atomic>
#include <cstdio>

#include "platform/codepage.h"

namespace platform {
namespace {

class ConsoleUiServices : public UiServices {
 public:
  // Only the low four bits of type choose the result: 0x24 masks to 4 and returns 7, 0x21 masks to
  // 1 and returns 1.
  int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) override {
    std::string line = WideToUtf8(caption) + ": " + WideToUtf8(text) + "\n";
    fputs(line.c_str(), stderr);
    // Questions get the cautious answer when nobody can be asked.
    return (type & 0xF) == 4 ? 7 : 1;
  }
  void Beep(unsigned) override {}
};

ConsoleUiServices g_console;
std::atomic<UiServices*> g_services{nullptr};

}  // namespace

UiServices& Ui() {
  UiServices* s = g_services.load(std::memory_order_acquire);
  return s ? *s : g_console;
}

// The release store pairs with the acquire load in Ui(), so a caller on another thread sees the
// object fully built.
void SetUiServices(UiServices* services) { g_services.store(services, std::memory_order_release); }

int RecordingUiServices::MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) {
  UniqueLock lock(mutex_);
  boxes_.push_back({text, caption, type});
  cv_.notify_all();
  // Waiting gives up the mutex, so SetAnswer can still change what a held box returns.
  cv_.wait(lock, [this]() REQUIRES(mutex_) { return !held_; });
  return answer_;
}

void RecordingUiServices::Beep(unsigned type) {
  MutexLock lock(mutex_);
  beeps_.push_back(type);
}

void RecordingUiServices::SetAnswer(int answer) {
  MutexLock lock(mutex_);
  answer_ = answer;
}

void RecordingUiServices::Hold() {
  MutexLock lock(mutex_);
  held_ = true;
}

void RecordingUiServices::Release() {
  {
    MutexLock lock(mutex_);
    held_ = false;
  }
  cv_.notify_all();
}

void RecordingUiServices::WaitForBoxes(size_t n) {
  UniqueLock lock(mutex_);
  cv_.wait(lock, [&]() REQUIRES(mutex_) { return boxes_.size() >= n; });
}

std::vector<RecordingUiServices::Box> RecordingUiServices::Boxes() const {
  MutexLock lock(mutex_);
  return boxes_;
}

std::vector<unsigned> RecordingUiServices::Beeps() const {
  MutexLock lock(mutex_);
  return beeps_;
}

}  // namespace platform

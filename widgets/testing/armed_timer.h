// A timer a test arms for what may happen while it runs (a dialog to
// answer, a window to close). It is disarmed when the object goes, so what
// did not happen in one test cannot act on the windows of the next.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace widgets::testing {

class [[nodiscard]] ArmedTimer {
 public:
  // Runs `action` once, `ms` from now.
  static ArmedTimer Once(int ms, std::function<void()> action) { return ArmedTimer(ms, true, std::move(action)); }
  // Runs `action` every `ms` until disarmed.
  static ArmedTimer Every(int ms, std::function<void()> action) { return ArmedTimer(ms, false, std::move(action)); }

  ArmedTimer(ArmedTimer&&) = default;
  ArmedTimer& operator=(ArmedTimer&&) = default;
  ArmedTimer(const ArmedTimer&) = delete;
  ArmedTimer& operator=(const ArmedTimer&) = delete;
  ~ArmedTimer() = default;

 private:
  ArmedTimer(int ms, bool once, std::function<void()> action) : timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(once);
    QObject::connect(timer_.get(), &QTimer::timeout, std::move(action));
    timer_->start(ms);
  }

  std::unique_ptr<QTimer> timer_;
};

}  // namespace widgets::testing

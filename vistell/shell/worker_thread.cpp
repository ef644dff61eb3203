#include "vistell/shell/worker_thread.h"

#include <system_error>

#include "vistell/shell/qt_ui_services.h"

bool WorkerThreadBlock::Start(std::function<void()> body) {
  Stop();
  run_.store(1);
  // Cleared before the thread exists: a body that ends at once still leaves
  // its done flag set.
  done_.store(0);
  try {
    thread_ = std::thread([this, body = std::move(body)] {
      body();
      done_.store(1);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WorkerThreadBlock::Stop() {
  if (!thread_.joinable()) return;
  run_.store(0);
  QtUiServices::JoinGuard guard;
  thread_.join();
  done_.store(1);
}

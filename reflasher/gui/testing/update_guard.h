// Ends an update that would not end (a Stop that does not stop it, a panel
// that refuses every block for ever) by closing the main dialog, so that a
// dialog test fails in seconds instead of hanging.
#pragma once

#include <QTimer>

#include <cstdint>

#include "platform/clock.h"
#include "reflasher/gui/testing/fake_panel_server.h"
#include "reflasher/gui/updater_dialog.h"

class UpdateGuard {
 public:
  static constexpr uint32_t kUpdateLimitMs = 20000;
  static constexpr int kMostRefusals = 20;

  // Watches from now on; panel may be null (then only the time counts).
  UpdateGuard(CUpdaterDlg& dialog, const FakePanelServer* panel) : start_(platform::TickCount()) {
    QObject::connect(&timer_, &QTimer::timeout, &dialog, [this, &dialog, panel] {
      if (ranOut_ != nullptr) return;
      if (platform::TickCount() - start_ > kUpdateLimitMs) {
        ranOut_ = "the update ran too long";
      } else if (panel != nullptr && panel->Refusals() > kMostRefusals) {
        ranOut_ = "the panel refused block after block";
      } else {
        return;
      }
      dialog.RequestClose();
    });
    timer_.start(50);
  }
  // Why the update was ended, or null when it ended by itself.
  const char* RanOut() const { return ranOut_; }
  uint32_t ElapsedMs() const { return platform::TickCount() - start_; }

 private:
  const uint32_t start_;
  const char* ranOut_ = nullptr;
  QTimer timer_;
};

// The shared dialog, closed every way but by its own buttons, in each of its
// states: idle it ends as Cancel; while it waits Escape waits, and while its
// Cancel is disabled the window manager's close waits too; a window another
// program destroyed cannot wait, and stops the wait and ends as Cancel.
#include "widgets/dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <string>

#include "widgets/testing/closing_ways.h"

namespace {

// A dialog that waits while told to: its Cancel is disabled meanwhile (a
// search), or stays enabled (a window over an update, whose close is Stop).
class WaitingDialog : public widgets::Dialog {
 public:
  explicit WaitingDialog(bool cancelOffWhileWaiting) : cancelOff_(cancelOffWhileWaiting) {
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetCancelButton(cancel_);
    connect(this, &QDialog::finished, [this](int result) { ended = result; });
  }
  void Wait(bool on) {
    waiting_ = on;
    cancel_->setEnabled(!(on && cancelOff_));
  }
  int stops = 0;
  int ended = -1;  // the result it ended with; -1 while it runs

 protected:
  bool Waiting() const override { return waiting_; }
  void StopWaiting() override {
    ++stops;
    waiting_ = false;
  }

 private:
  bool cancelOff_;
  bool waiting_ = false;
  QPushButton* cancel_;
};

TEST(Dialog, EachWayOfClosingEndsAsCancelOrWaitsInEachState) {
  enum State { kIdle, kSearching, kUpdating };
  const char* const names[] = {"idle", "searching (Cancel disabled)", "updating (Stop enabled)"};
  for (const State state : {kIdle, kSearching, kUpdating}) {
    for (const widgets::testing::ClosingWay& way : widgets::testing::ClosingWays()) {
      SCOPED_TRACE(std::string(names[state]) + ", " + way.name);
      WaitingDialog dialog(state == kSearching);
      dialog.show();
      dialog.Wait(state != kIdle);
      way.close(dialog);
      QCoreApplication::processEvents();
      const std::string how = way.name;
      const bool waits = (state != kIdle && how == "Escape") || (state == kSearching && how == "closed");
      EXPECT_EQ(waits ? -1 : QDialog::Rejected, dialog.ended);
      EXPECT_EQ(!waits && state != kIdle ? 1 : 0, dialog.stops) << "stops of the wait";
      if (!waits) continue;
      // The wait over, the same close ends the dialog as Cancel.
      dialog.Wait(false);
      way.close(dialog);
      QCoreApplication::processEvents();
      EXPECT_EQ(QDialog::Rejected, dialog.ended);
    }
  }
}

}  // namespace

// The session's threads around one desktop: the poll writes the panel's
// state while the Processing thread refreshes and the Drawing thread renders,
// both under the view lock, as the session runs them.
#include <atomic>
#include <mutex>
#include <thread>

#include "desktop_fixture.h"
#include "platform/timeout.h"
#include "scenario.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"

namespace {

using DesktopThreads = DesktopTest;

TEST_F(DesktopThreads, PollRefreshAndFramesRunTogether) {
  OpenDrawn(kScenarioProject, 1);
  ASSERT_NE(desktop->GetCurrentScreen(), nullptr);
  driver.screens = {Record(1), Record(3, 0, 40, 30, 200, 120)};
  std::mutex viewLock;
  std::atomic<bool> stop{false};
  g_SessionLink.Open();
  // Runs without the view lock. The flags' periods are different primes, so they meet in changing
  // combinations: at i = 35 the screen saver and the message are both set, at i = 77 the screen
  // saver and the audio window.
  std::thread poll([&] {
    for (int i = 0; i < 400; ++i) {
      PanelStatus.screenSaver = i % 7 == 0;
      PanelStatus.message[0] = i % 5 == 0 ? 3 : 0;
      PanelStatus.audioWindow = i % 11 == 0;
      PanelStatus.windowX = i % 50;
      g_RemoteLock = i % 13 == 0;
      // The link is lost on one pass and resumed on the next, so the other threads can meet the
      // state between. The last loss is at i = 391 and its resume at 392, before the loop ends.
      if (i % 17 == 0) {
        g_SessionLink.LinkLost();
        g_SessionLink.TryStarted();
      } else if (i % 17 == 1) {
        g_SessionLink.ResumeWith(0, 0);
        g_SessionLink.PollTaken(static_cast<uint64_t>(i), 22, true, platform::TimeoutTickCount());
      }
      g_PanelBusy = i % 19 == 0;
    }
    stop = true;
  });
  std::thread processing([&] {
    while (!stop) {
      std::lock_guard<std::mutex> hold(viewLock);
      desktop->Refresh();
    }
  });
  std::thread drawing([&] {
    // Renders at least three frames even if the poll has finished before this thread first runs.
    for (int frames = 0; !stop || frames < 3; ++frames) {
      std::lock_guard<std::mutex> hold(viewLock);
      desktop->RenderFrame();
    }
  });
  poll.join();
  processing.join();
  drawing.join();
  EXPECT_EQ(desktop->GetCurrentScreen()->GetId(), 1);
}

}  // namespace

/*
 * Counts XKB bell notices on a display connection of its own: the constructor selects the events
 * and starts a thread that raises an atomic count, which the public methods only read.
 */
#include "tests/e2e/x_bell.h"

// Xlib's macros (None, KeyPress, Bool...) stay in this file.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "platform/testing/run_command.h"

namespace e2e {

struct BellCounter::Listener {
  explicit Listener(const std::string& name) {
    display = XOpenDisplay(name.c_str());
    if (display == nullptr) return;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // On failure `display` goes back to null, so `Listening()` is false and the destructor has
    // nothing to join or close.
    if (!XkbQueryExtension(display, &opcode, &xkbEvent, &error, &major, &minor) ||
        !XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
      XCloseDisplay(display);
      display = nullptr;
      return;
    }
    // The round trip makes the server take the selection before the constructor returns; a bell
    // rung right after it would otherwise be missed.
    XSync(display, False);
    thread = std::thread([this] { Listen(); });
  }
  ~Listener() {
    stop = true;
    // Joined before the close, as `Listen()` still uses the connection.
    if (thread.joinable()) thread.join();
    if (display != nullptr) XCloseDisplay(display);
  }
  // Only this thread touches the connection once it runs.
  void Listen() {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    while (!stop) {
      // Drains Xlib's own queue first: events already read from the socket would not wake `poll`.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == xkbEvent && reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify) ++count;
      }
      // The timeout lets `stop` be seen within about 50 ms when no events come.
      poll(&p, 1, 50);
    }
  }

  Display* display = nullptr;
  int xkbEvent = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> count{0};
  std::thread thread;
};

BellCounter::BellCounter(const std::string& display) : listener_(std::make_unique<Listener>(display)) {}
BellCounter::~BellCounter() = default;
bool BellCounter::Listening() const { return listener_->display != nullptr; }
int BellCounter::Count() const { return listener_->count.load(); }
// `count` is the total since construction: after 2 bells, waiting for one more takes 3.
bool BellCounter::WaitFor(int count, int timeoutMs) const {
  return platform::PollUntil([&] { return listener_->count.load() >= count; }, timeoutMs, 10);
}

}  // namespace e2e

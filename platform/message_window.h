// Window messages without windows: a MessageWindow is a handle that messages
// can be posted to from any thread or process, and whose procedure runs on
// the thread that made it, inside PumpMessages. Posting goes through a Unix
// datagram socket named by the handle; the owner's loop waits on poll(), and
// can watch other descriptors on the same loop so that their readiness turns
// into calls on that thread (the way socket notices arrive as messages).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace platform {

using WindowHandle = uint64_t;

constexpr uint32_t WM_USER = 0x0400;

class MessageWindow {
 public:
  using Procedure = std::function<int64_t(MessageWindow& window, uint32_t message, uint64_t wParam, int64_t lParam)>;
  // Called with the poll() bits that fired.
  using ReadyHandler = std::function<void(int fd, short revents)>;

  // A window belongs to the thread that makes it and must be destroyed on
  // that thread, as its messages are handled there.
  MessageWindow(std::string className, Procedure procedure);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // False when the window's socket could not be made (posting then fails).
  bool ok() const { return fd_ >= 0; }
  WindowHandle Handle() const { return handle_; }
  const std::string& ClassName() const { return className_; }

  // Calls the procedure at once, on the calling thread.
  int64_t SendMessage(uint32_t message, uint64_t wParam, int64_t lParam);

  // Owner thread only. Adds events (POLLIN, POLLOUT...) to what is watched on
  // fd. A reported bit leaves the watch until it is asked for again, so a
  // handler that does not read is not called in a loop.
  void Watch(int fd, short events, ReadyHandler handler);
  void Unwatch(int fd);

 private:
  friend int PumpMessages(int timeoutMs);
  struct WatchEntry {
    short events = 0;
    ReadyHandler handler;
  };

  std::string className_;
  Procedure procedure_;
  WindowHandle handle_ = 0;
  int fd_ = -1;
  std::thread::id thread_;
  std::map<int, WatchEntry> watches_;
};

// Posts a message to a window of this or another process of the same user;
// false when there is no such window or its queue is full.
bool PostMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// Handles the messages and descriptor notices of the calling thread's
// windows: waits up to timeoutMs (-1: without limit) for the first, then
// takes everything that is ready. Returns how many were handled.
int PumpMessages(int timeoutMs);

}  // namespace platform

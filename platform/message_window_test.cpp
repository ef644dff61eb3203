/*
 * Checks posting, pumping and watching with real sockets, a pipe, threads and a child process.
 * Each test owns a Recorder whose procedure stores what arrives; the test thread must pump, since
 * posted messages otherwise stay queued in the socket. A pump count or the stored list then shows
 * the outcome.
 */
#include "platform/message_window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <tuple>
#include <vector>

namespace {

using platform::MessageWindow;

// The procedure captures this, so a Recorder must stay where it was made. seen is declared first
// and so outlives the window that writes to it.
struct Recorder {
  std::vector<std::tuple<uint32_t, uint64_t, int64_t>> seen;
  MessageWindow window{"Test Window", [this](MessageWindow&, uint32_t m, uint64_t w, int64_t l) -> int64_t {
                         seen.emplace_back(m, w, l);
                         return 7;
                       }};
  // Pumps until n messages arrived or a second passed.
  void PumpUntil(size_t n) {
    for (int i = 0; i < 100 && seen.size() < n; ++i) platform::PumpMessages(10);
  }
};

TEST(MessageWindow, PostedMessagesArriveInOrderOnTheOwnerThread) {
  Recorder r;
  ASSERT_TRUE(r.window.ok());
  std::thread poster([h = r.window.Handle()] {
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(platform::PostMessage(h, platform::WM_USER + i, i, -int64_t{i}));
  });
  // All five messages are queued before the owner first pumps.
  poster.join();
  r.PumpUntil(5);
  ASSERT_EQ(r.seen.size(), 5u);
  EXPECT_EQ(r.seen[4], std::make_tuple(platform::WM_USER + 4, uint64_t{4}, int64_t{-4}));
  EXPECT_EQ(r.window.SendMessage(1, 2, 3), 7);
}

TEST(MessageWindow, PostingToAGoneWindowFails) {
  platform::WindowHandle handle;
  {
    Recorder r;
    handle = r.window.Handle();
    EXPECT_TRUE(platform::PostMessage(handle, 1, 0, 0));
  }
  EXPECT_FALSE(platform::PostMessage(handle, 1, 0, 0));
  EXPECT_EQ(platform::PumpMessages(0), 0);
}

TEST(MessageWindow, AnotherProcessCanPost) {
  Recorder r;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves the child without running the test's destructors or the rest of the suite; the
  // exit status carries the result.
  if (child == 0) ::_exit(platform::PostMessage(r.window.Handle(), 1025, 99, 1) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  r.PumpUntil(1);
  ASSERT_EQ(r.seen.size(), 1u);
  EXPECT_EQ(std::get<1>(r.seen[0]), 99u);
}

TEST(MessageWindow, WatchedDescriptorReportsOnceUntilAskedAgain) {
  Recorder r;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int calls = 0;
  r.window.Watch(fds[0], POLLIN, [&](int, short revents) {
    ++calls;
    EXPECT_TRUE(revents & POLLIN);
  });
  EXPECT_EQ(platform::PumpMessages(0), 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(platform::PumpMessages(1000), 1);
  EXPECT_EQ(platform::PumpMessages(0), 0);  // still readable, but not asked for
  EXPECT_EQ(calls, 1);
  // The byte is still unread, so asking again reports it at once through the lambda kept from the
  // first call.
  r.window.Watch(fds[0], POLLIN, nullptr);
  EXPECT_EQ(platform::PumpMessages(0), 1);
  EXPECT_EQ(calls, 2);
  r.window.Unwatch(fds[0]);
  EXPECT_EQ(platform::PumpMessages(0), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(MessageWindow, WindowsOfAnotherThreadAreNotPumpedHere) {
  Recorder r;
  std::thread other([h = r.window.Handle()] {
    EXPECT_TRUE(platform::PostMessage(h, 5, 0, 0));
    // This thread has made no window, so its pump has nothing to poll and returns 0.
    EXPECT_EQ(platform::PumpMessages(20), 0);
  });
  other.join();
  r.PumpUntil(1);
  EXPECT_EQ(r.seen.size(), 1u);
}

}  // namespace

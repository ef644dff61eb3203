#include "vistell/core/reply_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "vistell/core/desktop_window.h"
#include "vistell/core/system_window_registry.h"

namespace {

// A driver operation of the uint8_t** kind: hands over a new buffer.
int Hand(uint8_t** out, uint8_t value) {
  *out = AllocRpcBuffer(4);
  std::memset(*out, value, 4);
  return 4;
}

// Every buffer goes exactly once; ASan reports a leak or a second free.
TEST(ReplyBuffer, OwnsWhatTheDriverHandsOverOnEveryPath) {
  ReplyBuffer reply;
  EXPECT_FALSE(reply);
  ASSERT_EQ(Hand(reply.Out(), 1), 4);
  EXPECT_EQ(reply.get()[3], 1);
  // Asking again frees the first buffer before the second comes.
  ASSERT_EQ(Hand(reply.Out(), 2), 4);
  EXPECT_EQ(reply.get()[0], 2);

  ReplyBuffer moved(std::move(reply));
  EXPECT_FALSE(reply);
  EXPECT_EQ(moved.get()[0], 2);
  uint8_t* handed = moved.Release();
  EXPECT_FALSE(moved);
  // A released buffer goes on to a new owner whole.
  const ReplyBuffer taken(handed);
  EXPECT_EQ(taken.get()[0], 2);
}

// Without the window library nothing opens and sizes read 0.
TEST(SystemWindowRegistry, WithoutRegistrationsNothingOpens) {
  ClearSystemWindowRegistry();
  SetWindowSystemHooks({});
  EXPECT_EQ(CreateSystemWindow("CHmiSubWin", RECT{0, 0, 9, 9}, nullptr), nullptr);
  EXPECT_EQ(SystemWindowSize("CDateTimeWin").width, 0);
  EXPECT_EQ(SystemWindowTitleHeight(), 0);

  struct Window : CDesktopWindow {
    using CDesktopWindow::CDesktopWindow;
    void SetCollapsed(int) override {}
    int GetTitleHeight() const override { return 0; }
    void SetTitleHeight(int) override {}
    CDesktopWindow* SetTitleColor(uint32_t) override { return this; }
  };
  RegisterSystemWindow("CHmiSubWin", [](const RECT& r, CHmiView* p) { return new Window(r, p); });
  CDesktopWindow* made = CreateSystemWindow("CHmiSubWin", RECT{0, 0, 9, 9}, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRect().right, 9);
  delete made;
  RegisterSystemWindow("CHmiSubWin", nullptr);
  EXPECT_FALSE(IsSystemWindowRegistered("CHmiSubWin"));
  ClearSystemWindowRegistry();
}

}  // namespace

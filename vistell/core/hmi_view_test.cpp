/*
 * Checks how view trees route input and how the message queue stores and delivers it. Test windows
 * append each handled event to a shared log, and the tests compare that log with the expected
 * order of receivers. The fixture builds a desktop with two overlapping windows, A below B, and
 * feeds messages straight into the desktop's HandleMessage. The queue tests install a global queue
 * under the view-message lock and delete it again at their end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistell/core/hmi_multi_view.h"
#include "vistell/core/message_queue.h"

namespace {

// Shared by all test windows, so it records the order across windows as well as the events
// themselves; the fixture clears it before each test.
std::vector<std::string> g_calls;

// A window that logs its input and has a title bar along its top 10 rows.
class TestWindow : public CHmiMultiView {
 public:
  TestWindow(const char* name, RECT rect, CHmiView* parent, bool titleBar = true)
      : CHmiMultiView(rect, parent), name_(name), titleBar_(titleBar) {}
  // Tests only the lower limit of the bar and ignores x, because the dispatcher asks after the
  // point has already been found inside the window.
  int HitTitleBar(int, int y) override { return titleBar_ && y <= rect_.top + 9 ? 1 : 0; }
  void PenDown(uint32_t, int x, int y) override { Log("down", x, y); }
  void PenUp(uint32_t, int x, int y) override { Log("up", x, y); }
  void PenMove(uint32_t, int x, int y) override { Log("move", x, y); }
  void KeyDown(uint32_t wparam, uint32_t) override { g_calls.push_back(name_ + ":key" + std::to_string(wparam)); }
  void Move(int left, int top, int width, int height) override {
    // Inverse of the size computed in MoveChildren: left 15 and width 10 give right 24, as both
    // edges are inclusive.
    rect_ = RECT{left, top, left + width - 1, top + height - 1};
  }

 private:
  void Log(const char* what, int x, int y) {
    g_calls.push_back(name_ + ":" + what + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
  }
  std::string name_;
  bool titleBar_;
};

ViewMessage Pen(uint32_t type, int x, int y) { return ViewMessage(nullptr, nullptr, type, 0, PackPenPoint(x, y)); }

class ViewTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    // The slots are process-wide and would otherwise carry an owner from one test into the next.
    ReleaseDragWindow();
    ReleasePressedControl();
    // Allocated with new because the desktop's destructor deletes its children. A and B share the
    // square from 50 to 99, where B wins as the one added last.
    a_ = new TestWindow("A", RECT{0, 0, 99, 99}, &desktop_);
    b_ = new TestWindow("B", RECT{50, 50, 149, 149}, &desktop_);
    desktop_.AddChild(a_);
    desktop_.AddChild(b_);
  }
  TestWindow desktop_{"D", RECT{0, 0, 639, 479}, nullptr, false};
  TestWindow* a_ = nullptr;
  TestWindow* b_ = nullptr;
};

TEST_F(ViewTreeTest, TitleBarPressRaisesAndDragWindowTakesThePenUp) {
  ViewMessage down = Pen(kViewMessagePenDown, 5, 5);  // A's title bar, A is below B
  desktop_.HandleMessage(&down);
  // With two children index 1 is the top of the stack. GetChildAt advances the variable, so it is
  // set again before another lookup.
  size_t index = 1;
  EXPECT_EQ(desktop_.GetChildAt(index), a_);
  EXPECT_EQ(GetDragWindow(), a_);
  ViewMessage up = Pen(kViewMessagePenUp, 300, 300);  // far outside every window
  desktop_.HandleMessage(&up);
  EXPECT_EQ(GetDragWindow(), nullptr);
  // A gets the release at (300,300) although the point is outside it, because the drag window is
  // served before any hit test.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A:down(5,5)", "A:up(300,300)"}));
}

TEST_F(ViewTreeTest, PenDownOutsideTitleBarGoesToTopmostHitWithoutRaising) {
  ViewMessage down = Pen(kViewMessagePenDown, 60, 80);  // both overlap; B is on top
  desktop_.HandleMessage(&down);
  EXPECT_EQ(GetDragWindow(), nullptr);
  size_t index = 1;
  EXPECT_EQ(desktop_.GetChildAt(index), b_);
  ViewMessage miss = Pen(kViewMessagePenDown, 400, 400);  // no window: the desktop's own handler
  desktop_.HandleMessage(&miss);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B:down(60,80)", "D:down(400,400)"}));
}

TEST_F(ViewTreeTest, ControlRaisesItsWindowOnlyWhenItsOwnTitleTestAnswers) {
  // C has no title bar, so a press on it reaches C but leaves its window A below B.
  auto* plain = new TestWindow("C", RECT{10, 20, 30, 40}, a_, false);
  a_->AddChild(plain);
  ViewMessage down = Pen(kViewMessagePenDown, 15, 25);
  desktop_.HandleMessage(&down);
  size_t index = 1;
  EXPECT_EQ(desktop_.GetChildAt(index), b_);  // not raised
  // T's bar covers rows 60 to 69, so y = 62 hits it. A raises T among its children, then the
  // desktop raises A.
  auto* titled = new TestWindow("T", RECT{10, 60, 40, 90}, a_, true);
  a_->AddChild(titled);
  // Lies away from the press and goes below the others, so it must not affect the result.
  a_->AddChildAtBottom(new TestWindow("U", RECT{200, 200, 210, 210}, a_));
  ViewMessage onTitle = Pen(kViewMessagePenDown, 12, 62);  // T's title bar, clear of B
  desktop_.HandleMessage(&onTitle);
  // The title bar belonged to a nested control, and only a direct child of the dispatching view
  // becomes the drag window.
  EXPECT_EQ(GetDragWindow(), nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"C:down(15,25)", "T:down(12,62)"}));
  index = 1;
  EXPECT_EQ(desktop_.GetChildAt(index), a_);  // A raised with T
}

TEST_F(ViewTreeTest, KeysReachOnlyTheTopmostChild) {
  ViewMessage key(nullptr, nullptr, kViewMessageKey, 13, 0);
  desktop_.HandleMessage(&key);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B:key13"}));
  // Without children the key falls through to the base handler, which ignores it, so the view's
  // own KeyDown is not called.
  TestWindow empty("E", RECT{0, 0, 10, 10}, nullptr);
  g_calls.clear();
  empty.HandleMessage(&key);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ViewTreeTest, PenMoveReachesEveryChildThenTheViewItself) {
  // Moves are not hit-tested, so a point outside both windows still reaches them, topmost first.
  ViewMessage move = Pen(kViewMessagePenMove, -3, 767);
  desktop_.HandleMessage(&move);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B:move(-3,767)", "A:move(-3,767)", "D:move(-3,767)"}));
}

TEST_F(ViewTreeTest, DestroyMessageDeletesOnlyDirectChildren) {
  auto* grandchild = new TestWindow("G", RECT{1, 1, 2, 2}, a_);
  a_->AddChild(grandchild);
  // G is A's child, not the desktop's. The desktop compares the target with its own list only, so
  // nothing is deleted.
  ViewMessage notDirect(grandchild, grandchild, kViewMessageDestroyWindow, 0, 0);
  desktop_.HandleMessage(&notDirect);
  EXPECT_EQ(desktop_.GetChildCount(), 2u);
  EXPECT_EQ(a_->GetChildCount(), 1u);
  // Deleting A also frees G through A's destructor.
  ViewMessage destroy(a_, a_, kViewMessageDestroyWindow, 0, 0);
  desktop_.HandleMessage(&destroy);
  EXPECT_EQ(desktop_.GetChildCount(), 1u);
}

TEST_F(ViewTreeTest, DeletedWindowNeverReachedThroughTheInputSlots) {
  ViewMessage down = Pen(kViewMessagePenDown, 55, 52);  // B's title bar
  desktop_.HandleMessage(&down);
  ASSERT_EQ(GetDragWindow(), b_);
  SetPressedControl(b_);
  // The order matters: RemoveChild notes that the pressed window is gone, and the delete then
  // clears both slots. Deleting first would leave a dangling pointer in the desktop's list.
  desktop_.RemoveChild(b_);
  delete b_;
  EXPECT_EQ(GetDragWindow(), nullptr);
  EXPECT_EQ(GetPressedControl(), nullptr);
  const size_t calls = g_calls.size();
  // The point lies inside A, so an ordinary hit test would have delivered this release to A.
  ViewMessage up = Pen(kViewMessagePenUp, 5, 50);
  desktop_.HandleMessage(&up);  // the release of B's press: nobody's, not A's
  EXPECT_EQ(g_calls.size(), calls);
}

TEST(ViewTree, ChildFromPointSearchesGrandchildrenAndEdgesAreInclusive) {
  CHmiMultiView root(RECT{0, 0, 639, 479}, nullptr);
  auto* window = new CHmiMultiView(RECT{10, 10, 50, 50}, &root);
  root.AddChild(window);
  auto* outside = new CHmiView(RECT{100, 100, 120, 120}, window);  // beyond its window
  window->AddChild(outside);
  // The search enters the window's children before testing the window's own rectangle, so a child
  // beyond its edges is found.
  EXPECT_EQ(root.ChildFromPoint(120, 120), outside);
  EXPECT_EQ(root.ChildFromPoint(50, 50), window);
  EXPECT_EQ(root.ChildFromPoint(51, 50), nullptr);
  RECT client;
  CHmiView view(RECT{10, 20, 109, 69}, nullptr);
  EXPECT_EQ(view.GetClientRect(client), 1);
  EXPECT_EQ(client, (RECT{0, 0, 99, 49}));
}

TEST(ViewTree, MoveChildrenMovesOnlyTheChildrenThatFollowTheirWindow) {
  CHmiMultiView window(RECT{0, 0, 200, 200}, nullptr);
  auto* follows = new TestWindow("F", RECT{10, 10, 19, 29}, &window);
  follows->SetStyle(kViewStyleMovesWithParent);
  auto* stays = new TestWindow("S", RECT{10, 10, 19, 29}, &window);
  window.AddChild(follows);
  window.AddChild(stays);
  // F is 10 wide and 20 high; shifting it by (5, -3) keeps that size and gives {15, 7, 24, 26}.
  window.MoveChildren(5, -3);
  EXPECT_EQ(follows->GetRect(), (RECT{15, 7, 24, 26}));
  EXPECT_EQ(stays->GetRect(), (RECT{10, 10, 19, 29}));
}

TEST(MessageQueue, FifoOrderEmptyQueueAndPacking) {
  {
    // The inner scope holds the lock just while the global pointer is set and releases it before
    // the queue is used.
    platform::ScopedLock hold(g_ViewMessageMutex);
    g_MessageQueue = new CMessageQueue;
  }
  EXPECT_EQ(GetViewMessage(), nullptr);
  for (uint32_t i = 0; i < 3; ++i) PostViewMessage(nullptr, nullptr, kViewMessagePenMove, i, PackPenPoint(1023, 767));
  for (uint32_t i = 0; i < 3; ++i) {
    ViewMessage* m = GetViewMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->wparam, i);
    // Y sits in the upper 16 bits and x in the lower: 767 is 0x02FF and 1023 is 0x03FF.
    EXPECT_EQ(m->lparam, 0x02FF03FFu);
    EXPECT_EQ(m->X(), 1023);
    EXPECT_EQ(m->Y(), 767);
    // A message taken from the queue belongs to the caller, who must delete it.
    delete m;
  }
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    EXPECT_TRUE(g_MessageQueue->IsEmpty());
  }
  // Records left behind are freed with the queue (ASan reports a leak otherwise).
  PostViewMessage(nullptr, nullptr, kViewMessageKey, 1, 0);
  PostViewMessage(nullptr, nullptr, kViewMessageKey, 2, 0);
  platform::ScopedLock hold(g_ViewMessageMutex);
  delete g_MessageQueue;
  g_MessageQueue = nullptr;
}

TEST(MessageQueue, NegativeCoordinatesReadBackSigned) {
  ViewMessage m(nullptr, nullptr, kViewMessagePenDown, 0, PackPenPoint(-1, -2));
  // Each half must be read back as signed 16 bits; read as unsigned, -1 would come out as 65535.
  EXPECT_EQ(m.X(), -1);
  EXPECT_EQ(m.Y(), -2);
}

TEST(MessageQueue, SentMessageReachesTargetAndMayPostWhileHandled) {
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    g_MessageQueue = new CMessageQueue;
  }
  struct Poster : CHmiView {
    Poster() : CHmiView(RECT{0, 0, 9, 9}, nullptr) {}
    void PenDown(uint32_t, int x, int y) override {
      // Carries x + y in wparam so the test can tell that the pen position arrived: 3 + 4 gives 7.
      PostViewMessage(this, this, kViewMessageDestroyWindow, static_cast<uint32_t>(x + y), 0);
    }
  } poster;
  // Runs PenDown before it returns, so the one message fetched next is the one the handler posted.
  // That destroy request is fetched but never dispatched, which matters because poster lives on
  // the stack.
  SendViewMessage(&poster, &poster, kViewMessagePenDown, 0, PackPenPoint(3, 4));
  ViewMessage* m = GetViewMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->wparam, 7u);
  delete m;
  platform::ScopedLock hold(g_ViewMessageMutex);
  delete g_MessageQueue;
  g_MessageQueue = nullptr;
}

}  // namespace

#include "vistell/shell/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/language.h"
#include "vistell/shell/power_control.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

// Widget and command target in one object, so SetView gets the same pointer twice and a test can
// compare what arrived as keys with what arrived as commands.
class FakeView : public QWidget, public CommandTarget {
 public:
  // Notes the id before answering, so a declined command is in the list too. Only 32790 is
  // declined, which lets it go on to the frame; 32779, for one, ends here.
  bool OnCommand(int id) override {
    commands.push_back(id);
    return id != command::kShutDown;
  }
  // Decides no state, so the enabled states the tests read are the frame's own.
  bool OnUpdateCommand(int, bool&) override { return false; }
  // Does not call the base class: the list holds just the key presses that were delivered to the
  // view.
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
  std::vector<int> commands;
  std::vector<int> keys;
};

// Counts the calls and reports success, so a confirmed shut-down can be tested without switching
// the computer off.
class RecordingPower : public PowerControl {
 public:
  bool ShutDown() override {
    ++calls;
    return true;
  }
  int calls = 0;
};

// findChildren searches recursively, so submenus at any depth are included. Actions without an
// object name are skipped, and a command found in two menus counts once.
std::set<QString> MenuBarCommands(CMainFrame& frame) {
  std::set<QString> names;
  for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>())
    for (QAction* action : menu->actions())
      if (!action->objectName().isEmpty()) names.insert(action->objectName());
  return names;
}

class MainFrameTest : public ::testing::Test {
 protected:
  // The language is reset before LoadFrame because the bars take their texts from the language
  // current at that moment. The frame owns the view after SetView, so no test deletes it.
  void SetUp() override {
    ResetLanguage();
    frame.LoadFrame();
    view = new FakeView;
    frame.SetView(view, view);
    frame.SetSessionOpenQuery([this] { return sessionOpen; });
    frame.SetPowerControl(&power);
  }
  // Declared ahead of the frame, so it is constructed before it and destroyed after it.
  ScopedUiRecorder ui;
  CMainFrame frame;
  FakeView* view = nullptr;
  RecordingPower power;
  // Read through the query given in SetUp; a test changes it and then calls UpdateCommandStates to
  // see the effect at once.
  bool sessionOpen = false;
};

TEST_F(MainFrameTest, MenusAndToolbarsCarryTheirCommands) {
  std::set<QString> names = MenuBarCommands(frame);
  for (int id : {32771, 32772, 32777, 32776, 32778, 32773, 32779, 32780, 32783, 32781, 32784, 32785, 32797, 32786,
                 32793, 32795, 57670})
    EXPECT_TRUE(names.count(QString::number(id))) << id;
  EXPECT_FALSE(names.count("32774")) << "the menu bar never shows 開啟連線";
  EXPECT_EQ(5, frame.menuBar()->actions().size());
  EXPECT_EQ("連線", frame.menuBar()->actions()[0]->text());
  EXPECT_EQ("設定...", frame.Action(32797)->text());

  // Ordered lists, unlike the set above: a changed order fails, and so does an unnamed action such
  // as a separator, which would add an empty string.
  std::vector<QString> main, record;
  for (QAction* a : frame.MainToolBar()->actions()) main.push_back(a->objectName());
  for (QAction* a : frame.RecordToolBar()->actions()) record.push_back(a->objectName());
  EXPECT_EQ((std::vector<QString>{"32771", "32772", "32779", "32780", "32783", "57670"}), main);
  EXPECT_EQ((std::vector<QString>{"32798", "32799"}), record);
  EXPECT_EQ("Standard", frame.MainToolBar()->windowTitle());
  EXPECT_EQ("RecordVideo", frame.RecordToolBar()->windowTitle());
  EXPECT_EQ("Vistell", frame.windowTitle());
}

TEST_F(MainFrameTest, CloseConnectionFollowsTheSession) {
  EXPECT_FALSE(frame.Action(32772)->isEnabled());
  sessionOpen = true;
  frame.UpdateCommandStates();
  EXPECT_TRUE(frame.Action(32772)->isEnabled());
  sessionOpen = false;
  frame.UpdateCommandStates();
  EXPECT_FALSE(frame.Action(32772)->isEnabled());
}

// The frame must be shown first: isVisible is false for a child of a hidden window, so the checks
// for hidden bars would pass without proving anything.
TEST_F(MainFrameTest, FullScreenHidesBarsDisablesItselfAndSwallowsEsc) {
  frame.show();
  ASSERT_TRUE(frame.menuBar()->isVisible());
  frame.EnterFullScreen();
  EXPECT_FALSE(frame.Action(32783)->isEnabled());
  EXPECT_FALSE(frame.menuBar()->isVisible());
  EXPECT_FALSE(frame.MainToolBar()->isVisible());
  EXPECT_FALSE(frame.RecordToolBar()->isVisible());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once and runs the event filters first, so an Esc swallowed on the way
  // never reaches the view's keyPressEvent.
  QApplication::sendEvent(view, &esc);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(view, &other);
  EXPECT_EQ(std::vector<int>{Qt::Key_A}, view->keys);

  frame.LeaveFullScreen();
  EXPECT_TRUE(frame.Action(32783)->isEnabled());
  EXPECT_TRUE(frame.menuBar()->isVisible());
  EXPECT_TRUE(frame.MainToolBar()->isVisible());
  QApplication::sendEvent(view, &esc);
  EXPECT_EQ(2u, view->keys.size()) << "Esc passes again";
}

// Lets the window system's answers to moves and resizes arrive.
void Settle() {
  // Handling one event can post others, so a single pass might leave some waiting.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A view larger than the screen's area scrolls inside a frame that stays on the
// screen where it stood; every corner of the view scrolls into sight.
TEST_F(MainFrameTest, AViewLargerThanTheScreenScrollsInAFrameThatKeepsItsPlace) {
  frame.show();
  frame.move(40, 30);
  Settle();
  const QRect area = frame.screen()->availableGeometry();
  const QSize fits(200, 150);
  struct Case {
    const char* what;
    QSize view;
  };
  // One frame goes through the cases in order, so the last one also checks that the scroll bars
  // brought by the larger views are gone again.
  for (const Case& c : {Case{"fits", fits}, Case{"too wide", QSize(area.width() * 2, 150)},
                        Case{"too tall", QSize(200, area.height() * 2)}, Case{"both", area.size() * 3}, Case{"fits again", fits}}) {
    SCOPED_TRACE(c.what);
    frame.FitViewTo(c.view, true);
    Settle();
    EXPECT_EQ(QPoint(40, 30), frame.frameGeometry().topLeft()) << "the bars stay under the pointer";
    EXPECT_TRUE(area.contains(frame.frameGeometry())) << "frame " << frame.frameGeometry().width() << "x"
                                                      << frame.frameGeometry().height();
    EXPECT_EQ(c.view, view->size());
    // Scrolled to the far end, the view's bottom-right pixel is in sight.
    QWidget* scroller = view->parentWidget() != nullptr ? view->parentWidget()->parentWidget() : nullptr;
    // QScrollArea puts its widget inside a viewport, so the scroll area is the view's grandparent.
    ASSERT_NE(nullptr, scroller);
    for (QScrollBar* bar : scroller->findChildren<QScrollBar*>()) bar->setValue(bar->maximum());
    Settle();
    // Pixels count from 0: a view of 200 by 150 ends at (199, 149).
    const QPoint corner(c.view.width() - 1, c.view.height() - 1);
    EXPECT_TRUE(view->visibleRegion().contains(corner));
    if (c.view == fits) {
      EXPECT_EQ(QRect(QPoint(0, 0), c.view), view->visibleRegion().boundingRect()) << "no scroll bar hides any of it";
      // QRect's bottom is top + height - 1, the last row inside, so it can equal the corner
      // pixel's row exactly.
      EXPECT_EQ(frame.geometry().bottom(), view->mapToGlobal(corner).y()) << "the frame ends with the view";
    }
  }
  // Not keeping its place, the frame is centred.
  frame.FitViewTo(fits, false);
  Settle();
  // Centres are whole pixels, so rounding an odd difference in size may put them one apart.
  EXPECT_LE(std::abs(frame.frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(frame.frameGeometry().center().y() - area.center().y()), 1);
}

// Full screen shows a bar whose one button is the zoom reset; outside full
// screen it is gone. Leaving full screen puts the frame back where it stood.
TEST_F(MainFrameTest, FullScreenBarCarriesTheZoomResetAndTheFrameReturnsToItsPlace) {
  frame.show();
  frame.move(60, 20);
  frame.FitViewTo(QSize(300, 200), true);
  Settle();
  // Taken with the window manager's frame included, so the comparison after full screen covers the
  // title bar's place as well.
  const QRect before = frame.frameGeometry();
  ASSERT_NE(nullptr, frame.FullScreenBar());
  EXPECT_FALSE(frame.FullScreenBar()->isVisible());

  frame.EnterFullScreen();
  Settle();
  QToolBar* bar = frame.FullScreenBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_EQ(1, bar->actions().size());
  EXPECT_EQ("32781", bar->actions()[0]->objectName());
  EXPECT_TRUE(bar->actions()[0]->isEnabled());
  EXPECT_TRUE(frame.rect().contains(QRect(bar->mapTo(&frame, QPoint(0, 0)), bar->size())));
  // The fake view only notes the command, so full screen is still on and the test leaves it itself
  // below.
  bar->actions()[0]->trigger();
  EXPECT_EQ(std::vector<int>{32781}, view->commands) << "the view's zoom reset";

  frame.LeaveFullScreen();
  Settle();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(before, frame.frameGeometry());
  EXPECT_EQ(QSize(300, 200), view->size());
}

TEST_F(MainFrameTest, ShowBarsHidesAndShowsAllThree) {
  frame.show();
  frame.ShowBars(false);
  EXPECT_FALSE(frame.menuBar()->isVisible());
  EXPECT_FALSE(frame.MainToolBar()->isVisible());
  EXPECT_FALSE(frame.RecordToolBar()->isVisible());
  frame.ShowBars(true);
  EXPECT_TRUE(frame.menuBar()->isVisible());
  EXPECT_TRUE(frame.RecordToolBar()->isVisible());
}

TEST_F(MainFrameTest, ViewTakesCommandsFirstAndShutDownAsksBeforeActing) {
  frame.Action(32779)->trigger();
  EXPECT_EQ(std::vector<int>{32779}, view->commands);
  EXPECT_TRUE(ui.recorder.Boxes().empty());

  QMenu* context = frame.CreateContextMenu(view);
  QAction* shutDown = nullptr;
  // The context menu is searched directly because the menu bar check above does not list 32790.
  for (QAction* a : context->actions())
    if (a->objectName() == "32790") shutDown = a;
  ASSERT_NE(nullptr, shutDown);
  EXPECT_EQ("關機", shutDown->text());

  // The answer is set before the trigger because the question is asked while the command runs.
  ui.recorder.SetAnswer(IDNO);
  shutDown->trigger();
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(BuiltInStringById(StringId::kShutDownQuestion), ui.recorder.Boxes()[0].text);
  EXPECT_EQ(MB_YESNO, ui.recorder.Boxes()[0].type);
  EXPECT_EQ(0, power.calls);
  ui.recorder.SetAnswer(IDYES);
  shutDown->trigger();
  EXPECT_EQ(1, power.calls);
  // 32790 is there twice, once for each trigger: the view is asked again even after a "no".
  EXPECT_EQ((std::vector<int>{32779, 32790, 32790}), view->commands) << "the view was asked first";
}

}  // namespace

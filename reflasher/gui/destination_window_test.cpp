// The destination dialog's address field on a real X server, clicked and
// typed with xdotool, with and without a window manager: whatever clicks come
// first and wherever they land on the "0" a field shows, the address taken is
// the one typed. The with_xvfb program gives it an X server of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/testing/gui_test_util.h"

namespace {

// How long a wait for the X server, the window manager or xdotool may take
// before the test gives up on an event that should come.
constexpr int kEventWaitMs = 30000;

// Counts the mouse releases and key releases the application receives from
// the window system: a click or a key has been handled once its release is.
class InputCounter : public QObject {
 public:
  InputCounter() { qApp->installEventFilter(this); }
  ~InputCounter() override { qApp->removeEventFilter(this); }
  int clicks = 0;
  int keys = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Each event passes the filter once per widget it is offered to: only
    // the window's own copy counts.
    if (event->spontaneous() && watched->isWindowType()) {
      if (event->type() == QEvent::MouseButtonRelease) ++clicks;
      if (event->type() == QEvent::KeyRelease) ++keys;
    }
    return false;
  }
};

// xdotool on the test's display, run aside so that the dialog answers the
// clicks and keys as they come; true once it has ended and the dialog has
// handled `clicks` more clicks and `keys` more keys.
bool Perform(const std::string& arguments, InputCounter& counter, int clicks, int keys) {
  const int clicksBefore = counter.clicks, keysBefore = counter.keys;
  std::atomic<bool> done{false};
  std::thread xdotool([&] {
    platform::Xdo(std::getenv("DISPLAY"), arguments);
    done.store(true);
  });
  const bool handled = QTest::qWaitFor(
      [&] { return done.load() && counter.clicks >= clicksBefore + clicks && counter.keys >= keysBefore + keys; },
      kEventWaitMs);
  xdotool.join();
  return handled;
}

std::string At(const QPoint& p) { return "mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " "; }

std::string Dotted(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

TEST(DestinationWindow, TheAddressIsWhatIsTypedAfterAnyClicksOnAField) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server (the reflasher_window_xvfb test)";
  if (platform::InstalledProgram("xdotool").empty() || platform::InstalledProgram("openbox").empty())
    GTEST_SKIP() << "xdotool or openbox is not installed (scripts/install-deps installs them)";
  ScopedUiRecorder ui;
  const std::string wmFolder = platform::MakePrivateTempFolder("openbox");
  // Long enough that the second click is no double click.
  const int pauseMs = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 150;
  const std::string pause = "sleep " + std::to_string(pauseMs / 1000.0) + " ";
  const struct {
    const char* name;
    const char* xdotool;
    int clicks;
  } sequences[] = {
      {"one click", "click 1 ", 1},
      {"a double click", "click --repeat 2 --delay 60 1 ", 2},
      {"a second click after a pause", "click 1 PAUSE click 1 ", 2},
  };
  enum Spot { kDigitLeft, kDigitRight, kBehind };
  const char* spotNames[] = {"the left half of the 0", "the right half of the 0", "the space behind it"};
  // Numbers of three, two and one digit, none of them 0.
  const std::array<uint32_t, 4> typed = {127, 35, 208, 1};
  std::vector<std::string> wrong;
  int trials = 0;
  for (const bool withManager : {false, true}) {
    std::unique_ptr<platform::WindowManager> manager;
    if (withManager) {
      manager = std::make_unique<platform::WindowManager>(std::getenv("DISPLAY"), wmFolder);
      ASSERT_TRUE(manager->Started()) << "the window manager did not start";
    }
    InputCounter counter;
    CDestinationDlg dialog;
    dialog.show();
    // The X server and the window manager answer when a loaded machine
    // lets them: the waits end at the event, with room to spare.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
    auto* address = Control<CIpAddressCtrl>(&dialog, 1014);
    auto* port = Control<QLineEdit>(&dialog, 1021);
    for (int index = 0; index < 4; ++index) {
      auto* field = address->findChild<QLineEdit*>(QStringLiteral("field%1").arg(index));
      for (const Spot spot : {kDigitLeft, kDigitRight, kBehind}) {
        for (const auto& sequence : sequences) {
          // The user comes from the port edit to a dialog showing 0.0.0.0.
          address->SetAddress(0);
          ASSERT_TRUE(Perform(At(port->mapToGlobal(port->rect().center())) + "click 1", counter, 1, 0));
          ASSERT_TRUE(QTest::qWaitFor([&] { return port->hasFocus(); }, kEventWaitMs)) << "the port edit never took the focus";
          // Where the "0" stands: between the caret places before and behind it.
          field->setCursorPosition(0);
          const int before = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
          field->setCursorPosition(1);
          const int behind = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
          const int x = spot == kDigitLeft ? before + (behind - before) / 4
                        : spot == kDigitRight ? behind - (behind - before) / 4
                                              : (behind + field->width()) / 2;
          const QPoint point = field->mapToGlobal(QPoint(x, field->height() / 2));
          std::string clicks = sequence.xdotool;
          if (const size_t p = clicks.find("PAUSE"); p != std::string::npos) clicks.replace(p, 5, pause);
          std::string text;
          uint32_t expected = 0;
          for (int i = index; i < 4; ++i) {
            text += (i > index ? "." : "") + std::to_string(typed[i]);
            expected |= typed[i] << (24 - 8 * i);
          }
          ASSERT_TRUE(Perform(At(point) + clicks, counter, sequence.clicks, 0)) << "xdotool's clicks never all arrived";
          // A window manager replays a click only after it has seen it, while
          // keys go straight to the window and could land in the port edit.
          ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, kEventWaitMs))
              << "the field never took the focus";
          ASSERT_TRUE(Perform("type --delay 20 '" + text + "'", counter, 0, static_cast<int>(text.size())))
              << "xdotool's keys never all arrived";
          ++trials;
          const uint32_t got = address->GetAddress();
          if (got != expected) {
            wrong.push_back(std::string(withManager ? "window manager" : "no window manager") + ", field " +
                            std::to_string(index) + ", " + sequence.name + " on " + spotNames[spot] + ", typed " +
                            text + ": " + Dotted(got));
          }
        }
      }
    }
  }
  platform::RemoveTree(wmFolder);
  std::string list;
  for (const std::string& w : wrong) list += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << trials << " addresses wrong:" << list;
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

}  // namespace

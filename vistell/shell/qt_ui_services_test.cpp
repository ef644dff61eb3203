/*
 * Checks QtUiServices with real Qt message boxes, one asked for by the test's own thread and one
 * by a worker. BoxAnswerer's timer fires inside the box's modal loop, records what the box shows
 * and clicks a button, which lets the blocked call return.
 */
#include "vistell/shell/qt_ui_services.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <thread>

#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

// Presses a button of the first message box that opens; the timer ends every
// box so no test waits on a person.
class BoxAnswerer {
 public:
  BoxAnswerer(QMessageBox::StandardButton button) : button_(button) {
    // The timer fires on the thread that made it, so the answerer must be built on the GUI thread
    // before the box opens.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      // The button must be one the box offers, as button() gives null for others.
      box->button(button_)->click();
    });
    timer_.start(10);
  }
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;

 private:
  QMessageBox::StandardButton button_;
  QTimer timer_;
};

// Installed for the test's scope only, however the test ends.
struct InstalledServices {
  InstalledServices() { platform::SetUiServices(&services); }
  ~InstalledServices() { platform::SetUiServices(nullptr); }
  QtUiServices services;
};

TEST(QtUiServicesTest, BoxesShowTheTextAndReturnTheButton) {
  InstalledServices installed;
  QtUiServices& services = installed.services;
  {
    BoxAnswerer answer(QMessageBox::No);
    EXPECT_EQ(IDNO, MessageBoxById(MB_YESNO, StringId::kShutDownQuestion));
    EXPECT_EQ(QString::fromUtf16(BuiltInStringById(StringId::kShutDownQuestion).c_str()), answer.text);
    EXPECT_EQ("Vistell", answer.title);
  }
  {
    BoxAnswerer answer(QMessageBox::Ok);
    int result = 0;
    std::thread worker([&] { result = services.MessageBox(u"from a worker", u"Warning", MB_OK | MB_ICONWARNING); });
    // Waits before joining: a join here would block the GUI thread that the worker needs to show
    // its box.
    ASSERT_TRUE(WaitFor([&] { return !answer.text.isEmpty(); }));
    worker.join();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("from a worker", answer.text);
    EXPECT_EQ(QMessageBox::Warning, answer.icon);
  }
}

}  // namespace

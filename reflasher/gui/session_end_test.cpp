// How an update ends, as the user sees it through the real dialogs: Stop at
// each stage, and a table of panel and link faults, each ending with the one
// message that says what happened, in time and with no file left behind.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/win_types.h"
#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/testing/fake_panel_server.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "reflasher/gui/testing/update_guard.h"
#include "reflasher/gui/updater_dialog.h"
#include "vistell/link/testing/http_server_test_util.h"

namespace {

constexpr uint32_t kImageBytes = 60000;  // 8 blocks of 8192 bytes and a short one
constexpr size_t kBlockBytes = 8192 + 4;
constexpr char kInfoText[] = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\nBattery(%): 100 (0)\r\n";

// The texts the user reads, written out here rather than taken from the code.
constexpr char kUpdated[] = "The firmware update is complete.";
constexpr char kPanelStopped[] = "The panel stopped the update. The panel was not updated.";
constexpr char kNoAnswer[] = "The panel did not answer in time. The panel was not updated.";
constexpr char kUserStopped[] = "The update was stopped by the user. The panel was not updated.";

struct Box {
  std::string text;
  std::string caption;
  bool operator==(const Box&) const = default;
};

std::vector<Box> Boxes(const platform::RecordingUiServices& recorder) {
  std::vector<Box> boxes;
  for (const auto& box : recorder.Boxes()) {
    boxes.push_back({QString::fromStdU16String(box.text).toStdString(),
                     QString::fromStdU16String(box.caption).toStdString()});
  }
  return boxes;
}

std::ostream& operator<<(std::ostream& out, const Box& box) { return out << "{" << box.text << ", " << box.caption << "}"; }

// The session window while it is shown.
QDialog* ShownSessionWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "157" && window->isVisible()) return qobject_cast<QDialog*>(window);
  }
  return nullptr;
}

enum class Carrier { kEthernet, kUsb };

// The panel's USB device is there and is no USB disk.
class PanelDevicePresent : public UsbPlatform {
 public:
  bool ResetPanelDevices() override { return true; }
  bool FindPanelUsbDisk() override { return false; }
};

class SessionEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders.MakePackage({PackageImage("B0000001", "B070", "1.02", "R1|R2", kImageBytes)}));
    // Written in place of the USB library the program carries, beside its
    // helper, and run as the real ones would be.
    std::ifstream in(platform::JoinPath(platform::ProgramFolder(), "usb_double/libzebusb.so"), std::ios::binary);
    usbDouble_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(usbDouble_.empty());
    usbSocket_ = folders.program + "/usb.sock";
    setenv("ZEBUSB_DOUBLE_SOCKET", usbSocket_.c_str(), 1);
  }
  void TearDown() override { unsetenv("ZEBUSB_DOUBLE_SOCKET"); }

  bool StartPanel(FakePanelServer& panel, Carrier carrier) {
    return carrier == Carrier::kUsb ? panel.StartUsb(usbSocket_) : panel.Start();
  }

  // Ethernet: the destination dialog is given 127.0.0.1 and the fake panel's
  // port. USB: the panel's device is attached.
  UpdaterSettings Settings(Carrier carrier, const FakePanelServer& panel) {
    UpdaterSettings settings;
    settings.programFolder = folders.program;
    settings.lockPath = folders.LockPath();
    if (carrier == Carrier::kUsb) {
      settings.carriedFiles = CarriedFiles();
      for (CarriedFile& file : settings.carriedFiles) {
        if (file.name == kUsbLibraryName) file.bytes = {usbDouble_.data(), usbDouble_.size()};
      }
      settings.usb = &device_;
      return settings;
    }
    const uint16_t port = panel.Port();
    settings.onDestination = [port](CDestinationDlg& destination) {
      QTimer::singleShot(0, &destination, [&destination, port] {
        destination.SetChoice({0x7F000001, port, false});
        QTest::mouseClick(Control<QPushButton>(&destination, 1), Qt::LeftButton);
      });
    };
    return settings;
  }

  // The whole update runs inside the click. Returns the milliseconds until the
  // main dialog had the input back.
  uint32_t ClickUpdate(CUpdaterDlg& dialog, Carrier carrier, const FakePanelServer* panel = nullptr) {
    if (carrier == Carrier::kUsb) {
      // On the round mark: the button takes clicks on its mark and its text.
      auto* usb = Control<QRadioButton>(&dialog, 1002);
      QTest::mouseClick(usb, Qt::LeftButton, {}, QPoint(6, usb->height() / 2));
      EXPECT_EQ(dialog.GetMode(), kModeUsb);
    }
    const UpdateGuard guard(dialog, panel);
    QTest::mouseClick(Control<QPushButton>(&dialog, 1001), Qt::LeftButton);
    EXPECT_EQ(guard.RanOut(), nullptr) << guard.RanOut();
    return guard.ElapsedMs();
  }

  UpdaterFolders folders;
  ScopedUiRecorder ui;

 private:
  std::vector<uint8_t> usbDouble_;
  std::string usbSocket_;
  PanelDevicePresent device_;
};

// ---- Stop ----

struct StopStage {
  const char* name;
  LinkFault fault;
  // When to click Stop, looking at the shown session window and the panel.
  std::function<bool(QDialog& window, const FakePanelServer& panel)> ready;
  Carrier carrier = Carrier::kEthernet;
  // The panel read all sent before Stop; not one byte more may reach it.
  bool quietAtClick = false;
  // The window is rejected in place of the click, as when it is destroyed.
  bool destroyed = false;
};

TEST_F(SessionEndTest, StopEndsTheUpdateAtEachStage) {
  // Once the panel's log shows the session has reached the stage, and then
  // 100 ms more, so that the session is well inside its wait there.
  const auto reached = [](std::function<bool(const FakePanelLog& update)> stage) {
    auto since = std::make_shared<uint32_t>(0);
    return [since, stage](QDialog&, const FakePanelServer& panel) {
      const std::vector<FakePanelLog> logs = panel.Logs();
      if (logs.size() < 2 || !stage(logs[1])) return false;
      if (*since == 0) *since = platform::TickCount();
      return platform::TickCount() - *since >= 100;
    };
  };
  const auto atThirtyPercent = [](QDialog& window, const FakePanelServer&) {
    return window.findChild<QProgressBar*>("1004")->value() >= 30;
  };
  // The panel took the handshake, request and three blocks, the last unacked.
  const auto handshakeTaken = [](const FakePanelLog& update) { return update.dollars >= 1; };
  const auto requestTaken = [](const FakePanelLog& update) { return !update.requests.empty(); };
  const auto threeBlocksTaken = [](const FakePanelLog& update) { return update.stream.size() >= 3 * 8192; };
  // Every block arrives damaged and is asked for again, over and over.
  const auto refusedBlocks = [](const FakePanelLog& update) {
    return update.blockLengths.size() >= 6 && update.stream.size() < 2 * 8192;
  };
  const StopStage stages[] = {
      // The panel does not answer the handshake of the update.
      {"handshake", {LinkFault::kStall, 1, 0, 0}, reached(handshakeTaken), Carrier::kEthernet, true},
      // The panel takes the request and sends no information packet.
      {"request sent", {LinkFault::kStall, 1, 1 + 43, 0}, reached(requestTaken), Carrier::kEthernet, true},
      // The transfer runs, slowly, and is at 30 %.
      {"transferring", {LinkFault::kSlow, 1, 0, 150}, atThirtyPercent},
      // The panel has stopped acknowledging blocks.
      {"stalled", {LinkFault::kStall, 1, 3 * kBlockBytes, 0}, reached(threeBlocksTaken), Carrier::kEthernet, true},
      // After "$", both requests and the transfer total, each block is refused.
      {"every block refused", {LinkFault::kDamage, 1, 1 + 43 + 43 + 4, 0}, reached(refusedBlocks)},
      // Over USB the session waits inside the helper's transfer.
      {"USB transferring", {LinkFault::kSlow, 1, 0, 150}, atThirtyPercent, Carrier::kUsb},
      {"USB stalled", {LinkFault::kStall, 1, 3 * kBlockBytes, 0}, reached(threeBlocksTaken), Carrier::kUsb},
      {"window destroyed while transferring", {LinkFault::kSlow, 1, 0, 150}, atThirtyPercent, Carrier::kEthernet,
       false, true},
      {"window destroyed while stalled", {LinkFault::kStall, 1, 3 * kBlockBytes, 0}, reached(threeBlocksTaken),
       Carrier::kEthernet, true, true},
  };
  for (const StopStage& stage : stages) {
    SCOPED_TRACE(stage.name);
    ScopedUiRecorder local;
    FakePanelConfig config;
    config.infoText = kInfoText;
    FakePanelServer panel(config, stage.fault);
    ASSERT_TRUE(StartPanel(panel, stage.carrier));
    {
      CUpdaterDlg dialog(Settings(stage.carrier, panel));
      ASSERT_TRUE(dialog.OnInitDialog());
      dialog.show();
      uint32_t clickedAt = 0;
      size_t bytesAtClick = 0;
      bool stopEnabled = false;
      bool labelsEnabled = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* window = ShownSessionWindow();
        if (window == nullptr || clickedAt != 0 || !stage.ready(*window, panel)) return;
        auto* stop = Control<QPushButton>(window, 1005);
        stopEnabled = stop->isEnabled();
        labelsEnabled = true;
        for (QLabel* label : window->findChildren<QLabel*>()) labelsEnabled = labelsEnabled && label->isEnabled();
        clickedAt = platform::TickCount();
        bytesAtClick = panel.Logs()[1].bytesReceived;
        if (stage.destroyed) {
          QMetaObject::invokeMethod(window, &QDialog::reject, Qt::QueuedConnection);
        } else {
          QTest::mouseClick(stop, Qt::LeftButton);
        }
      });
      poll.start(10);
      // The row whose panel refuses every block is ended by its Stop.
      ClickUpdate(dialog, stage.carrier, stage.fault.kind == LinkFault::kDamage ? nullptr : &panel);
      const uint32_t ended = platform::TickCount();
      poll.stop();
      if (clickedAt == 0) {
        ADD_FAILURE() << "Stop could not be clicked at this stage";
        continue;
      }
      EXPECT_TRUE(stopEnabled);
      EXPECT_TRUE(labelsEnabled);  // "0%" and "100%" are not drawn greyed
      EXPECT_LT(ended - clickedAt, 1000u);
      // The user's own Stop needs no message; the panel was not updated.
      EXPECT_EQ(Boxes(local.recorder), std::vector<Box>{});
      EXPECT_EQ(ShownSessionWindow(), nullptr);
      EXPECT_TRUE(Control<QPushButton>(&dialog, 1001)->isEnabled());
      ASSERT_EQ(panel.Connections(), 2);
      // A slow panel may still be reading what was sent before the Stop, so
      // the count is taken once the line has been quiet for half a second.
      size_t seen = panel.Logs()[1].bytesReceived;
      for (uint32_t quietSince = platform::TickCount(), start = quietSince;
           platform::TickCount() - quietSince < 500 && platform::TickCount() - start < 8000;) {
        QTest::qWait(50);
        const size_t now = panel.Logs()[1].bytesReceived;
        if (now != seen) quietSince = platform::TickCount();
        seen = now;
      }
      const FakePanelLog log = panel.Logs()[1];
      EXPECT_FALSE(log.finished);
      EXPECT_LT(log.stream.size(), kImageBytes);
      if (stage.quietAtClick) {
        EXPECT_EQ(log.bytesReceived, bytesAtClick) << "bytes sent after the Stop";
      }
      QTest::qWait(300);
      EXPECT_EQ(panel.Logs()[1].bytesReceived, log.bytesReceived);
      dialog.reject();
    }
    EXPECT_TRUE(folders.TempEntries().empty());
  }
}

// Escape pressed on the progress window, out of habit, stops nothing: only
// Stop, or the window closed, does. The update runs to its end.
TEST_F(SessionEndTest, EscapeOnTheProgressWindowLeavesTheUpdateRunning) {
  ScopedUiRecorder local;
  FakePanelConfig config;
  config.infoText = kInfoText;
  FakePanelServer panel(config, {LinkFault::kSlow, 1, 0, 50});
  ASSERT_TRUE(StartPanel(panel, Carrier::kEthernet));
  CUpdaterDlg dialog(Settings(Carrier::kEthernet, panel));
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.show();
  int escapes = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QDialog* window = ShownSessionWindow();
    if (window == nullptr || escapes >= 3 || window->findChild<QProgressBar*>("1004")->value() < 10 * (escapes + 1))
      return;
    ++escapes;
    QTest::keyClick(window, Qt::Key_Escape);
  });
  poll.start(10);
  ClickUpdate(dialog, Carrier::kEthernet, &panel);
  poll.stop();
  EXPECT_EQ(3, escapes) << "the progress window was not there to press Escape on";
  EXPECT_EQ(Boxes(local.recorder), (std::vector<Box>{{kUpdated, "Reflasher"}}));
  ASSERT_EQ(panel.Logs().size(), 2u);
  EXPECT_TRUE(panel.Logs()[1].finished) << "Escape stopped the update";
  dialog.reject();
}

// ---- the information session ----

// The information session has no window and no Stop. It says the user stopped
// it (not that the panel was too slow); the main dialog stays.
TEST_F(SessionEndTest, CloseOrEscapeGivesUpAStalledInformationSession) {
  const struct {
    const char* name;
    std::function<void(CUpdaterDlg&)> act;
  } ways[] = {
      {"close", [](CUpdaterDlg& dialog) { dialog.windowHandle()->close(); }},
      // To the window that has the keyboard, as the window manager makes
      // the main dialog once the destination dialog has gone.
      {"Escape",
       [](CUpdaterDlg& dialog) {
         dialog.activateWindow();
         ASSERT_TRUE(QTest::qWaitFor([&dialog] { return QApplication::activeWindow() == &dialog; }));
         QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ScopedUiRecorder local;
    FakePanelConfig config;
    config.infoText = kInfoText;
    FakePanelServer panel(config, {LinkFault::kTextStall, 0, 0, 0});
    ASSERT_TRUE(StartPanel(panel, Carrier::kEthernet));
    {
      // The information session's own limit (30 minutes) stays.
      CUpdaterDlg dialog(Settings(Carrier::kEthernet, panel));
      ASSERT_TRUE(dialog.OnInitDialog());
      dialog.show();
      dialog.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
      uint32_t actedAt = 0;
      uint32_t since = 0;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::vector<FakePanelLog> logs = panel.Logs();
        if (actedAt != 0 || logs.empty() || !logs[0].textAcknowledged) return;
        if (since == 0) since = platform::TickCount();
        if (platform::TickCount() - since < 100) return;
        actedAt = platform::TickCount();
        way.act(dialog);
      });
      poll.start(10);
      ClickUpdate(dialog, Carrier::kEthernet, &panel);
      const uint32_t ended = platform::TickCount();
      poll.stop();
      ASSERT_NE(actedAt, 0u) << "the information session never waited for its text";
      EXPECT_LT(ended - actedAt, 1000u);
      EXPECT_EQ(Boxes(local.recorder), (std::vector<Box>{{kUserStopped, "Reflasher"}}));
      EXPECT_EQ(panel.Connections(), 1);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(Control<QPushButton>(&dialog, 1001)->isEnabled());
      dialog.reject();
      EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(folders.TempEntries().empty());
  }
}

// ---- faults ----

struct Fault {
  const char* name;
  std::function<void(FakePanelConfig&)> panel;
  LinkFault link;
  std::function<void(SessionTimings&)> timings;
  std::vector<Box> boxes;
  int connections;      // 1: no update followed the information session
  uint32_t withinMs;    // the main dialog has the input back by then (on the program's clock)
  Carrier carrier = Carrier::kEthernet;
  // Called every 10 ms while the update runs: moves the program's clock on
  // through a wait the row has seen begin, instead of waiting it out.
  std::function<void(link_test::SkewedTicks&, const FakePanelServer&)> pace = nullptr;
};

TEST_F(SessionEndTest, EachFaultEndsWithTheMessageThatSaysWhich) {
  const auto none = [](FakePanelConfig&) {};
  const auto defaults = [](SessionTimings&) {};
  // A short reply limit where the row waits it out; a long one where the
  // row must end without waiting.
  const auto shortWait = [](SessionTimings& t) {
    t.replyLimitMs = 1500;
    t.infoReplyLimitMs = 1500;
  };
  const auto longWait = [](SessionTimings& t) {
    t.replyLimitMs = 30000;
    t.infoReplyLimitMs = 30000;
  };
  // Once the wait has begun the clock runs ten times as fast.
  const auto paceWhen = [](std::function<bool(const std::vector<FakePanelLog>&)> begun) {
    return [begun](link_test::SkewedTicks& ticks, const FakePanelServer& panel) {
      if (begun(panel.Logs())) ticks.Advance(100);
    };
  };
  // The panel has stopped answering once it holds three blocks.
  const auto threeBlocksIn = [](const std::vector<FakePanelLog>& logs) {
    return logs.size() >= 2 && logs[1].stream.size() >= 3 * 8192;
  };
  // The session collects the text once the panel saw its announcement taken.
  const auto textTaken = [](const std::vector<FakePanelLog>& logs) {
    return !logs.empty() && logs[0].textAcknowledged;
  };
  // The helper keeps its real request limit, and so sets the USB library's
  // transfer time-out (30 s until then) to 4 s; a USB reply may take 3 s.
  const auto usbWait = [](SessionTimings& t) { t.usbReplyLimitMs = 3000; };
      // A reply later than the limit is missed either way, so the session
      // reads again until its limit instead of sitting out one 4 s transfer.
  const auto usbWaitShortTransfers = [](SessionTimings& t) {
    t.usbReplyLimitMs = 3000;
    t.helper.transferMs = 1000;
  };
  const Fault faults[] = {
      {"good update", none, {}, defaults, {{kUpdated, "Reflasher"}}, 2, 15000},
      {"information CRC error", [](FakePanelConfig& c) { c.badInfoCrc = true; }, {}, defaults,
       {{"Communication fail - CRC Error", "Reflasher"}}, 1, 5000},
      {"information refused", [](FakePanelConfig& c) { c.refuse = true; }, {}, defaults,
       {{"Transmitting data has stopped by HMI", "Reflasher"}}, 1, 5000},
      // Eight handshakes 0.5 s apart; only those pauses run on the clock.
      {"mute panel", [](FakePanelConfig& c) { c.newer = false; }, {}, defaults,
       {{"No Response From HMI !", "Reflasher"}}, 1, 15000, Carrier::kEthernet,
       paceWhen([](const std::vector<FakePanelLog>&) { return true; })},
      {"information text stalls", none, {LinkFault::kTextStall, 0, 0, 0}, shortWait, {{kNoAnswer, "Reflasher"}}, 1,
       1500 + 5000, Carrier::kEthernet, paceWhen(textTaken)},
      {"link dropped after three blocks", none, {LinkFault::kDrop, 1, 3 * kBlockBytes, 0}, longWait,
       {{"Ethernet Disconnect !!", "Reflasher"}}, 2, 10000},
      {"transfer stalls after three blocks", none, {LinkFault::kStall, 1, 3 * kBlockBytes, 0}, shortWait,
       {{kNoAnswer, "Reflasher"}}, 2, 1500 + 5000, Carrier::kEthernet, paceWhen(threeBlocksIn)},
      {"panel says STOP", [](FakePanelConfig& c) { c.stopAtBlock = 2; }, {}, defaults,
       {{kPanelStopped, "Reflasher"}}, 2, 5000},
      {"USB answer late but in time",
       [](FakePanelConfig& c) {
         c.lateBlock = 1;
         c.lateMs = 1500;
       },
       {}, usbWait, {{kUpdated, "Reflasher"}}, 2, 15000, Carrier::kUsb},
      // The answer would come after the reply limit and after the transfer
      // that waits for it has given up.
      {"USB answer later than the reply limit",
       [](FakePanelConfig& c) {
         c.lateBlock = 1;
         c.lateMs = 6000;
       },
       {}, usbWaitShortTransfers, {{kNoAnswer, "Reflasher"}}, 2, 3000 + 1000 + 3000, Carrier::kUsb},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ScopedUiRecorder local;
    FakePanelConfig config;
    config.infoText = kInfoText;
    fault.panel(config);
    FakePanelServer panel(config, fault.link);
    ASSERT_TRUE(StartPanel(panel, fault.carrier));
    {
      UpdaterSettings settings = Settings(fault.carrier, panel);
      fault.timings(settings.timings);
      CUpdaterDlg dialog(settings);
      ASSERT_TRUE(dialog.OnInitDialog());
      dialog.show();
      // A session that would wait for ever is ended, so that the row fails
      // instead of hanging the test.
      QTimer::singleShot(static_cast<int>(fault.withinMs) + 5000, &dialog, [&dialog] { dialog.RequestClose(); });
      link_test::SkewedTicks ticks;
      QTimer pace;
      QObject::connect(&pace, &QTimer::timeout, [&] { fault.pace(ticks, panel); });
      if (fault.pace) pace.start(10);
      const uint32_t took = ClickUpdate(dialog, fault.carrier, &panel);
      pace.stop();
      EXPECT_LT(took, fault.withinMs);
      EXPECT_EQ(Boxes(local.recorder), fault.boxes);
      EXPECT_EQ(panel.Connections(), fault.connections);
      EXPECT_EQ(ShownSessionWindow(), nullptr);
      EXPECT_TRUE(Control<QPushButton>(&dialog, 1001)->isEnabled());
      if (fault.connections == 2) {
        EXPECT_EQ(panel.Logs()[1].finished, fault.boxes.front().text == kUpdated);
      }
      dialog.reject();
    }
    EXPECT_TRUE(folders.TempEntries().empty());
  }
}

}  // namespace

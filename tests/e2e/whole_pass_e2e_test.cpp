// A CE panel's current-alarm table, drawn by the panel and fetched three
// pixel rows at a time: while the list scrolls, no picture shows one row
// twice. panelsim clears an alarm as the last strip of a pass is answered,
// so only two passes side by side could set a row twice.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::VistellProcess;
using e2e::WaitUntil;

// Twelve alarms at the bits of word 0400A0, and a current-alarm table of
// 212 pixel rows (71 strips a pass) at (10, 10) of an 800 x 480 CE panel.
constexpr char kProject[] = R"(@model CE801001
[Application]
DefaultScreen=1
[Alarm]
RecordNumber=40
AlarmCount=12
ReadVar=0400A0
Message1-0=1
AlarmOn1=1
Message2-0=2
AlarmOn2=1
Message3-0=3
AlarmOn3=1
Message4-0=4
AlarmOn4=1
Message5-0=5
AlarmOn5=1
Message6-0=6
AlarmOn6=1
Message7-0=7
AlarmOn7=1
Message8-0=8
AlarmOn8=1
Message9-0=9
AlarmOn9=1
Message10-0=10
AlarmOn10=1
Message11-0=11
AlarmOn11=1
Message12-0=12
AlarmOn12=1
[Screen]
ID=1
BgColor=31
[Element]
Type=11
SubType=2
X=10
Y=10
Width=200
Height=212
[State]
Value=0
)";
constexpr int kTableX = 10, kTableY = 10, kTableWidth = 200, kTableHeight = 212;
// Where the panel sits in the view: its bezel's Left and Top.
constexpr int kPanelX = 48, kPanelY = 40;
constexpr int kRowTop = 2, kRowHeight = 16;
// Inside the not-live mark, which stands in the middle of the panel.
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;

bool Marked(const QImage& view) {
  const QRgb pixel = view.pixel(kPanelX + kMarkInsideX, kPanelY + kMarkInsideY);
  return qRed(pixel) > 192 && qGreen(pixel) < 32 && qBlue(pixel) < 32;
}

// The table's text rows as the picture shows them: each row's pixels, for
// the rows that carry text (red).
std::vector<std::vector<QRgb>> TextRows(const QImage& view) {
  std::vector<std::vector<QRgb>> rows;
  for (int top = kRowTop; top + kRowHeight <= kTableHeight; top += kRowHeight) {
    std::vector<QRgb> row;
    bool text = false;
    for (int y = top; y < top + kRowHeight; ++y)
      for (int x = 1; x < kTableWidth - 1; ++x) {
        const QRgb pixel = view.pixel(kPanelX + kTableX + x, kPanelY + kTableY + y);
        text = text || (qRed(pixel) > 128 && qGreen(pixel) < 64 && qBlue(pixel) < 64);
        row.push_back(pixel);
      }
    if (text) rows.push_back(std::move(row));
  }
  return rows;
}

// The rows (0 first) that show the same as a row above them.
std::string RowsTwice(const std::vector<std::vector<QRgb>>& rows) {
  std::string twice;
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (rows[i] == rows[j]) twice += std::to_string(i) + " as " + std::to_string(j) + "; ";
  return twice;
}

class WholePasses : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_passes");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_));
    ParseItemAddressText("0400A0", alarmWord_.data());
  }
  void TearDown() override {
    sim_->Stop();
    platform::RemoveTree(work_);
  }

  QImage View(VistellProcess& vistell) {
    const std::string shot = work_ + "/view.png";
    if (vistell.Ask("grab " + shot) != "ok") return {};
    return QImage(QString::fromStdString(shot));
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::array<uint8_t, 20> alarmWord_{};
  // Passes whose last strip panelsim answered.
  std::atomic<int> passes_{0};
  // Pictures taken while a pass after a change was fetched.
  std::atomic<int> during_{0};
};

TEST_F(WholePasses, AScrollingAlarmTableNeverShowsARowTwiceInOnePicture) {
  sim_->SetValues(alarmWord_, {0xFFF});  // all twelve on
  // At the end of the first two passes, the alarm at the top clears.
  sim_->SetAnswerHandler([this](panelsim::PanelSim& sim, const RpcPacketHeader& request) {
    if (request.command != kCmdImageCompressed && request.command != kCmdImage) return;
    if (static_cast<int>(request.arg2 >> 16) != kTableY + kTableHeight) return;
    // The second change waits until the test has looked at the scrolled
    // list a few times, however slowly a loaded machine lets it look.
    if (passes_.load() == 1 && during_.load() < 5) return;
    const int ended = ++passes_;
    if (ended == 1) sim.SetValues(alarmWord_, {0xFFE});
    if (ended == 2) sim.SetValues(alarmWord_, {0xFFC});
  });
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));

  // Through the first pass and the two that show the list scrolled, until the
  // last of them shows: the pictures, and those with a row twice.
  int pictures = 0, torn = 0;
  std::string first;
  const auto look = [&] {
    const QImage view = View(vistell);
    if (view.isNull()) return std::string("no picture");
    ++pictures;
    const int ended = passes_.load();
    if (ended >= 1 && ended < 3) ++during_;
    const auto rows = TextRows(view);
    const std::string twice = RowsTwice(rows);
    if (!twice.empty()) {
      ++torn;
      if (first.empty()) first = "after " + std::to_string(ended) + " passes, rows " + twice;
    }
    return std::to_string(rows.size()) + " rows" + (twice.empty() ? "" : ", some twice");
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        look();
        return passes_.load() >= 3;
      },
      150000, 100))
      << passes_.load() << " passes";
  std::string last;
  EXPECT_TRUE(WaitUntil([&] { return (last = look()) == "10 rows"; }, 30000, 100))
      << "the list after two alarms cleared: " << last;
  const int during = during_.load();
  std::printf("%d pictures, %d while the list scrolled, %d with a row twice\n", pictures, during, torn);
  EXPECT_EQ(0, torn) << "first: " << first;
  EXPECT_GE(during, 5) << "too few pictures while the list scrolled";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// Rows no strip has reached yet stand empty, which says those alarms are
// not there: every picture of the first pass under way carries the not-live
// mark, and the mark goes once the table is whole. The panel takes 40 ms
// more for each strip of the first pass only, so that pass is slow enough
// to be seen while later ones, dating the table, stay young on a busy
// machine.
TEST_F(WholePasses, TheTableIsMarkedUntilItsFirstPassBroughtEveryRow) {
  sim_->SetValues(alarmWord_, {0xFFF});  // all twelve on
  std::atomic<bool> firstPassEnded{false};
  const panelsim::ScopedAnswerHandler slowFirstPass(
      *sim_, [&firstPassEnded](panelsim::PanelSim&, const RpcPacketHeader& request) {
        if (firstPassEnded.load() || (request.command != kCmdImageCompressed && request.command != kCmdImage)) return;
        if (static_cast<int>(request.arg2 >> 16) == kTableY + kTableHeight) firstPassEnded = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      });
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  int partial = 0, partialUnmarked = 0;
  std::string first, last;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage view = View(vistell);
        if (view.isNull()) return false;
        const size_t rows = TextRows(view).size();
        const bool marked = Marked(view);
        last = std::to_string(rows) + (marked ? " rows, marked" : " rows, unmarked");
        if (rows == 12) return !marked;
        ++partial;
        if (!marked && partialUnmarked++ == 0) first = "picture " + std::to_string(partial) + ": " + last;
        return false;
      },
      120000, 50))
      << "the whole table never showed unmarked; last: " << last;
  std::printf("%d pictures of the table not yet whole, %d of them unmarked\n", partial, partialUnmarked);
  EXPECT_EQ(0, partialUnmarked) << "the first: " << first;
  EXPECT_GE(partial, 3) << "too few pictures while the first pass came";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace

// A screen shown again starts afresh: the operator leaves a screen, the
// panel's data change meanwhile, and no picture after the return shows what
// the panel no longer has (rows and strips of the tables the panel draws,
// samples of the history trend, elements it hides) or, for tables drawn from
// the panel's records, a page older than the live age unmarked.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/delaying_relay.h"
#include "tests/e2e/panel_picture.h"
#include "tests/e2e/real_window.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::WaitUntil;

// Screen 1 (blue): a current-alarm table of six rows (16 pixels each from
// y = 2, as the panel draws it: "Alarm n" in red on white) at (10, 10),
// 100 pixel rows high, so 34 strips a pass. Screen 2 (green): nothing.
std::string Project(const char* model) {
  std::string text = std::string("@model ") + model +
                     "\n[Application]\nDefaultScreen=1\n[Alarm]\nRecordNumber=40\nAlarmCount=12\nReadVar=0400A0\n";
  for (int i = 1; i <= 12; ++i)
    text += "Message" + std::to_string(i) + "-0=" + std::to_string(i) + "\nAlarmOn" + std::to_string(i) + "=1\n";
  text +=
      "[Screen]\nID=1\nBgColor=31\n[Element]\nType=11\nSubType=2\nX=10\nY=10\nWidth=200\nHeight=100\n"
      "[State]\nValue=0\n"
      "[Screen]\nID=2\nBgColor=2016\n";
  return text;
}
constexpr int kTableX = 10, kTableY = 10, kTableWidth = 200, kTableHeight = 100;
constexpr int kRowTop = 2, kRowHeight = 16;
constexpr uint32_t kScreenBlue = 0x0000F8u, kScreenGreen = 0x00FC00u;

// How long the operator stays away; VISTELL_AWAY_SECONDS sets it.
int AwaySeconds() {
  const char* text = std::getenv("VISTELL_AWAY_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 4;
}

uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

// The panel's place in a picture of the view: its top-left pixel, the
// first of the screen's colour with two more beside and below it.
bool FindPanel(const QImage& view, uint32_t colour, QPoint* at) { return e2e::FindPanelOf(view, colour, at); }

// The table's pixel rows in a picture.
using Rows = std::vector<std::vector<QRgb>>;
Rows TableRows(const QImage& view, QPoint panel) {
  Rows rows(kTableHeight);
  for (int y = 0; y < kTableHeight; ++y)
    for (int x = 0; x < kTableWidth; ++x) rows[y].push_back(view.pixel(panel.x() + kTableX + x, panel.y() + kTableY + y));
  return rows;
}

// The text rows (0 first) that carry red, the colour of the alarms' text.
std::vector<int> TextRows(const Rows& table) {
  std::vector<int> rows;
  for (int row = 0; kRowTop + (row + 1) * kRowHeight <= kTableHeight; ++row) {
    bool text = false;
    for (int y = kRowTop + row * kRowHeight; y < kRowTop + (row + 1) * kRowHeight; ++y)
      for (size_t x = 1; x + 1 < table[y].size(); ++x) {
        const QRgb p = table[y][x];
        text = text || (qRed(p) > 128 && qGreen(p) < 64 && qBlue(p) < 64);
      }
    if (text) rows.push_back(row);
  }
  return rows;
}

struct Case {
  const char* name;
  const char* model;
};

class VisitWindow : public e2e::RealWindowTest {
 protected:
  QImage View() {
    const std::string shot = work_ + "/view.png";
    if (vistell_->Ask("grab " + shot) != "ok") return {};
    return QImage(QString::fromStdString(shot));
  }
  // Whether a picture shows the panel, found first at `panel`, on the
  // screen of that colour (at 300, 300, where no element stands).
  static bool Shows(const QImage& view, QPoint panel, uint32_t colour) {
    return !view.isNull() && Rgb(view.pixel(panel.x() + 300, panel.y() + 300)) == colour;
  }
};

class ScreenVisit : public VisitWindow, public ::testing::WithParamInterface<Case> {
 protected:
  void SetAlarms(uint32_t bits) {
    std::array<uint8_t, 20> word{};
    ParseItemAddressText("0400A0", word.data());
    sim_->SetValues(word, {bits});
  }
};

TEST_P(ScreenVisit, TheAlarmScreenShownAgainShowsNothingOfTheVisitBefore) {
  ASSERT_NO_FATAL_FAILURE(Begin(Project(GetParam().model), "vistell_visit"));
  SetAlarms(0x3F);  // alarms 1 to 6: every row of the table
  // The passes the panel answered to their last strip.
  std::atomic<int> passes{0};
  const panelsim::ScopedAnswerHandler answerHandler(*sim_, [&passes](panelsim::PanelSim&, const RpcPacketHeader& request) {
    if (request.command != kCmdImageCompressed && request.command != kCmdImage) return;
    if (static_cast<int>(request.arg2 >> 16) == kTableY + kTableHeight) ++passes;
  });
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");

  // The first visit, shown whole (a pass after the first): six rows.
  QPoint panel;
  Rows before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (passes.load() < 2) return false;
        const QImage view = View();
        if (view.isNull() || !FindPanel(view, kScreenBlue, &panel)) return false;
        before = TableRows(view, panel);
        return TextRows(before).size() == 6;
      },
      60000, 100))
      << "the table never showed its six alarms";

  // Away: the panel shows screen 2, and the alarms change meanwhile.
  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] { return Shows(View(), panel, kScreenGreen); })) << "the window never showed screen 2";
  SetAlarms(0x0F);
  std::this_thread::sleep_for(std::chrono::seconds(AwaySeconds()) / 2);
  SetAlarms(0xE00);  // alarms 10, 11 and 12: three rows, none of them shown before
  std::this_thread::sleep_for(std::chrono::seconds(AwaySeconds()) / 2);

  // Back, until two passes of this visit were answered (two passes take well
  // under a second) and the next picture shows.
  const int passesBefore = passes.load();
  sim_->SetOpenScreens({1});
  std::vector<Rows> after;
  std::string story;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const bool done = passes.load() >= passesBefore + 2 && after.size() >= 5;
        const QImage view = View();
        if (!Shows(view, panel, kScreenBlue)) return false;
        after.push_back(TableRows(view, panel));
        story += std::to_string(TextRows(after.back()).size());
        return done;
      },
      90000, 50))
      << passes.load() - passesBefore << " passes since the return";
  const Rows& now = after.back();
  ASSERT_EQ((std::vector<int>{0, 1, 2}), TextRows(now)) << "the table as the panel shows it now";

  // After the return: text only in the rows the panel has, and no pixel row the
  // visit before showed where the panel now shows another.
  int wrongRows = 0, oldStrips = 0;
  std::string first;
  for (size_t i = 0; i < after.size(); ++i) {
    for (int row : TextRows(after[i]))
      if (row > 2) {
        ++wrongRows;
        if (first.empty()) first = "picture " + std::to_string(i) + " shows text in row " + std::to_string(row);
      }
    for (int y = 0; y < kTableHeight; ++y)
      if (after[i][y] == before[y] && before[y] != now[y]) {
        ++oldStrips;
        if (first.empty()) {
          char colours[96];
          std::snprintf(colours, sizeof colours, " (%06X %06X %06X at x 0, 40 and 100; now %06X %06X %06X)",
                        Rgb(before[y][0]), Rgb(before[y][40]), Rgb(before[y][100]), Rgb(now[y][0]), Rgb(now[y][40]),
                        Rgb(now[y][100]));
          first = "picture " + std::to_string(i) + " shows pixel row " + std::to_string(y) + " of before" + colours;
        }
        break;
      }
  }
  std::printf("%zu pictures after the return, text rows in each: %s\n", after.size(), story.c_str());
  EXPECT_EQ(0, wrongRows) << first;
  EXPECT_EQ(0, oldStrips) << first;
  EXPECT_GE(after.size(), 5u) << "too few pictures after the return";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

bool Red(QRgb p) { return qRed(p) > 128 && qGreen(p) < 64 && qBlue(p) < 64; }

// The history trend of screen 1 (blue), 200 x 120 at (10, 10), over buffer 1
// of 60 samples of the word at 0200E0: curve 1 in red between 0 and 100 on
// a white plot of rows 0 to 99 (the scroll bar below), so a sample of value
// v is drawn in row 99 - v x 80 / 100. Screen 2 (green): nothing.
constexpr int kTrendX = 10, kTrendY = 10, kTrendWidth = 200, kTrendHeight = 120;
constexpr const char* kTrendProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
    "[History]\nHistoryCount=1\nReadVar1=0200E0\nReadMemLen1=1\nSampleNumber1=60\nSampleCycle1=1\n"
    "[Screen]\nID=1\nBgColor=31\n"
    "[Element]\nType=9\nSubType=1\nX=10\nY=10\nWidth=200\nHeight=120\nReadBuffer=1\nMemFmt=3\n"
    "CurveMin=0\nCurveMax=100\nGlobeMinMax=1\nnField=1\nMemPos1=0\nCurveWidth1=1\nCurveColor1=63488\n"
    "[State]\nValue=0\nFgColor=50712\nBgColor=65535\nFontColor=0\n"
    "[Screen]\nID=2\nBgColor=2016\n";
int TrendRow(int value) { return 99 - value * 80 / 100; }

class TrendVisit : public VisitWindow {
 protected:
  // The panel's buffer filled with samples of one value.
  void SampleAll(uint32_t value) {
    std::array<uint8_t, 20> word{};
    ParseItemAddressText("0200E0", word.data());
    sim_->SetValues(word, {value});
    for (int i = 0; i < 60; ++i) sim_->SampleHistory();
  }
  // The trend's rows in a picture that carry the curve's red.
  static std::vector<int> CurveRows(const QImage& view, QPoint panel) {
    std::vector<int> rows;
    for (int y = 0; y < kTrendHeight; ++y)
      for (int x = 1; x + 1 < kTrendWidth; ++x)
        if (Red(view.pixel(panel.x() + kTrendX + x, panel.y() + kTrendY + y))) {
          rows.push_back(y);
          break;
        }
    return rows;
  }
};

// On the return the first 20 answers bring no records, so the pictures before
// the records come show what the trend shows of itself.
TEST_F(TrendVisit, TheTrendShownAgainShowsNoSampleOfTheVisitBefore) {
  ASSERT_NO_FATAL_FAILURE(Begin(kTrendProject, "vistell_trend_visit"));
  SampleAll(80);
  std::atomic<int> answers{0};
  const panelsim::ScopedAnswerHandler answerHandler(*sim_, [&answers](panelsim::PanelSim&, const RpcPacketHeader& request) {
    if (request.command == kCmdHistory) ++answers;
  });
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  QPoint panel;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage view = View();
        return !view.isNull() && FindPanel(view, kScreenBlue, &panel) &&
               CurveRows(view, panel) == std::vector<int>{TrendRow(80)};
      },
      60000, 100))
      << "the trend never showed its samples of 80";

  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] { return Shows(View(), panel, kScreenGreen); })) << "the window never showed screen 2";
  SampleAll(20);
  std::this_thread::sleep_for(std::chrono::seconds(AwaySeconds()));
  constexpr int kEmptyAnswers = 20;
  panelsim::CannedReply none;
  none.times = kEmptyAnswers;
  sim_->SetReply(kCmdHistory, none);

  const int answersBefore = answers.load();
  sim_->SetOpenScreens({1});
  int pictures = 0, empty = 0, old = 0;
  std::string story;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const bool done = answers.load() >= answersBefore + kEmptyAnswers + 2;
        const QImage view = View();
        if (!Shows(view, panel, kScreenBlue)) return false;
        const std::vector<int> rows = CurveRows(view, panel);
        ++pictures;
        empty += rows.empty();
        for (int row : rows)
          if (row != TrendRow(20)) {
            ++old;
            story += " row " + std::to_string(row) + " in picture " + std::to_string(pictures);
            break;
          }
        return done && rows == std::vector<int>{TrendRow(20)};
      },
      90000, 50))
      << answers.load() - answersBefore << " answers since the return";
  std::printf("%d pictures after the return, %d with no curve\n", pictures, empty);
  EXPECT_EQ(0, old) << "a curve of the visit before:" << story;
  EXPECT_GT(empty, 0) << "no picture showed the trend before its records came";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// Screen 1 (blue) holds one element, a red square of 60 x 60 at (300, 200);
// screen 2 (green) none. The panel's visibility records are canned: one
// record, a screen and one hidden flag.
constexpr const char* kSquareProject =
    "@model B2641001\n[Application]\nDefaultScreen=1\n"
    "[Screen]\nID=1\nBgColor=31\n[Element]\nType=10\nSubType=2\nX=300\nY=200\nWidth=60\nHeight=60\n"
    "[State]\nValue=0\nFgColor=63488\nFontColor=63488\n"
    "[Screen]\nID=2\nBgColor=2016\n";

class VisibilityVisit : public VisitWindow {
 protected:
  void Visibility(uint16_t screen, uint8_t hidden) {
    panelsim::CannedReply reply;
    reply.payload = {static_cast<uint8_t>(screen), static_cast<uint8_t>(screen >> 8), 0, 0, hidden};
    sim_->SetReply(kCmdElementVisibility, reply);
  }
  static int RedInSquare(const QImage& view, QPoint panel) {
    int n = 0;
    for (int y = 200; y < 260; ++y)
      for (int x = 300; x < 360; ++x) n += Red(view.pixel(panel.x() + x, panel.y() + y));
    return n;
  }
};

// The visibility is answered 1 s late.
TEST_F(VisibilityVisit, TheFirstPictureOfAScreenShownAgainShowsWhatThePanelHides) {
  ASSERT_NO_FATAL_FAILURE(Begin(kSquareProject, "vistell_visibility_visit"));
  Visibility(1, 0);
  std::atomic<int> answers{0};
  const panelsim::ScopedAnswerHandler answerHandler(*sim_, [&answers](panelsim::PanelSim&, const RpcPacketHeader& request) {
    if (request.command == kCmdElementVisibility) ++answers;
  });
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  QPoint panel;
  ASSERT_TRUE(WaitUntil([&] {
    const QImage view = View();
    return !view.isNull() && FindPanel(view, kScreenBlue, &panel) && RedInSquare(view, panel) == 60 * 60;
  }))
      << "the square never showed";

  Visibility(2, 0);
  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] { return Shows(View(), panel, kScreenGreen); })) << "the window never showed screen 2";
  sim_->SetFault(panelsim::Fault::kLateReply, kCmdElementVisibility, -1, 1000);
  Visibility(1, 1);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const int answersBefore = answers.load();
  sim_->SetOpenScreens({1});
  int pictures = 0, shown = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const bool done = answers.load() >= answersBefore + 3;
        const QImage view = View();
        if (!Shows(view, panel, kScreenBlue)) return false;
        ++pictures;
        shown += RedInSquare(view, panel) > 0;
        // Pictures come slowly on a loaded machine: a few at least.
        return done && pictures >= 5;
      },
      60000, 50))
      << answers.load() - answersBefore << " answers since the return";
  sim_->ClearFault();
  std::printf("%d pictures after the return\n", pictures);
  EXPECT_EQ(0, shown) << "pictures of the return that show the square the panel hides";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// Screen 1 (blue): the alarm history table at (10, 10) and the history
// event table at (560, 10), each 200 x 100 on white; screen 2 (green):
// nothing. Each of the 128 alarms and each of 128 sampled values shows in a
// colour of its own (TagColour): the alarms come on one after another, the
// sampled word counts up, so a row's colour tells which event or sample it
// is, and so when the panel had it.
constexpr int kEvents = e2e::kTagColours;
struct TablePlace {
  const char* name;
  int x, y, width, height;
};
constexpr TablePlace kAlarmRows{"alarm history", 10, 10, 200, 100}, kHistoryRows{"history events", 560, 10, 200, 100};
// With `dataTable`, screen 1 also holds the history data table at (560, 150),
// 200 x 100, its numbers in kDataInk.
constexpr TablePlace kDataRows{"history data", 560, 150, 200, 100};
constexpr uint16_t kDataInk = 0xF81F;
constexpr uint32_t kDataInkRgb = 0xF800F8u;  // as the screen widens it
std::string RowsProject(bool dataTable = false) {
  std::string text =
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Text]\nSize=@pictures\n"
      "@textpicture name=row ########\n"
      "[Alarm]\nRecordNumber=100\nHold=1\nEanbleMovingSign=0\nAlarmCount=128\nReadVar=0400A0\nMessageSize=14\n";
  for (int k = 1; k <= kEvents; ++k)
    text += "Message" + std::to_string(k) + "=@key row\nAlarmColor" + std::to_string(k) + "=" +
            std::to_string(e2e::TagColour(k - 1)) + "\nAlarmOn" + std::to_string(k) + "=1\n";
  text +=
      "[History]\nHistoryCount=1\nReadVar1=0200C0\nReadMemLen1=1\nSampleNumber1=100\nSampleCycle1=1\n"
      "[Screen]\nID=1\nBgColor=31\n"
      "[Element]\nType=11\nSubType=1\nX=10\nY=10\nWidth=200\nHeight=100\nShowTime=0\nStateColor=0\n"
      "[State]\nValue=0\nBgColor=65535\n"
      "[Element]\nType=9\nSubType=3\nX=560\nY=10\nWidth=200\nHeight=100\nBorderColor=0\nReadBuffer=1\n"
      "MemLen=2\nMemPos=0\nMemFmt=3\nShowTime=0\nnState=128\nMessageSize=14\n";
  for (int k = 0; k < kEvents; ++k)
    text += "[State]\nValue=" + std::to_string(k) + "\nBgColor=65535\nFontColor=" + std::to_string(e2e::TagColour(k)) +
            "\nTextOffset=@key row\n";
  if (dataTable)
    text +=
        "[Element]\nType=9\nSubType=2\nX=560\nY=150\nWidth=200\nHeight=100\nBorderColor=0\nFontSize=1\n"
        "ReadBuffer=1\nnField=1\nMemLen1=2\nMemFmt1=3\nMemPos1=0\nFieldColor1=" +
        std::to_string(kDataInk) + "\nIntNum1=4\nDotNum1=0\n[State]\nValue=0\nBgColor=65535\nFontColor=0\n";
  return text + "[Screen]\nID=2\nBgColor=2016\n";
}
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr uint32_t kMarkRed = 0xD80000u;
// The oldest page an unmarked look may show: 7 s and room for a busy machine.
constexpr long long kOldestPageMs = 7000 + 1000;

// The newest event or sample a table shows; -1 when it shows none.
int NewestShown(const QImage& view, QPoint panel, const TablePlace& table) {
  int newest = -1;
  for (int y = 0; y < table.height; ++y)
    for (int x = 0; x < table.width; ++x)
      newest = std::max(newest, e2e::TagOfColour(Rgb(view.pixel(panel.x() + table.x + x, panel.y() + table.y + y))));
  return newest;
}

class RowsVisit : public VisitWindow, public ::testing::WithParamInterface<int> {
 protected:
  using Clock = std::chrono::steady_clock;
  long long Ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count(); }
  // The panel's next alarm comes on and its word takes the next value,
  // sampled: event and sample k, both noted when the panel had them.
  void Next() {
    const int k = made_.load();
    if (k >= kEvents) return;
    std::array<uint8_t, 20> alarms{}, sampled{};
    ParseItemAddressText("0400A0", alarms.data());
    ParseItemAddressText("0200C0", sampled.data());
    std::vector<uint32_t> words(kEvents / 16, 0);
    for (int i = 0; i <= k; ++i) words[static_cast<size_t>(i / 16)] |= 1u << (i % 16);
    had_[static_cast<size_t>(k)].store(Ms());
    sim_->SetValues(alarms, words);
    sim_->SetValues(sampled, {static_cast<uint32_t>(k)});
    sim_->SampleHistory();
    made_.store(k + 1);
  }
  // `prefilled` events and samples now, then one a second until the test ends.
  void MakeOneASecond(int prefilled = 40) {
    for (int i = 0; i < prefilled; ++i) Next();
    maker_ = std::thread([this] {
      while (making_.load()) {
        for (int t = 0; t < 50 && making_.load(); ++t) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Next();
      }
    });
  }
  void TearDown() override {
    making_.store(false);
    if (maker_.joinable()) maker_.join();
    VisitWindow::TearDown();
  }
  // How old a page whose newest row is `newest` is at `now`: since the
  // panel had the row after it (none shown: nothing old shows).
  long long PageAge(int newest, long long now) const {
    if (newest < 0 || newest + 1 >= made_.load()) return 0;
    return now - had_[static_cast<size_t>(newest + 1)].load();
  }

  const Clock::time_point start_ = Clock::now();
  std::atomic<int> made_{0};
  std::array<std::atomic<long long>, kEvents> had_{};
  std::atomic<bool> making_{true};
  std::thread maker_;
};

// 40 events and samples stand in the rings before the session (the ring's
// start, which no newest page shows again), then one a second; the operator
// leaves until that start is older than the live age.
TEST_P(RowsVisit, NoLookAfterTheReturnShowsAnOldPageUnmarked) {
  ASSERT_NO_FATAL_FAILURE(Begin(RowsProject(), "vistell_rows_visit"));
  constexpr int kPrefilled = 40;
  MakeOneASecond(kPrefilled);
  // Refreshed every 500 ms, a page stands half a second, so the looks see it.
  ASSERT_NO_FATAL_FAILURE(
      StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "500"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  QPoint panel;
  const auto newestOfBoth = [&](const QImage& view) {
    return std::min(NewestShown(view, panel, kAlarmRows), NewestShown(view, panel, kHistoryRows));
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage view = View();
        return !view.isNull() && FindPanel(view, kScreenBlue, &panel) && newestOfBoth(view) >= kPrefilled + 5 &&
               newestOfBoth(view) >= made_.load() - 2;
      },
      60000, 100))
      << "the tables never followed the newest rows";

  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] { return Shows(View(), panel, kScreenGreen); })) << "the window never showed screen 2";
  std::this_thread::sleep_for(std::chrono::seconds(GetParam()));

  sim_->SetOpenScreens({1});
  int looks = 0, marked = 0;
  long long oldest = 0;
  std::string old;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage view = View();
        const long long now = Ms();
        if (!Shows(view, panel, kScreenBlue)) return false;
        ++looks;
        const bool isMarked = Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed;
        marked += isMarked;
        for (const TablePlace* table : {&kAlarmRows, &kHistoryRows}) {
          const int newest = NewestShown(view, panel, *table);
          const long long age = PageAge(newest, now);
          if (isMarked) continue;
          oldest = std::max(oldest, age);
          if (age > kOldestPageMs)
            old += std::string(" look ") + std::to_string(looks) + ": the " + table->name + " up to row " +
                   std::to_string(newest) + ", " + std::to_string(age) + " ms old;";
        }
        return looks >= 10 && newestOfBoth(view) >= made_.load() - 2;
      },
      60000, 50))
      << "the tables never showed their newest rows again";
  std::printf("%d looks after %d s away, %d marked; unmarked, the oldest page %lld ms\n", looks, GetParam(), marked,
              oldest);
  EXPECT_EQ("", old) << "unmarked looks of pages older than the live age";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// Whether a table shows rows: the tags of its events, or the data table's ink.
bool ShowsRows(const QImage& view, QPoint panel, const TablePlace& table) {
  if (&table != &kDataRows) return NewestShown(view, panel, table) >= 0;
  for (int y = 0; y < table.height; ++y)
    for (int x = 0; x < table.width; ++x)
      if (Rgb(view.pixel(panel.x() + table.x + x, panel.y() + table.y + y)) == kDataInkRgb) return true;
  return false;
}

// An empty table says the panel holds no record: behind a slow link, from
// the session's start and after a return, a table whose rows have not come
// yet stands in a marked picture, until they come.
class RowsWait : public RowsVisit {};

TEST_P(RowsWait, ATableWaitingForItsRowsIsMarkedUntilTheyCome) {
  ASSERT_NO_FATAL_FAILURE(Begin(RowsProject(true), "vistell_rows_wait"));
  MakeOneASecond();
  e2e::DelayingRelay relay(sim_->Port(), 350, 0, false);
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(relay.Port()), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  const TablePlace* tables[] = {&kAlarmRows, &kHistoryRows, &kDataRows};
  QPoint panel;
  std::string wrong;
  // Looks from `from` until every table showed its rows for 2 s.
  const auto watch = [&](const char* visit, long long from) {
    int looks = 0, marks = 0, empty = 0, emptyUnmarked = 0;
    long long full = -1;
    std::string rowsCame;
    std::string first;
    const bool came = WaitUntil(
        [&] {
          const QImage view = View();
          if (view.isNull() || !FindPanel(view, kScreenBlue, &panel) || !Shows(view, panel, kScreenBlue)) return false;
          ++looks;
          const bool marked = Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed;
          marks += marked;
          bool all = true;
          for (const TablePlace* table : tables) {
            if (ShowsRows(view, panel, *table)) {
              if (rowsCame.find(table->name) == std::string::npos)
                rowsCame += std::string(" ") + table->name + " " + std::to_string(Ms() - from) + " ms;";
              continue;
            }
            all = false;
            ++empty;
            if (!marked && emptyUnmarked++ == 0)
              first = std::string(table->name) + " at " + std::to_string(Ms() - from) + " ms";
          }
          if (all && full < 0) full = Ms();
          return full >= 0 && Ms() - full > 2000;
        },
        90000, 50);
    std::printf("%s: %d looks, %d marked, %d empty tables in them; rows came:%s\n", visit, looks, marks, empty,
                rowsCame.c_str());
    if (emptyUnmarked > 0)
      wrong += std::string(visit) + ": " + std::to_string(emptyUnmarked) + " empty tables unmarked, the first " + first + "; ";
    return came;
  };
  ASSERT_TRUE(watch("first visit", Ms())) << "the tables never showed their rows";
  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] { return Shows(View(), panel, kScreenGreen); })) << "the window never showed screen 2";
  std::this_thread::sleep_for(std::chrono::seconds(GetParam()));
  const long long back = Ms();
  sim_->SetOpenScreens({1});
  ASSERT_TRUE(watch("after the return", back)) << "the tables never showed their rows again";
  EXPECT_EQ("", wrong) << "unmarked looks of a table without its rows";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(Away, RowsWait, ::testing::Values(5),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

INSTANTIATE_TEST_SUITE_P(Away, RowsVisit, ::testing::Values(5, 30),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

INSTANTIATE_TEST_SUITE_P(BAndCE, ScreenVisit,
                         ::testing::Values(Case{"B", "B2641001"}, Case{"CE", "CE801001"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

// The CE password table of scripts/demo --ce-table: clicks in the view's
// picture on the level box, each row, Del and Add reach panelsim (in this
// process, drawing nothing of its own) as touches on those same controls.
//
// Where they are drawn, worked out by hand on the 800 x 480 CE panel: the
// key opens the table window from the panel's window position (50, 0) to
// that position plus its size 700 x 490, (750, 490); its title is 40 high
// and its client area starts 3 pixels in, so client (0, 0) is panel (53, 40)
// and the client rectangle ends at x = 750 - 50 - 6 = 694. Texts are text
// images of the built-in font, 29 rows high: hA = 29, t = hA + 30 = 59, rows
// hA + 8 = 37 high. The level box and both buttons span client
// y 10 .. t - 10 = 49, panel 50 .. 89; the level box starts at client
// x 50 (panel 103); the Del button ends at the table's right edge, client
// 694 - 50 = 644 (panel 697), and the Add button 10 pixels left of Del.
// Row r spans client y 59 + 37 (r + 1) + 1 .. 59 + 37 (r + 2), panel
// 137 + 37 r .. 173 + 37 r. The widths of the words (w("SAVE"), the
// pictures LEVEL and 9) are read off the picture.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/folders.h"
#include "tests/e2e/vistell_process.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::VistellProcess;
using e2e::WaitUntil;

// The bezel key of the table's code (KeyID 7): the panel's focus on it has
// the viewer open its table.
const char* kProject =
    "@model CE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
    "[Screen]\nID=1\nBgColor=14823\n[AuxKey]\n[Element]\nType=12\nSubType=2\nKeyID=7\n";

constexpr int kBezelX = 48, kBezelY = 40;  // the panel's place in the view's picture
constexpr int kButtonsY = 70;              // between 50 and 89
constexpr int kLevelBoxLeft = 103, kDelRight = 697;

int RowCentre(int r) { return (137 + 173) / 2 + 37 * r; }

// How the view's picture shows an 8-bit RGB colour of the table: converted to
// RGB565 with each quotient truncated, r x 31 / 255, g x 63 / 255,
// b x 31 / 255, and widened again by shifting.
constexpr uint32_t Shown(int r, int g, int b) {
  return static_cast<uint32_t>((r * 31 / 255) << 19 | (g * 63 / 255) << 10 | (b * 31 / 255) << 3);
}
// The client face (0xE71C), the controls' outline and the two row stripes.
constexpr uint32_t kFace = 0xE0E0E0u, kOutline = Shown(180, 180, 180), kEvenRow = Shown(222, 222, 222),
                   kOddRow = Shown(235, 235, 235);

class CePasswordTable : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_ce_table");
    ASSERT_FALSE(work_.empty());
    cinmake::Project project;
    std::string error;
    ASSERT_TRUE(cinmake::BuildProject(kProject, project, error)) << error;
    panelsim::PanelSimConfig config;
    config.password = "secret";
    config.project = cinmake::Gzip(project.content);
    // Not a model a panel of an earlier test in this process left behind.
    g_ModelId = 0;
    sim_ = std::make_unique<panelsim::PanelSim>(config);
    ASSERT_TRUE(sim_->UseProject(&error)) << error;
    // Eight accounts on level 0, the page the table opens at: every row drawn.
    for (int r = 0; r < 8; ++r) sim_->SetCeAccount(0, r, "user" + std::to_string(r + 1), "pw");
    sim_->OpenKeypad(panelsim::SimKeypad::kPasswordTable);
    ASSERT_TRUE(sim_->CeTableOpen());
    sim_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
      std::lock_guard<std::mutex> hold(penLock_);
      pens_ += std::to_string(command) + "/" + std::to_string(screen) + "@" + std::to_string(x) + "," +
               std::to_string(y) + " ";
    });
    ASSERT_TRUE(sim_->Listen(0));
  }
  void TearDown() override {
    sim_->Stop();
    g_ModelId = 0;
    platform::RemoveTree(work_);
  }

  QImage Grab(VistellProcess& vistell) {
    const std::string shot = work_ + "/shot.png";
    if (vistell.Ask("grab " + shot) != "ok") return QImage();
    return QImage(QString::fromStdString(shot));
  }
  static uint32_t At(const QImage& shot, int x, int y) { return shot.pixel(kBezelX + x, kBezelY + y) & 0xFFFFFFu; }
  // A click at the panel point, and the touches panelsim heard for it.
  std::string Click(VistellProcess& vistell, int x, int y) {
    {
      std::lock_guard<std::mutex> hold(penLock_);
      pens_.clear();
    }
    EXPECT_EQ("ok", vistell.Ask("click " + std::to_string(kBezelX + x) + " " + std::to_string(kBezelY + y)));
    const std::string want = Pens(x, y);
    WaitUntil([&] {
      std::lock_guard<std::mutex> hold(penLock_);
      return pens_.size() >= want.size();
    });
    std::lock_guard<std::mutex> hold(penLock_);
    return pens_;
  }
  // The table's own touches: screen 0, at the point.
  static std::string Pens(int x, int y) {
    const std::string at = "/0@" + std::to_string(x) + "," + std::to_string(y) + " ";
    return std::to_string(kCmdPenDown) + at + std::to_string(kCmdPenUp) + at;
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::mutex penLock_;
  std::string pens_;
};

TEST_F(CePasswordTable, LevelBoxRowsDelAndAddAnswerWhereTheyAreDrawn) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  // The table with its eight rows, once the mirror has read them.
  QImage shot;
  ASSERT_TRUE(WaitUntil([&] {
    shot = Grab(vistell);
    return !shot.isNull() && At(shot, 53 + 5, 40 + 5) == kFace && At(shot, 690, RowCentre(7)) == kOddRow;
  })) << "no table drawn";

  // The picture puts the controls where the hand-worked layout says.
  EXPECT_EQ(At(shot, kLevelBoxLeft - 1, kButtonsY), kFace);
  EXPECT_EQ(At(shot, kLevelBoxLeft, kButtonsY), kOutline);
  EXPECT_EQ(At(shot, kDelRight, kButtonsY), kOutline);
  EXPECT_EQ(At(shot, kDelRight + 1, kButtonsY), kFace);
  for (int r = 0; r < 8; ++r)
    EXPECT_EQ(At(shot, 690, RowCentre(r)), r % 2 == 0 ? kEvenRow : kOddRow) << "row " << r;
  // The controls' other edges, read off the picture.
  auto edge = [&](int x, int step) {
    while (x > 60 && x < 740 && At(shot, x + step, kButtonsY) != kFace) x += step;
    return x;
  };
  const int levelRight = edge(kLevelBoxLeft, 1);
  const int delLeft = edge(kDelRight, -1);
  const int addRight = delLeft - 10;
  ASSERT_EQ(At(shot, addRight, kButtonsY), kOutline) << "Add's right edge 10 left of Del";
  ASSERT_EQ(At(shot, addRight + 1, kButtonsY), kFace);
  const int addLeft = edge(addRight, -1);
  ASSERT_LT(levelRight, addLeft);

  // Each row, in its account or its password cell: the panel selects it.
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const int x = r % 2 == 0 ? 53 + 200 : 53 + 600;
    EXPECT_EQ(Pens(x, RowCentre(r)), Click(vistell, x, RowCentre(r)));
    EXPECT_TRUE(WaitUntil([&] {
      const auto s = sim_->CeTableState();
      return s.row == r + 1 && s.cell == (r % 2 == 0 ? 2 : 3);
    })) << int{sim_->CeTableState().row} << " " << int{sim_->CeTableState().cell};
  }

  // Del deletes the selected row, the eighth.
  const int delX = (delLeft + kDelRight) / 2;
  EXPECT_EQ(Pens(delX, kButtonsY), Click(vistell, delX, kButtonsY));
  EXPECT_TRUE(WaitUntil([&] { return sim_->CeAccounts(0).size() == 7u && sim_->CeTableState().row == 0; }))
      << sim_->CeAccounts(0).size();

  // The level box opens the panel's level list; its "Level 1" (client
  // (5, 50) .. (144, 89) of the list, which the panel puts 2 pixels under
  // the box at panel (103, 91), title 40) shows page 1.
  const int levelX = (kLevelBoxLeft + levelRight) / 2;
  const uint32_t before = At(Grab(vistell), 178, 111);
  EXPECT_EQ(Pens(levelX, kButtonsY), Click(vistell, levelX, kButtonsY));
  EXPECT_TRUE(WaitUntil([&] { return sim_->CeTableState().levels; }));
  ASSERT_TRUE(WaitUntil([&] { return At(Grab(vistell), 178, 111) != before; })) << "no level list drawn";
  Click(vistell, 103 + 3 + 75, 91 + 40 + 70);
  EXPECT_TRUE(WaitUntil([&] {
    const auto s = sim_->CeTableState();
    return s.page == 1 && !s.levels;
  })) << int{sim_->CeTableState().page};
  // The mirror's list gone, the table takes touches again.
  ASSERT_TRUE(WaitUntil([&] { return At(Grab(vistell), 178, 111) == before; })) << "the level list stays";

  // Add opens the panel's account window for a new entry.
  const int addX = (addLeft + addRight) / 2;
  EXPECT_EQ(Pens(addX, kButtonsY), Click(vistell, addX, kButtonsY));
  EXPECT_TRUE(WaitUntil([&] { return sim_->CeTableState().editing == 1; }));

  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The poll asks the login items (84) and so does the open table's read: the
// question goes to the panel once a poll cycle, the table taking the poll's
// answer.
TEST_F(CePasswordTable, TheLoginItemsGoOnceAPollCycleWhileTheTableIsOpen) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  ASSERT_TRUE(WaitUntil([&] {
    const QImage shot = Grab(vistell);
    return !shot.isNull() && At(shot, 690, RowCentre(7)) == kOddRow;
  })) << "no table drawn";
  sim_->ClearRequests();
  // The table reads its account blocks (86) with the login items.
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= 12 && sim_->CountOf(kCmdLoginBlockA) >= 4; }));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
  int cycles = 0, twice = 0, items = 0;
  for (const panelsim::RecordedRequest& r : sim_->Requests()) {
    if (r.header.command == kCmdScreenData) {
      ++cycles;
      twice += items > 1;
      items = 0;
    }
    items += r.header.command == kCmdLoginItems;
  }
  EXPECT_EQ(0, twice) << "of " << cycles << " poll cycles";
}

}  // namespace

// Vistell's fields through the running program on a real X server, as a
// user fills them: what is kept is what was typed, dropped or stored, or
// nothing and the user hears why.
// - A number dragged from another program's window (with xdotool's mouse,
//   with and without a window manager) into a settings field the user
//   emptied is the number shown and kept: never joined to the minimum the
//   field took while the other window had the keyboard ("7" kept as 17).
// - The launcher maker refuses an output path longer than its field holds
//   with a box and writes nothing, where a file at the path cut to the
//   field's length stays as it was; a FileMakerPassword the code page reads
//   as no character is not offered (it would show and go out as "p?").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;

constexpr const char* kProject = "@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n";
constexpr int kSettings = 32797, kMakeFile = 32786;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FieldRule : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_field_rule"));
  }

  // Vistell with its menus, the connection dialog put away.
  void StartWithoutSession(bool withWindowManager, const std::string& settings = "",
                           const std::vector<std::string>& environment = {}) {
    ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, withWindowManager, {}, settings, environment));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
    ASSERT_EQ("ok", vistell_->Ask("dismiss"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
  }

  void OpenDialog(int command, const std::string& dialog) {
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(command)));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == dialog; })) << vistell_->Ask("dialog");
  }

  // The field emptied with keys: its number selected as Tab does, deleted.
  void Empty(const std::string& field) {
    ASSERT_EQ("ok", vistell_->Ask("focus " + field));
    ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a BackSpace"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("field " + field) == "field "; }))
        << vistell_->Ask("field " + field);
  }

  // Whether the field took the drop; a drop let go before the field answered
  // the drag's first move is not taken, and the drag is made again.
  bool DragInto(const std::string& text, const std::string& field) {
    const e2e::Rect to = e2e::ParseWhere(vistell_->Ask("spot " + field));
    if (to.w == 0) return false;
    // The drop goes a third into the field: left of its up-down control.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string report = work_ + "/drag" + std::to_string(attempt);
      platform::HelperProgram source({platform::JoinPath(platform::ProgramFolder(), "drag_source"), text, report},
                                     {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
      std::string window;
      if (!WaitUntil([&] {
            window = Xdo("search --onlyvisible --name '^drag source$'");
            return !window.empty();
          }))
        return false;
      window = window.substr(0, window.find('\n'));
      // Away from the dialog, in the screen's lower right corner.
      Xdo("windowmove " + window + " 800 650");
      int x = 0, y = 0, w = 0, h = 0;
      if (!WaitUntil([&] {
            std::istringstream shell(Xdo("getwindowgeometry --shell " + window));
            for (std::string line; std::getline(shell, line);) {
              const std::string name = line.substr(0, line.find('='));
              const int value = std::atoi(line.c_str() + name.size() + (name.size() < line.size() ? 1 : 0));
              if (name == "X") x = value;
              if (name == "Y") y = value;
              if (name == "WIDTH") w = value;
              if (name == "HEIGHT") h = value;
            }
            return x >= 700 && y >= 550 && w > 0 && h > 0;
          }))
        return false;
      const int fromX = x + w / 2, fromY = y + h / 2, toX = to.x + to.w / 3, toY = to.y + to.h / 2;
      Xdo("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " sleep 0.2 mousedown 1");
      for (int step = 1; step <= 4; ++step)
        Xdo("mousemove " + std::to_string(fromX + (toX - fromX) * step / 4) + " " +
            std::to_string(fromY + (toY - fromY) * step / 4) + " sleep 0.2");
      const std::string over = std::to_string(toX) + " " + std::to_string(toY);
      Xdo("mousemove_relative 1 0 sleep 0.3 mousemove " + over + " sleep 0.3");
      Xdo("mouseup 1");
      std::string said;
      WaitUntil([&] {
        said = FileText(report);
        return !said.empty();
      });
      // The field asks the source for the text once the drop is let go.
      if (said == "taken")
        return WaitUntil([&] { return vistell_->Ask("field " + field) != "field "; }, 30000);
    }
    return false;
  }
};

class DroppedNumbers : public FieldRule, public ::testing::WithParamInterface<bool> {};

TEST_P(DroppedNumbers, ANumberDroppedIntoAnEmptiedFieldIsTheNumberKept) {
  ASSERT_NO_FATAL_FAILURE(StartWithoutSession(GetParam()));
  struct Case {
    const char* field;
    const char* dropped;
  };
  // The reconnect tries (1 to 10), the refresh period (33 to 5000) and the
  // reconnect delay (0 to 1000).
  const Case cases[] = {{"1006", "7"}, {"1004", "50"}, {"1005", "5"}};
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kSettings, "dialog 501"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_NO_FATAL_FAILURE(Empty(c.field));
    ASSERT_TRUE(DragInto(c.dropped, c.field)) << "the drop was never taken";
    EXPECT_EQ(std::string("field ") + c.dropped, vistell_->Ask(std::string("field ") + c.field));
  }
  ASSERT_EQ("ok", vistell_->Ask("press 1"));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
  // What OK kept is what the dialog shows when opened again.
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kSettings, "dialog 501"));
  for (const Case& c : cases)
    EXPECT_EQ(std::string("field ") + c.dropped, vistell_->Ask(std::string("field ") + c.field)) << c.field;
  ASSERT_EQ("ok", vistell_->Ask("dismiss"));
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DroppedNumbers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAWindowManager" : "WithoutAWindowManager";
                         });

// A path of 535 characters typed with real keys, whose first 511 name a file
// that is there: the box says the path is too long, and the file and its folder
// stay as they were. The password field offers the default, not the stored
// bytes 70 e9, which code page 950 cannot read (e9 begins a character that the
// string's end cuts short). The launcher then made carries it.
TEST_F(FieldRule, TheLauncherMakerWritesWhereTypedOrNothing) {
  ASSERT_NO_FATAL_FAILURE(StartWithoutSession(false, "FileMakerPassword=p\xE9\r\n",
                                              {"LC_ALL=de_DE.UTF-8", "VISTELL_CODEPAGE=950"}));
  std::string cut = work_ + "/out";
  while (cut.size() + 201 + 10 < 511) cut += "/" + std::string(200, 'd');
  fs::create_directories(cut);
  cut += "/" + std::string(511 - cut.size() - 5, 'p') + ".run";
  ASSERT_EQ(511u, cut.size());
  std::ofstream(cut) << "the user's own file";
  const std::string typed = cut + std::string(24, 'x');
  ASSERT_EQ(535u, typed.size());

  ASSERT_NO_FATAL_FAILURE(OpenDialog(kMakeFile, "dialog 140"));
  EXPECT_EQ("field 90517306", vistell_->Ask("field 1005")) << "the stored password the code page cannot read";
  const std::string port = std::to_string(sim_->Port());
  const std::pair<std::string, std::string> typing[] = {{"1008", "127.0.0.1"}, {"1009", port}, {"1006", typed}};
  for (const auto& entry : typing) {
    const std::string field = entry.first, text = entry.second;
    ASSERT_EQ("ok", vistell_->Ask("focus " + field));
    ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a", "type --delay 5 '" + text + "'"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("field " + field) == "field " + text; }))
        << vistell_->Ask("field " + field);
  }
  ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key Return"}));
  EXPECT_EQ("box The output file path takes at most 511 characters; no executable file was made",
            vistell_->AnswerBox());
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 140"; })) << vistell_->Ask("dialog");
  EXPECT_EQ("the user's own file", FileText(cut));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(fs::path(cut).parent_path()), fs::directory_iterator()))
      << "the folder holds more than the user's file";

  const std::string launcher = work_ + "/Panel.run";
  ASSERT_EQ("ok", vistell_->Ask("focus 1006"));
  ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a", "type --delay 5 '" + launcher + "'", "key Return"}));
  // Packing a sanitizer build's program takes a while on a busy machine.
  ASSERT_EQ("box The executable file is done", vistell_->AnswerBox(180000)) << vistell_->Ask("dialog");
  CExtractor reader;
  ASSERT_EQ(kArchiveDone, reader.ReadDirectory(launcher));
  EXPECT_EQ("127.0.0.1 " + port + " 90517306 -l90517306 -FullScr", reader.parameters());
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

}  // namespace

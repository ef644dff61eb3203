// Vistell's fields through the running program on a real X server, as a
// user fills them: what is kept is what was typed, dropped or stored, or
// nothing and the user hears why.
// - A number dragged from another program's window (with xdotool's mouse,
//   with and without a window manager) into a settings field the user
//   emptied is the number shown and kept: never joined to the minimum the
//   field took while the other window had the keyboard ("7" kept as 17).
// - Every number field takes digits alone, typed, pasted and dropped: a
//   sign, an exponent or a full-width digit is refused with one bell.
// - A record folder and a password with a blank at each end read back
//   whole at the next start.
// - The launcher maker refuses an output path longer than its field holds
//   with a box and writes nothing, where a file at the path cut to the
//   field's length stays as it was; a FileMakerPassword the code page reads
//   as no character is not offered (it would show and go out as "p?").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "tests/e2e/x_bell.h"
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

  // Whether the field took the drop, and `landed` then held: the source
  // stays until it did, as the field asks it for the text after the drop. A
  // drop let go before the field answered the drag's first move is not
  // taken, and the drag is made again.
  bool Drop(const std::string& text, const std::string& field, const std::function<bool()>& landed) {
    const e2e::Rect to = e2e::ParseWhere(vistell_->Ask("spot " + field));
    if (to.w == 0) return false;
    // The drop goes a third into the field: left of its up-down control.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string report = work_ + "/drag" + std::to_string(drags_++);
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
      if (said == "taken") return landed();
    }
    return false;
  }

  // A number dropped into a field the user emptied: whether it was shown.
  bool DragInto(const std::string& text, const std::string& field) {
    return Drop(text, field,
                [&] { return WaitUntil([&] { return vistell_->Ask("field " + field) != "field "; }, 30000); });
  }

  int drags_ = 0;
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

// What typing the text into an emptied field of `digits` leaves, and the
// bells it rings: each key that is no decimal digit, or one past the
// field's length, is refused with one bell.
std::pair<std::string, int> TypedInto(const std::string& text, size_t digits) {
  std::string kept;
  int bells = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1 && lead >= '0' && lead <= '9' && kept.size() < digits)
      kept += text[i];
    else
      ++bells;
    i += length;
  }
  return {kept, bells};
}

class NumberFields : public FieldRule, public ::testing::WithParamInterface<bool> {};

// Every number field of Vistell, the connection dialog's port at the start,
// then with a session the web settings' port, the settings dialog's three
// and the launcher maker's port: texts that are no number typed with real
// keys, pasted with Ctrl+V, Shift+Insert and the middle button, and dropped
// from another program's window, each into the emptied field. A key that is
// no digit is refused with one bell and the digits typed stay; a text pasted
// or dropped is refused whole with one bell, the field staying empty.
TEST_P(NumberFields, TakeDigitsAloneByEveryWay) {
  const std::string xclip = platform::InstalledProgram("xclip"), xmodmap = platform::InstalledProgram("xmodmap");
  if (xclip.empty() || xmodmap.empty())
    GTEST_SKIP() << "xclip or xmodmap is not installed (scripts/install-deps installs them)";
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, GetParam(), {}));
  const e2e::BellCounter bells(screen_->Display());
  ASSERT_TRUE(bells.Listening()) << "the X server's bell cannot be heard";
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
  // The full-width digits on keys of their own: xdotool's spare key mapped
  // for a moment is read late by a busy program, after it went back. Set
  // while the program is connected: a server that loses its last client
  // resets the map.
  const std::string display = "DISPLAY=" + screen_->Display() + " ";
  e2e::RunCommand(display + xmodmap + " -e 'keycode 254 = UFF11' -e 'keycode 255 = UFF12' 2>&1");
  std::string keys;
  ASSERT_TRUE(WaitUntil([&] {
    keys = e2e::RunCommand(display + xmodmap + " -pke 2>&1");
    return keys.find("keycode 254 = UFF11") != std::string::npos && keys.find("keycode 255 = UFF12") != std::string::npos;
  })) << "the keys were not mapped: " << keys.substr(std::min(keys.find("keycode 254"), keys.size()));
  struct Field {
    int command;  // 0: the connection dialog the start opens
    const char* dialog;
    const char* name;
    size_t digits;
  };
  const Field fields[] = {
      {0, "dialog 500", "1012", 5},        {32795, "dialog 316", "1012", 5}, {kSettings, "dialog 501", "1004", 5},
      {kSettings, "dialog 501", "1005", 4}, {kSettings, "dialog 501", "1006", 2}, {kMakeFile, "dialog 140", "1009", 5},
  };
  const std::string texts[] = {"2e3", "\xEF\xBC\x91\xEF\xBC\x92", "-5", "+9", "6553/"};
  enum Way { kTyped, kCtrlV, kShiftInsert, kMiddle, kDropped };  // in this order
  const char* wayNames[] = {"typed", "Ctrl+V", "Shift+Insert", "middle button", "dropped"};
  const auto setSelection = [&](const char* selection, const std::string& text) {
    e2e::RunCommand("printf '%s' '" + text + "' | DISPLAY=" + screen_->Display() + " " + xclip + " -selection " +
                    selection + " -i >/dev/null 2>&1");
  };
  int rung = 0;
  std::string open;
  for (size_t f = 0; f < std::size(fields); ++f) {
    const Field& field = fields[f];
    SCOPED_TRACE(std::string(field.dialog) + ", field " + field.name);
    if (open != field.dialog) {
      if (!open.empty()) {
        ASSERT_EQ("ok", vistell_->Ask("dismiss"));
        ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
      }
      if (field.command == 0) {
        ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == field.dialog; })) << vistell_->Ask("dialog");
      } else {
        ASSERT_NO_FATAL_FAILURE(OpenDialog(field.command, field.dialog));
      }
      open = field.dialog;
    }
    for (size_t t = 0; t < std::size(texts); ++t) {
      const std::string& text = texts[t];
      // Typed for each text; the other ways in turn.
      for (const Way way : {kTyped, static_cast<Way>(kCtrlV + (f + t) % 4)}) {
        SCOPED_TRACE(text + " " + wayNames[way]);
        ASSERT_NO_FATAL_FAILURE(Empty(field.name));
        const auto [kept, refusals] = way == kTyped ? TypedInto(text, field.digits) : std::make_pair(std::string(), 1);
        const int before = bells.Count();
        if (way == kTyped) {
          ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"type --delay 20 -- '" + text + "'"}));
        } else if (way == kCtrlV || way == kShiftInsert) {
          setSelection("clipboard", text);
          ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({way == kCtrlV ? "key ctrl+v" : "key shift+Insert"}));
        } else if (way == kMiddle) {
          setSelection("primary", text);
          const e2e::Rect at = e2e::ParseWhere(vistell_->Ask(std::string("spot ") + field.name));
          ASSERT_GT(at.w, 0);
          Xdo("mousemove " + std::to_string(at.x + at.w / 3) + " " + std::to_string(at.y + at.h / 2) + " click 2");
        } else {
          ASSERT_TRUE(Drop(text, field.name, [&] { return bells.WaitFor(before + 1); })) << "the drop was not heard";
        }
        EXPECT_TRUE(bells.WaitFor(before + refusals)) << bells.Count() - before << " bells";
        rung += refusals;
        EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask(std::string("field ") + field.name) == "field " + kept; }))
            << vistell_->Ask(std::string("field ") + field.name) << ", not " << kept;
      }
    }
    if (field.command == 0) {
      // The port put back, the session opens: the web settings need it.
      ASSERT_NO_FATAL_FAILURE(Empty(field.name));
      ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"type '" + std::to_string(sim_->Port()) + "'"}));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("field 1012") == "field " + std::to_string(sim_->Port()); }));
      ASSERT_EQ("ok", vistell_->Ask("press 1"));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
      ASSERT_NO_FATAL_FAILURE(TypeAndEnter("secret"));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
      open.clear();
    }
  }
  ASSERT_EQ("ok", vistell_->Ask("dismiss"));
  EXPECT_EQ(rung, bells.Count()) << "a bell more than the refusals";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, NumberFields, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAWindowManager" : "WithoutAWindowManager";
                         });

// A record folder and the launcher maker's password with a blank at each
// end, saved at the end of one start and read back by the next: the folder
// " rec " typed with real keys beside " rec", where a value read trimmed
// would record, and a password stored quoted by hand.
TEST_F(FieldRule, ValuesWithBlanksAtTheirEndsReadBackAcrossTwoStarts) {
  const std::string folder = work_ + "/ rec ";
  fs::create_directories(folder);
  fs::create_directories(work_ + "/ rec");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "second start");
    ASSERT_NO_FATAL_FAILURE(StartWithoutSession(false, start == 0 ? "FileMakerPassword=\" pw \"\r\n" : ""));
    ASSERT_NO_FATAL_FAILURE(OpenDialog(kSettings, "dialog 501"));
    if (start == 0) {
      ASSERT_EQ("ok", vistell_->Ask("focus 1009"));
      ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a", "type --delay 5 '" + folder + "'"}));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("field 1009") == "field " + folder; }))
          << vistell_->Ask("field 1009");
      ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key Return"}));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
      ASSERT_NO_FATAL_FAILURE(OpenDialog(kSettings, "dialog 501"));
    }
    EXPECT_EQ("field " + folder, vistell_->Ask("field 1009"));
    ASSERT_EQ("ok", vistell_->Ask("dismiss"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
    ASSERT_NO_FATAL_FAILURE(OpenDialog(kMakeFile, "dialog 140"));
    EXPECT_EQ("field  pw ", vistell_->Ask("field 1005"));
    ASSERT_EQ("ok", vistell_->Ask("dismiss"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
    vistell_.reset();
  }
}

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

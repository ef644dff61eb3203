// The fixture the window tests share: Vistell on a real X server (Xvfb, with
// openbox when asked for), clicked with xdotool, and panelsim in this process
// hearing every touch that reaches the panel.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"

namespace e2e {

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::XToolsInstalled())
      GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed (scripts/install-deps installs them)";
  }
  void TearDown() override { Stop(); }

  // A work folder named after `folder`, and panelsim serving the project
  // of that description, its touches noted as "command/screen@x,y ".
  void Begin(const std::string& description, const char* folder) {
    work_ = platform::MakePrivateTempFolder(folder);
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(ServeProject(description, sim_));
    sim_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
      std::lock_guard<std::mutex> hold(penLock_);
      pens_ += std::to_string(command) + "/" + std::to_string(screen) + "@" + std::to_string(x) + "," +
               std::to_string(y) + " ";
    });
  }

  // Vistell, the window manager and the display go, in that order.
  void Stop() {
    vistell_.reset();
    windowManager_.reset();
    screen_.reset();
    if (sim_) sim_->Stop();
    sim_.reset();
    if (!work_.empty()) platform::RemoveTree(work_);
    work_.clear();
  }

  std::string TakePens() {
    std::lock_guard<std::mutex> hold(penLock_);
    return std::exchange(pens_, std::string());
  }

  // A screen of that size, the window manager on it when asked for, then
  // Vistell with these arguments (and these lines more in its settings,
  // these variables more in its environment).
  void StartVistell(int width, int height, bool withWindowManager, std::vector<std::string> args,
                    const std::string& settings = "", const std::vector<std::string>& environment = {}) {
    ASSERT_NO_FATAL_FAILURE(NewScreen(width, height, withWindowManager));
    std::vector<std::string> variables{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), AsanOptionsForX()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    vistell_ = std::make_unique<VistellProcess>(work_, std::move(args), "",
                                                ProgramFolderFor(work_, sim_->Port(), settings), variables);
  }

  // A screen of that size, the window manager on it when asked for, and no
  // Vistell yet (one there before goes, with its screen).
  void NewScreen(int width, int height, bool withWindowManager) {
    vistell_.reset();
    windowManager_.reset();
    screen_ = std::make_unique<platform::VirtualScreen>(width, height);
    ASSERT_FALSE(screen_->Display().empty()) << "Xvfb did not start";
    if (withWindowManager) {
      std::filesystem::create_directories(work_ + "/wm");
      windowManager_ = std::make_unique<platform::WindowManager>(screen_->Display(), work_ + "/wm");
      ASSERT_TRUE(windowManager_->Started()) << "the window manager did not start";
    }
  }

  // Vistell as a user starts it (menus, tool bars), connected by its dialogs.
  void StartFromTheMenu(int width, int height, bool withWindowManager, const std::string& settings = "") {
    ASSERT_NO_FATAL_FAILURE(StartVistell(width, height, withWindowManager, {}, settings));
    VistellProcess& vistell = *vistell_;
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
    ASSERT_EQ("ok", vistell.Ask("press 1"));
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 132"; })) << vistell.Ask("dialog");
    // Under a window manager the dialog has no keyboard until the manager
    // gives it, which a busy machine makes late.
    ASSERT_NO_FATAL_FAILURE(TypeAndEnter("secret"));
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  }

  // The window as Vistell grabs it into the work folder; null when none came.
  QImage Grab() {
    const std::string shot = work_ + "/view.png";
    if (vistell_->Ask("grab " + shot) != "ok") return {};
    return QImage(QString::fromStdString(shot));
  }

  std::string Xdo(const std::string& arguments) { return platform::Xdo(screen_->Display(), arguments); }
  // Given the keyboard first as a click would (without a window manager
  // nothing else gives it); each xdotool command runs on its own, as "type"
  // takes every word after it as text.
  void KeysToTheDialog(const std::vector<std::string>& commands) {
    const std::string window = vistell_->Ask("window");
    ASSERT_EQ(0u, window.rfind("window ", 0)) << window;
    // Not chained either: after windowfocus, xdotool would send the keys to
    // that window as synthetic events instead of typing them.
    ASSERT_TRUE(platform::GiveKeyboard(screen_->Display(), window.substr(7)))
        << "the window never had the keyboard: " << Xdo("getwindowfocus");
    for (const std::string& command : commands) Xdo(command);
  }
  // The text typed with real keys into that dialog, then Return.
  void TypeAndEnter(const std::string& text) {
    std::vector<std::string> commands;
    if (!text.empty()) commands.push_back("type --delay 20 '" + text + "'");
    commands.push_back("key Return");
    KeysToTheDialog(commands);
  }
  void ClickAt(int x, int y) { Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }
  void ClickButton(const Rect& r) { ClickAt(r.x + r.w / 2, r.y + r.h / 2); }
  Geometry Now() { return ParseGeometry(vistell_->Ask("geometry")); }
  Rect Where(int command) { return ParseWhere(vistell_->Ask("where " + std::to_string(command))); }

  // The window's geometry once the program and the window manager are done
  // with it: the same twice in a row.
  Geometry Settled() {
    Geometry last = Now();
    WaitUntil(
        [&] {
          const Geometry now = Now();
          const bool same = now == last && now.valid;
          last = now;
          return same;
        },
        8000, 250);
    return last;
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<platform::VirtualScreen> screen_;
  std::unique_ptr<platform::WindowManager> windowManager_;
  std::unique_ptr<VistellProcess> vistell_;
  std::mutex penLock_;
  std::string pens_;
};

}  // namespace e2e

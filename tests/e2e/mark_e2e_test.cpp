// What a person sees of the panel through the running program: the mark
// over a picture that is not live (in the window and the web picture), the
// web picture from the first request on, and the models whose screen the
// program can show. vistell runs from its command line on the offscreen
// platform against panelsim.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"

namespace {

namespace fs = std::filesystem;
using e2e::PrivateProgramFolder;
using e2e::RunCommand;
using e2e::VistellProcess;
using e2e::WaitUntil;

// An 800 x 480 panel of 65536 colours showing one blue screen.
constexpr char kBlueScreen[] =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n";

class MarkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_mark");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kBlueScreen, sim_));
  }
  void TearDown() override {
    sim_->Stop();
    platform::RemoveTree(work_);
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

// The program draws the panel into a 1024 x 768 picture: a model with a
// wider or taller screen, or a side that is not positive, is one it does
// not support, and the command-line start says so and ends with status 1.
TEST_F(MarkEndToEnd, ModelsWhoseScreenCannotBeShownAreNotSupported) {
  const struct {
    const char* width;
    const char* height;
    bool opens;
  } cases[] = {{"1024", "768", true},   {"1025", "768", false}, {"1024", "769", false},
               {"0", "480", false},     {"2000", "1500", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    const std::string work = work_ + "/" + c.width + "x" + c.height;
    fs::create_directories(work + "/config");
    fs::create_directories(work + "/tmp");
    const std::string program = PrivateProgramFolder(work, "[Environment]\r\nRefreshTimeSpan=50\r\n", {"Panel.dat"});
    std::ofstream(program + "/Panel.dat", std::ios::binary) << "[AE801001]\r\nWidth=" << c.width << "\r\nHeight="
                                                           << c.height << "\r\nBPP=65536\r\nVersion=9.9999\r\nSupport=1\r\n";
    if (c.opens) {
      VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
      ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("peek");
      const std::string shot = work + "/shot.png";
      ASSERT_EQ("ok", vistell.Ask("grab " + shot));
      const QImage view(QString::fromStdString(shot));
      EXPECT_GE(view.width(), 1024);
      EXPECT_GE(view.height(), 768);
      EXPECT_EQ("ok", vistell.Ask("close"));
      EXPECT_EQ(0, vistell.WaitExit());
      continue;
    }
    // Off screen with nobody to answer it, the box goes to standard error.
    const std::string out =
        RunCommand("env -u VISTELL_TEST_CONTROL QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work + "/config' TMPDIR='" +
                   work + "/tmp' timeout 60 '" + program + "/vistell' 127.0.0.1 " + std::to_string(sim_->Port()) +
                   " secret 2>&1 >/dev/null; echo \"exit $?\"");
    EXPECT_NE(std::string::npos, out.find("Vistell: Not support this model...\n")) << out;
    EXPECT_NE(std::string::npos, out.find("exit 1\n")) << out;
  }
}

}  // namespace

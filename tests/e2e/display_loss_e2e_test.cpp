// Ending Vistell while it uploads a project from a slow panel: every way is
// prompt, and a closed window or Exit ends it without calling the upload
// failed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunCommand;
using e2e::VistellProcess;
using e2e::WaitUntil;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A folder only this user may enter (the program's runtime folder must be).
std::string PrivateFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The program's folder with its data and these settings, where "vistell"
// starts the real program beside them with its standard error in
// `stderrFile`.
std::string ProgramFolder(const std::string& work, const std::string& settings, const std::string& stderrFile) {
  const std::string folder = work + "/program";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(platform::ProgramFolder())) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (name == "vistell") {
      // The program finds its folder through its own path: a real file here.
      fs::create_hard_link(entry.path(), fs::path(folder) / "vistell.bin", error);
      if (error) fs::copy_file(entry.path(), fs::path(folder) / "vistell.bin", error);
    } else if (name != "Vistell.env") {
      fs::create_symlink(entry.path(), fs::path(folder) / name, error);
    }
  }
  std::ofstream(folder + "/Vistell.env", std::ios::binary) << settings;
  const std::string script = folder + "/vistell";
  std::ofstream(script) << "#!/bin/sh\nexec \"$(dirname \"$0\")/vistell.bin\" \"$@\" 2>'" << stderrFile << "'\n";
  ::chmod(script.c_str(), 0700);
  return folder;
}

// Every piece of the project comes 1.5 s late, and so would the answer to
// the close notice: an ending that waits for either takes over 3 s.
class EndDuringUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_upload_end");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim_));
    sim_->SetFault(panelsim::Fault::kLateReply, 0, -1, 1500);
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }
  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

// How an ending is asked for while the upload waits for a piece.
struct UploadEnding {
  const char* name;
  bool dialogs;         // connected through the dialogs, not the command line
  int signal;           // 0: the control command
  const char* command;  // "close" (the window's close) or "command 32773" (Exit)
  int status;
};
constexpr UploadEnding kUploadEndings[] = {
    // A connection of the command line that did not happen ends with 1.
    {"command line, SIGTERM", false, SIGTERM, nullptr, 1},
    {"command line, window close", false, 0, "close", 1},
    {"dialogs, window close", true, 0, "close", 0},
    {"dialogs, Exit", true, 0, "command 32773", 0},
};
// Every ending takes under 2 s, also during the upload; a sanitizer build's
// own exit is part of it.
constexpr long long kUploadEndMs = 2000;

TEST_F(EndDuringUpload, EachEndingIsPromptAndShowsNoFailure) {
  for (const UploadEnding& ending : kUploadEndings) {
    SCOPED_TRACE(ending.name);
    const std::string work = PrivateFolder(work_ + "/" + std::to_string(&ending - kUploadEndings));
    const std::string errors = work + "/stderr.txt";
    const std::string program = ProgramFolder(
        work,
        "[Environment]\r\nSearchIP=0\r\nStaticIP=127.0.0.1\r\nNetPort=" + std::to_string(sim_->Port()) +
            "\r\nLanguage=English\r\n",
        errors);
    std::vector<std::string> args;
    if (!ending.dialogs) args = {"127.0.0.1", std::to_string(sim_->Port()), "secret"};
    VistellProcess vistell(work, args, "", program);
    const size_t pieces = sim_->CountOf(kCmdProjectPiece);
    if (ending.dialogs) {
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
      ASSERT_EQ("ok", vistell.Ask("press 1"));
      ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 132"; })) << vistell.Ask("dialog");
      ASSERT_EQ("ok", vistell.Ask("type secret"));
      ASSERT_EQ("ok", vistell.Ask("press 1"));
    }
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdProjectPiece) > pieces; }, 30000, 10));

    const auto start = std::chrono::steady_clock::now();
    if (ending.signal != 0)
      vistell.Signal(ending.signal);
    else
      ASSERT_EQ("ok", vistell.Ask(ending.command));
    // No box tells of a failed upload (nor of anything else) on the way out.
    std::string box;
    int status = -1;
    WaitUntil(
        [&] {
          status = vistell.WaitExit(0);
          if (status >= 0) return true;
          const std::string peek = vistell.Ask("peek", 500);
          if (peek.rfind("box ", 0) == 0) box = peek;
          return false;
        },
        10000, 20);
    const long long ms = MsSince(start);
    std::printf("%s: ended %lld ms after it was asked to\n", ending.name, ms);
    ASSERT_GE(status, 0) << "still running " << box;
    EXPECT_EQ("", box);
    EXPECT_LT(ms, kUploadEndMs);
    EXPECT_EQ(ending.status, status);
    EXPECT_EQ("", ReadWhole(errors));
  }
}

}  // namespace

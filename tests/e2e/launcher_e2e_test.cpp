// The stand-alone launcher of the built program: made from the program
// folder beside the tests, extracted again, and compared with the files the
// running program really opens from its folder (seen by strace).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte for byte, a megabyte at a time: the program is a hundred megabytes in
// a sanitizer build, where reading it whole into a string takes a minute.
bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::vector<char> bytesA(1 << 20), bytesB(1 << 20);
  for (;;) {
    inA.read(bytesA.data(), static_cast<std::streamsize>(bytesA.size()));
    inB.read(bytesB.data(), static_cast<std::streamsize>(bytesB.size()));
    if (inA.gcount() != inB.gcount()) return false;
    if (inA.gcount() == 0) return true;
    if (std::memcmp(bytesA.data(), bytesB.data(), static_cast<size_t>(inA.gcount())) != 0) return false;
  }
}

// What the build places beside the program for it to read: every plain file
// that is not a program, the stub, and the language files.
std::set<std::string> ProgramFolderFiles(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
    if (!program || name == "Boot.bin") names.insert(name);
  }
  return names;
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_launcher");
    ASSERT_FALSE(work_.empty());
    program_ = platform::ProgramFolder();
  }
  void TearDown() override { platform::RemoveTree(work_); }
  // The names the launcher carries, from its directory.
  std::set<std::string> Packed() {
    const std::string launcher = work_ + "/vistell.run";
    if (MakeStandaloneExecutable(program_, platform::JoinPath(program_, "vistell"), launcher,
                                 "127.0.0.1 1 secret -FullScr", "English") != 0)
      return {};
    CExtractor reader;
    if (reader.ReadDirectory(launcher) != kArchiveDone) return {};
    std::set<std::string> names;
    for (const ArchiveEntry& e : reader.entries()) names.insert(e.path);
    return names;
  }
  std::string work_;
  std::string program_;
};

TEST_F(Launcher, ExtractedLauncherHoldsEveryFileOfTheProgramFolder) {
  const std::string launcher = work_ + "/vistell.run";
  ASSERT_EQ(MakeStandaloneExecutable(program_, platform::JoinPath(program_, "vistell"), launcher,
                                     "127.0.0.1 1 secret -FullScr", "English"),
            0);
  const std::string out = work_ + "/out";
  fs::create_directories(out);
  CExtractor reader;
  ASSERT_EQ(reader.ExtractAll(launcher, out, nullptr, 0), kArchiveDone);
  std::set<std::string> wanted = ProgramFolderFiles(program_);
  ASSERT_TRUE(wanted.count("Panel.dat")) << "the data files are not beside the tests";
  wanted.insert("vistell");
  for (const std::string& name : wanted) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(out + "/" + name));
    EXPECT_TRUE(SameFile(out + "/" + name, program_ + "/" + name));
  }
  EXPECT_TRUE(SameFile(out + "/Language/English.lng", program_ + "/Language/English.lng"));
}

// The program, run through a session against panelsim, opens only files of
// its folder that a launcher carries.
TEST_F(Launcher, EveryFileTheProgramOpensFromItsFolderIsPacked) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n"
                                            "[Element]\nType=5\nSubType=1\nX=10\nY=10\nWidth=60\nHeight=20\n"
                                            "ReadMemLen=3\nReadVar=0100A0\n",
                                            sim));

  fs::create_directories(work_ + "/config");
  fs::create_directories(work_ + "/tmp");
  fs::create_directories(work_ + "/control");
  const std::string trace = work_ + "/opens.txt";
  // Run in the background under strace; closed through the control folder
  // once its session runs.
  std::ostringstream command;
  command << "cd '" << work_ << "' && env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" << work_
          << "/config' TMPDIR='" << work_ << "/tmp' VISTELL_TEST_CONTROL='" << work_ << "/control' XDG_RUNTIME_DIR='"
          << work_ << "' strace -f -q -e trace=open,openat -o '" << trace << "' '" << program_
          << "/vistell' 127.0.0.1 " << sim->Port() << " secret >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(command.str().c_str()), 0);
  const std::string control = work_ + "/control";
  auto ask = [&](const std::string& text) {
    fs::remove(control + "/reply");
    {
      std::ofstream out(control + "/cmd.tmp");
      out << text << "\n";
    }
    fs::rename(control + "/cmd.tmp", control + "/cmd");
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(control + "/reply");
      std::string reply;
      if (in && std::getline(in, reply)) return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  };
  bool open = false;
  for (int i = 0; i < 60 && !open; ++i) {
    open = ask("status").rfind("session 1", 0) == 0;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(open) << "no session";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ask("close"), "ok");
  // The main thread's exit is the trace's last line.
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    const std::string text = ReadAll(trace);
    ended = text.size() > 1 && text.rfind("+++ exited with", text.size() - 2) != std::string::npos &&
            text.rfind("+++ exited with") > text.rfind("openat(");
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended) << "the program did not end";

  const std::set<std::string> packed = Packed();
  ASSERT_FALSE(packed.empty());
  std::set<std::string> opened;
  std::istringstream lines(ReadAll(trace));
  const std::string prefix = program_ + "/";
  for (std::string line; std::getline(lines, line);) {
    const size_t quote = line.find('"');
    if (quote == std::string::npos || line.find("= -1") != std::string::npos) continue;
    const size_t end = line.find('"', quote + 1);
    const std::string path = line.substr(quote + 1, end - quote - 1);
    if (path.rfind(prefix, 0) != 0) continue;
    std::string name = path.substr(prefix.size());
    if (name.rfind("Language/", 0) == 0) name = name.substr(9);
    if (name.empty() || name.find('/') != std::string::npos || name == "vistell") continue;
    opened.insert(name);
  }
  EXPECT_TRUE(opened.count("Panel.dat")) << "the trace shows no data file: " << ReadAll(trace).size() << " bytes";
  for (const std::string& name : opened) EXPECT_TRUE(packed.count(name)) << name << " is opened but not packed";
}

}  // namespace

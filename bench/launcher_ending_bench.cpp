// How long a stand-alone launcher takes to end after SIGTERM, beside the
// Vistell it runs started alone: each connected to panelsim (in this process,
// the demo project drawing every 500 ms) on an Xvfb display of its own, and
// signalled once it has run VISTELL_RUN_SECONDS (60). The time is until the
// process started is reaped; program_end_ms is until Vistell itself ended.
// The launcher's share (passing the signal on, its wait, the removal of the
// folder it unpacked) is the difference. Needs Xvfb.
// Run (release preset): build/release/bin/launcher_ending_bench.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/standalone_archive.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int RunSeconds() {
  const char* text = std::getenv("VISTELL_RUN_SECONDS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 60;
}

// A panel, a display and a launcher, shared by every run.
struct Scene {
  std::string work, launcher;
  std::unique_ptr<panelsim::PanelSim> sim;
  std::unique_ptr<platform::VirtualScreen> screen;
  std::string error;

  Scene() {
    work = platform::MakePrivateTempFolder("launcher_ending_bench");
    std::ifstream in(std::string(VISTELL_SOURCE_DIR) + "/data/demo/demo.txt");
    const std::string description{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    cinmake::Project project;
    if (work.empty() || !cinmake::BuildProject(description, project, error)) {
      error = "no demo project: " + error;
      return;
    }
    panelsim::PanelSimConfig config;
    config.password = "secret";
    config.project = cinmake::Gzip(project.content);
    sim = std::make_unique<panelsim::PanelSim>(config);
    if (!sim->UseProject(&error) || !sim->Listen(0, "127.0.0.1")) {
      error = "panelsim did not start: " + error;
      return;
    }
    sim->StartAnimation(500);
    screen = std::make_unique<platform::VirtualScreen>(1024, 768);
    if (screen->Display().empty()) {
      error = "Xvfb did not start";
      return;
    }
    launcher = work + "/launcher";
    const std::string folder = platform::ProgramFolder();
    if (MakeStandaloneExecutable(folder, platform::JoinPath(folder, "vistell"), launcher, Arguments(), "English") != 0)
      error = "no launcher made";
  }
  ~Scene() {
    screen.reset();
    if (sim) sim->Stop();
    if (!work.empty()) platform::RemoveTree(work);
  }
  std::string Arguments() const { return "127.0.0.1 " + std::to_string(sim->Port()) + " secret"; }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The child of `pid` (-1: none).
pid_t ChildOf(pid_t pid) {
  long child = -1;
  std::ifstream("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children") >> child;
  return static_cast<pid_t>(child);
}

// Gone, or a zombie not yet reaped.
bool Ended(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("State:", 0) == 0) return line.find_first_of("ZX", 6) != std::string::npos;
  return true;
}

// One run of `argv`, ended by SIGTERM once it has run; the milliseconds
// until Vistell ended and until the process started ended. False when it
// ended before the signal.
bool RunAndEnd(Scene& scene, std::vector<std::string> argv, bool launched, double* programMs, double* endMs) {
  const std::string config = scene.work + "/config", tmp = scene.work + "/tmp";
  platform::RemoveTree(config);
  platform::MakeFolders(tmp);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + scene.screen->Display(),
                                  "XDG_CONFIG_HOME=" + config, "TMPDIR=" + tmp, "XDG_RUNTIME_DIR=" + scene.work};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("PATH=", 0) == 0 || std::string(*e).rfind("HOME=", 0) == 0) env.push_back(*e);
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return false;
  std::this_thread::sleep_for(std::chrono::seconds(RunSeconds()));
  const pid_t program = launched ? ChildOf(pid) : pid;
  siginfo_t info{};
  const auto ended = [&] {
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
  if (program <= 0 || ended()) {
    waitpid(pid, nullptr, 0);
    return false;
  }
  const Clock::time_point start = Clock::now();
  const auto since = [&start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  kill(pid, SIGTERM);
  *programMs = -1;
  while (!ended()) {
    if (*programMs < 0 && Ended(program)) *programMs = since();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  *endMs = since();
  if (*programMs < 0) *programMs = *endMs;
  waitpid(pid, nullptr, 0);
  return true;
}

void Ending(benchmark::State& state, bool launched) {
  Scene& scene = TheScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  std::vector<double> program;
  for (auto _ : state) {
    std::vector<std::string> argv = {scene.launcher};
    if (!launched) {
      argv = {platform::JoinPath(platform::ProgramFolder(), "vistell"), "127.0.0.1",
              std::to_string(scene.sim->Port()), "secret"};
    }
    double programMs = 0, endMs = 0;
    if (!RunAndEnd(scene, argv, launched, &programMs, &endMs)) {
      state.SkipWithError("the program ended before the signal");
      return;
    }
    state.SetIterationTime(endMs / 1000);
    program.push_back(programMs);
  }
  std::sort(program.begin(), program.end());
  state.counters["program_end_ms"] = program[program.size() / 2];
}

void BM_LauncherEnding(benchmark::State& state) { Ending(state, true); }
void BM_VistellAloneEnding(benchmark::State& state) { Ending(state, false); }

BENCHMARK(BM_LauncherEnding)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VistellAloneEnding)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

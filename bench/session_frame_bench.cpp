// One frame of a running session: the desktop renders a screen of the demo
// project (800 x 480, 65536 colours; the argument is the screen: 4 the
// opening screen, 6 the trends) and the painter presents all of it into the
// window's pixels. The yardstick bench/demo_cpu.sh holds the running
// program's processor time per frame against: back to back, and paced as
// the running program draws, one frame each 100 ms, where each frame starts
// with caches that the rest of the machine has had in between.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/session.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/syswin/register_windows.h"

namespace {

// The same frames, rendered back to back or one each period.
void SessionFrames(benchmark::State& state, bool paced) {
  const std::string folder = platform::MakePrivateTempFolder("session_bench");
  const std::string cin = folder + "/demo.cin";
  std::string text, error;
  if (FILE* f = std::fopen(VISTELL_SOURCE_DIR "/data/demo/demo.txt", "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  cinmake::Project project;
  if (!cinmake::BuildProject(text, project, error) || !cinmake::WriteProject(project, cin, error)) {
    state.SkipWithError(("demo project: " + error).c_str());
    return;
  }
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  CEmuPainter* painter = GfxCreatePainter();
  painter->Create(800, 480);
  RegisterWindowClasses();
  auto* desktop = new CDesktop(RECT{0, 0, 640, 480});
  g_Session.SetDesktop(desktop);
  if (desktop->LoadProject(cin.c_str()) != 0) {
    state.SkipWithError("the demo project does not load");
  } else {
    GfxInit(GetPanelBpp(g_ModelId));
    painter->SetViewport(0, 0, g_PanelWidth, g_PanelHeight);
    desktop->ShowScreen(static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) {
      if (paced) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state.ResumeTiming();
      }
      desktop->RenderFrame();
      painter->Present();
    }
  }
  g_Session.SetDesktop(nullptr);
  delete desktop;
  GfxShutdown();
  GfxDestroyPainter();
  platform::RemoveTree(folder);
}
void BM_SessionFrame(benchmark::State& state) { SessionFrames(state, false); }
void BM_SessionFramePaced(benchmark::State& state) { SessionFrames(state, true); }
BENCHMARK(BM_SessionFrame)->Arg(4)->Arg(6)->Unit(benchmark::kMicrosecond);
// 100 frames: ten seconds of the running program's pace.
BENCHMARK(BM_SessionFramePaced)->Arg(4)->Arg(6)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

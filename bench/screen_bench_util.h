// The screen benches time the desktop on a project as the program loads it:
// from a project file, with every element class registered and the panel's
// driver in place. What a bench does with the shown screen is its own.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/desktop.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/core/model_database.h"
#include "vistell/core/session.h"
#include "vistell/elements/register_elements.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"

namespace screen_bench {

// Builds the description into <temp>/<name>.cin, loads it into a desktop of
// the rectangle over the panel driver and shows screen 1; `run` gets the
// desktop. The project is written out because loading it from a file is
// how the program meets it. The state is skipped with the reason when the
// project cannot be built or loaded.
template <class Run>
void OnScreen(benchmark::State& state, const std::string& description, const std::string& name, CHmiDriver& panel,
              const RECT& desktopRect, Run&& run) {
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  const std::string folder = platform::MakePrivateTempFolder(name + "_bench");
  const std::string cin = folder + "/" + name + ".cin";
  cinmake::Project project;
  std::string error;
  if (!cinmake::BuildProject(description, project, error) || !cinmake::WriteProject(project, cin, error)) {
    state.SkipWithError(("project: " + error).c_str());
    platform::RemoveTree(folder);
    return;
  }
  g_Drivers = {&panel};
  CEmuPainter* painter = GfxCreatePainter();
  painter->Create(800, 480);
  auto* desktop = new CDesktop(desktopRect);
  g_Session.SetDesktop(desktop);
  if (desktop->LoadProject(cin.c_str()) != 0) {
    state.SkipWithError("the project does not load");
  } else {
    GfxInit(GetPanelBpp(g_ModelId));
    painter->SetViewport(0, 0, g_PanelWidth, g_PanelHeight);
    desktop->ShowScreen(1);
    desktop->Refresh();
    run(*desktop);
  }
  g_Session.SetDesktop(nullptr);
  delete desktop;
  g_Drivers.clear();
  GfxShutdown();
  GfxDestroyPainter();
  platform::RemoveTree(folder);
}

}  // namespace screen_bench

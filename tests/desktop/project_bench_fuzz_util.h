// The desktop of a fuzz target: a project written by cinmake from a
// description and opened as a session opens it, on the panel's display,
// with the scripted driver as the panel.
#pragma once

#include <fstream>
#include <string>

#include "platform/folders.h"
#include "platform/ui_services.h"
#include "scripted_driver.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/session.h"
#include "vistell/elements/register_elements.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/syswin/register_windows.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"

class ProjectBench {
 public:
  // Opens the project and shows screen 1; one that does not open stops the run.
  explicit ProjectBench(const std::string& description) {
    RegisterElementClasses();
    RegisterVariantClasses();
    RegisterListVariantClasses();
    RegisterWindowClasses();
    platform::SetUiServices(&ui);
    g_Drivers = {&driver};
    const std::string folder = platform::MakePrivateTempFolder("project_bench");
    const std::string cin = platform::JoinPath(folder, "p.cin"), vin = platform::JoinPath(folder, "p.vin");
    cinmake::Project project;
    std::string error;
    if (!cinmake::BuildProject(description, project, error) || !cinmake::WriteProject(project, cin, error))
      __builtin_trap();
    std::ofstream(vin, std::ios::binary) << "[Panel]\r\nCinPath=" << cin << "\r\nConnect=1\r\n";
    GfxCreatePainter()->Create(1024, 768);
    desktop = new CDesktop(RECT{0, 0, 640, 480});
    g_Session.SetDesktop(desktop);
    if (desktop->OpenProject(vin.c_str()) != 0 || GfxInit(GetPanelBpp(g_ModelId)) != 1) __builtin_trap();
    ShowScreen(1);
    platform::RemoveTree(folder);
  }

  platform::RecordingUiServices ui;
  ScriptedDriver driver;
  CDesktop* desktop = nullptr;
};

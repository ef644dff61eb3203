/*
 * Gives each desktop test a clean set of globals, a scripted driver and a private folder, then
 * opens projects written as text. A description passes through WriteCin into a project file,
 * WriteVin writes a session naming that file, and OpenPath has a new CDesktop open the session.
 * OpenDrawn wraps this with the painter and drawing set-up needed before Frame and Pixel can be
 * used.
 */
#include "desktop_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/session.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"
#include "vistell/gfx/element_font.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/emu_renderer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/register_windows.h"
#include "vistell/syswin/theme_manager.h"

namespace {

void ResetEverything() {
  ResetCoreGlobals();
  ResetProjectGlobals();
  ResetDesktopGlobals();
  ResetLinkGlobals();
  ResetSyswinGlobals();
  ResetReconnectDots();
  for (auto& word : PanelStatus.message) word = 0;
}

}  // namespace

void DesktopTest::SetUp() {
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  ResetGfxGlobals();
  // The reset comes before the UI services, driver and window classes are installed, so the test
  // starts with its own.
  ResetEverything();
  platform::SetUiServices(&ui);
  folder = platform::MakePrivateTempFolder("desktop");
  g_Drivers = {&driver};
  RegisterWindowClasses();
}

void DesktopTest::TearDown() {
  // The desktop goes first, while the driver list and globals it may use still stand; a test that
  // opened none deletes null harmlessly.
  delete desktop;
  desktop = nullptr;
  g_Drivers.clear();
  DestroyThemeManager();
  ClearSystemWindowRegistry();
  ResetGfxGlobals();
  ResetEverything();
  platform::SetUiServices(nullptr);
  platform::RemoveTree(folder);
}

std::string DesktopTest::WriteCin(const std::string& description, const std::string& name) {
  cinmake::Project project;
  std::string error;
  // A failed expectation doesn't stop the helper: the path is returned and the test carries on,
  // already marked as failed.
  EXPECT_TRUE(cinmake::BuildProject(description, project, error)) << error;
  const std::string path = platform::JoinPath(folder, name);
  EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  return path;
}

std::string DesktopTest::WriteVin(const std::string& cinPath) {
  const std::string path = platform::JoinPath(folder, "session.vin");
  std::ofstream out(path, std::ios::binary);
  out << "[Panel]\r\nCinPath=" << cinPath << "\r\nConnect=1\r\nConnIP=127.0.0.1\r\nConnPort=5000\r\n";
  return path;
}

std::string DesktopTest::Fixture(const char* name) {
  // A fixture that can't be opened comes back as an empty string, with no failure reported here.
  std::ifstream in(std::string(CINMAKE_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int DesktopTest::OpenPath(const std::string& cinPath) {
  // The fixture owns this object until TearDown or ReopenDrawn deletes it, so a second plain Open
  // in one test would leak the first.
  desktop = new CDesktop(RECT{0, 0, 640, 480});
  g_Session.SetDesktop(desktop);
  return desktop->OpenProject(WriteVin(cinPath).c_str());
}

int DesktopTest::Open(const std::string& description) { return OpenPath(WriteCin(description)); }

void DesktopTest::StartPainter() {
  CEmuPainter* painter = GfxCreatePainter();
  painter->Create(1024, 768);
}

// The colour depth follows g_ModelId, so a project must be open before this runs.
void DesktopTest::StartDrawing() { ASSERT_EQ(GfxInit(GetPanelBpp(g_ModelId)), 1); }

void DesktopTest::OpenDrawn(const std::string& description, uint16_t mainScreen) {
  StartPainter();
  // A failed assertion leaves only this function; the calling test still continues.
  ASSERT_EQ(Open(description), 0);
  StartDrawing();
  ShowScreen(mainScreen);
}

void DesktopTest::ReopenDrawn(const std::string& cinPath, uint16_t mainScreen) {
  delete desktop;
  desktop = nullptr;
  DestroyThemeManager();
  ClearSystemWindowRegistry();
  // The painter survives the reopening, which is why StartPainter isn't called again; the window
  // registry was emptied, so its classes are registered anew.
  ResetGfxGlobalsButPainter();
  ResetEverything();
  RegisterWindowClasses();
  ASSERT_EQ(OpenPath(cinPath), 0);
  StartDrawing();
  ShowScreen(mainScreen);
}

void DesktopTest::Frame() { desktop->RenderFrame(); }

COLORREF DesktopTest::Pixel(int x, int y) const { return GfxGetPainter()->GetBackBufferDC()->GetPixel(x, y); }

// Converts through the same renderer that draws, so expected colours compare directly with Pixel.
COLORREF DesktopTest::Rgb(int32_t colour) const { return GfxGetPainter()->GetRenderer()->ToRgb(colour); }

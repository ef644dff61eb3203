// deskdemo: renders a screen project's screens through the desktop, so a
// person can look at whole screens with their sub-screen windows and chrome.
//
//   deskdemo PROJECT(.cin or cinmake description) OUTPUT-FOLDER [MODEL] [--keypads]
//
// MODEL (hexadecimal) replaces the model of a description, to show the same
// screens in the chrome of another series. --keypads also draws each keypad
// window over the first screen, as the panel would have it open with some
// text typed (keypad_<kind>.png).
// For every main screen the "panel" lists that screen and every sub-screen
// of the project at its own position; each frame goes to <name>_<id>.png
// (.ppm without Qt).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/no_op_driver.h"
#include "vistell/core/screen.h"
#include "vistell/core/series.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_device.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/register_windows.h"
#include "vistell/syswin/window_sizes.h"

#ifdef DESKDEMO_WITH_QT
#include <QImage>
#endif

namespace {

// The panel of the demo: it only lists the screens to show.
class DemoPanel : public CNoOpHmiDriver {
 public:
  DemoPanel() { SetName("VirtualComm"); }
  std::vector<std::vector<int32_t>> records;  // screen, flags, x, y, w, h

  int GetScreenRecords(uint8_t** out) override {
    if (records.empty() || !out) return static_cast<int>(records.size());
    uint8_t* buffer = AllocRpcBuffer(records.size() * kScreenRecordSize);
    for (size_t i = 0; i < records.size(); ++i) {
      uint8_t* p = buffer + i * kScreenRecordSize;
      platform::StoreU16LE(p, static_cast<uint16_t>(records[i][0]));
      p[2] = static_cast<uint8_t>(records[i][1]);
      for (int k = 0; k < 4; ++k) platform::StoreU32LE(p + 3 + 4 * k, static_cast<uint32_t>(records[i][2 + k]));
    }
    *out = buffer;
    return static_cast<int>(records.size());
  }
  // What the panel's open keypad holds, for the keypad pictures.
  std::string typed;
  uint32_t selectedLevel = 0;
  int ReadInputText(uint8_t** out, uint32_t* value) override {
    if (value) *value = selectedLevel;
    if (typed.empty() || !out) return 0;
    *out = AllocRpcBuffer(typed.size());
    std::memcpy(*out, typed.data(), typed.size());
    return static_cast<int>(typed.size());
  }
  int ReadPasswordTable(char out[kPasswordTableSize]) override {
    std::memset(out, 0, kPasswordTableSize);
    for (int i = 0; i < 8; ++i) std::snprintf(out + 9 * i, 9, "%d%d%d%d", i + 1, i + 1, i + 1, i + 1);
    return 76;
  }
};

// The back buffer's pixels are 0xFFRRGGBB rows; the panel lies at its top-left.
bool WritePanelImage(const GfxDeviceContext* back, int width, int height, const std::string& path) {
#ifdef DESKDEMO_WITH_QT
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, back->Pixels()[y * back->Width() + x] | 0xFF000000u);
  return image.save(QString::fromStdString(path + ".png"));
#else
  FILE* f = std::fopen((path + ".ppm").c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = back->Pixels()[y * back->Width() + x];
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  return std::fclose(f) == 0;
#endif
}

// A description is built into a project in the output folder first.
std::string ProjectPath(const std::string& input, const std::string& folder, const std::string& model) {
  if (input.size() < 4 || input.substr(input.size() - 4) != ".txt") return input;
  std::ifstream in(input, std::ios::binary);
  std::stringstream text;
  std::string line;
  while (std::getline(in, line)) text << (!model.empty() && line.rfind("@model", 0) == 0 ? "@model " + model : line) << '\n';
  cinmake::Project project;
  std::string error;
  const std::string cin = platform::JoinPath(folder, "project.cin");
  if (!cinmake::BuildProject(text.str(), project, error) || !cinmake::WriteProject(project, cin, error)) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
    return {};
  }
  return cin;
}

// Each keypad centred on the panel over the screen shown, refreshed until
// it has read what the panel's keypad holds, then drawn.
int DrawKeypads(DemoPanel& panel, CDesktop* desktop, const std::string& folder) {
  uint32_t now = 0;
  platform::SetTickSource([&now] { return now += 600; });
  const int t = GetSysWinTitleHeight();
  struct Kind {
    const char* name;
    const char* type;
    WindowSize size;
    std::string typed;
  } kinds[] = {
      {"numeric", IsSeriesCE() ? "CNumKeypadWinCE" : "CNumKeypadWin", GetNumKeypadSize(), "-12.5"},
      {"hex", IsSeriesCE() ? "CHexKeypadWinCE" : "CHexKeypadWin", GetHexKeypadSize(), "7F3A"},
      {"binary", IsSeriesCE() ? "CHexKeypadWinCE" : "CHexKeypadWin", GetHexKeypadSize(), "1011"},
      {"ascii", IsSeriesCE() ? "CAscKeypadWinCE" : "CAscKeypadWin", {GetAscKeypadSize().width, GetAscKeypadSize().height + t}, "Hello"},
      {"ascii_page1", IsSeriesCE() ? "CAscKeypadWinCE" : "CAscKeypadWin", {GetAscKeypadSize().width, GetAscKeypadSize().height + t}, "Hello"},
      {"password", "CPwdKeypadWin", GetPwdKeypadWinSize(), "1234"},
      {"password_table", "CPwdTableWin", GetPwdTableWinSize(), "5678"},
  };
  int failures = 0;
  for (const Kind& k : kinds) {
    const int x = (g_PanelWidth - k.size.width) / 2, y = (g_PanelHeight - k.size.height) / 2;
    auto* window = CreateSystemWindow(k.type, {x, y, x + k.size.width - 1, y + k.size.height - 1}, desktop);
    if (!window) {
      ++failures;
      continue;
    }
    const std::string name = k.name;
    if (auto* num = dynamic_cast<CNumKeypadWin*>(window)) num->SetFormat(static_cast<uint32_t>(-100), 100, 2, 1);
    if (auto* hex = dynamic_cast<CHexKeypadWin*>(window))
      hex->SetFormat(0, name == "binary" ? 15 : 0xFFFF, name == "binary" ? 5 : 4, 0);
    if (auto* asc = dynamic_cast<CAscKeypadWin*>(window)) asc->SetPage(name == "ascii_page1" ? 1 : 0);
    panel.typed = k.typed;
    panel.selectedLevel = 2;
    AddDesktopChild(window);
    window->Refresh();
    window->Refresh();
    desktop->RenderFrame();
    const std::string path = platform::JoinPath(folder, "keypad_" + name);
    if (!WritePanelImage(GfxGetPainter()->GetBackBufferDC(), g_PanelWidth, g_PanelHeight, path)) ++failures;
    std::printf("%s\n", path.c_str());
    RemoveDesktopChild(window);
    delete window;
  }
  platform::SetTickSource(nullptr);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  bool keypads = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keypads")
      keypads = true;
    else
      args.push_back(argv[i]);
  }
  if (args.size() != 2 && args.size() != 3) {
    std::fprintf(stderr, "usage: deskdemo PROJECT.cin|DESCRIPTION.txt OUTPUT-FOLDER [MODEL] [--keypads]\n");
    return 2;
  }
  const std::string folder = args[1];
  platform::MakeFolders(folder);
  const std::string cin = ProjectPath(args[0], folder, args.size() == 3 ? args[2] : "");
  if (cin.empty()) return 1;

  DemoPanel panel;
  g_Drivers = {&panel};
  GfxCreatePainter()->Create(1024, 768);
  RegisterWindowClasses();
  auto* desktop = new CDesktop(RECT{0, 0, 640, 480});
  g_Desktop = desktop;
  const int result = desktop->LoadProject(cin.c_str());
  if (result != kProjectLoaded) {
    std::fprintf(stderr, "cannot open %s: %d\n", cin.c_str(), result);
    delete desktop;
    return 1;
  }
  GfxInit(GetPanelBpp(g_ModelId));
  std::vector<std::vector<int32_t>> subScreens;
  for (CScreen* s : desktop->GetScreens()) {
    if (!s->IsSubScreen()) continue;
    const RECT& r = s->GetRect();
    subScreens.push_back({s->GetId(), 0, r.left, r.top, r.right - r.left, r.bottom - r.top});
  }
  int failures = 0;
  for (CScreen* s : desktop->GetScreens()) {
    if (s->IsSubScreen()) continue;
    panel.records = {{s->GetId(), 0, 0, 0, g_PanelWidth, g_PanelHeight}};
    panel.records.insert(panel.records.end(), subScreens.begin(), subScreens.end());
    desktop->Refresh();
    desktop->RenderFrame();
    const std::string path = platform::JoinPath(folder, "screen_" + std::to_string(s->GetId()));
    if (!WritePanelImage(GfxGetPainter()->GetBackBufferDC(), g_PanelWidth, g_PanelHeight, path)) ++failures;
    std::printf("%s\n", path.c_str());
  }
  if (keypads) failures += DrawKeypads(panel, desktop, folder);
  delete desktop;
  g_Desktop = nullptr;
  g_Drivers.clear();
  GfxShutdown();
  GfxDestroyPainter();
  return failures ? 1 : 0;
}

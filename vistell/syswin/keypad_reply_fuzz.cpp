// What the keypads read back comes from the panel: the typed text, its second
// value (the password table's selected level), the table's eight cells and
// the keyboard page. Whatever those bytes are, every keypad must refresh and
// paint within its buffers, on windows of any place and of sizes up to a keypad's.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/syswin/theme_manager.h"

namespace {

class FuzzPanel : public ScriptedPanelDriver {
 public:
  std::string text;
  uint32_t value = 0;
  char table[kPasswordTableSize] = {};

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command == panel_request::kInputText)
      return PanelAnswer{PanelAnswer::Kind::kAnswered, 0, value, 0, {text.begin(), text.end()}};
    if (r.command == panel_request::kPasswordTexts) {
      std::vector<uint8_t> reply(4, 0);  // the key, then the cells
      reply.insert(reply.end(), table, table + kPasswordTableSize);
      return PanelAnswer::Bytes(reply);
    }
    return ScriptedPanelDriver::Scripted(r);
  }
};

// The window takes two answers (the second read is the one a repeated
// answer takes), paints when the input asks (painting costs many times what
// the reads do) and takes a key.
void Exercise(CKeypadWin& window, GfxContext* ctx, bool paint) {
  RefreshAnswered(window);
  RunDeferredPanelRequests();
  window.Refresh();
  DropDeferredPanelRequests();
  if (paint) window.Paint(ctx);
  window.KeyDown(0x31, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  if (size < 8) return 0;
  static GfxSession session(65536);
  static const uint32_t kModels[4] = {0xAE320401u, 0xB0640480u, 0xCE214000u, 0x10800480u};
  static const int kWidths[4] = {320, 480, 800, 1024};
  // One screen per panel size, made once: one per input costs more.
  static GfxContextHandle screens[4];
  ResetSyswinGlobals();
  const int sizeIndex = (data[0] >> 2) & 3;
  g_ModelId = kModels[data[0] & 3];
  g_PanelWidth = kWidths[sizeIndex];
  g_PanelHeight = g_PanelWidth * 3 / 4;
  if (!screens[sizeIndex]) screens[sizeIndex] = GfxMakeContext(g_PanelWidth, g_PanelHeight);
  GfxContext* ctx = screens[sizeIndex].get();
  CreateThemeManager(g_ModelId);
  uint32_t now = 0;
  platform::SetTickSource([&now] { return now += 600; });
  {
    FuzzPanel panel;
    panel.value = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 24;
    g_StartLevel = data[3];
    // Anywhere about the screen, from a pixel up to 128 x 96: keys are laid
    // out in proportion, so a bigger window only paints more of the same.
    const int x = static_cast<int8_t>(data[4]) * 4, y = static_cast<int8_t>(data[5]) * 4;
    const int w = 1 + data[6] / 2, h = 1 + data[7] * 3 / 8;
    const bool paint = (data[0] & 0x80) != 0;
    const RECT rect{x, y, x + w - 1, y + h - 1};
    const size_t cells = std::min(size - 8, kPasswordTableSize);
    std::memcpy(panel.table, data + 8, cells);
    panel.text.assign(reinterpret_cast<const char*>(data + 8 + cells), size - 8 - cells);
    // One keypad per input: each takes the same bytes, so the input picks.
    switch (((data[0] >> 4) & 7) % 5) {
      case 0: {
        CNumKeypadWin num(rect, nullptr);
        num.SetFormat(panel.value, ~panel.value, data[1] & 7, data[2] & 15);
        num.SetPasswordMask(data[3] & 1);
        Exercise(num, ctx, paint);
        break;
      }
      case 1: {
        CHexKeypadWinCE hex(rect, nullptr);
        hex.SetFormat(0, panel.value, 4 + (data[1] & 1), 0);
        Exercise(hex, ctx, paint);
        break;
      }
      case 2: {
        CAscKeypadWin asc(rect, nullptr);
        asc.SetPage(panel.value);
        asc.SetTitleHeight(data[2]);
        Exercise(asc, ctx, paint);
        break;
      }
      case 3: {
        CPwdKeypadWin pwd(rect, nullptr);
        Exercise(pwd, ctx, paint);
        break;
      }
      default: {
        CPwdTableWin table(rect, nullptr);
        Exercise(table, ctx, paint);
        break;
      }
    }
  }
  platform::SetTickSource(nullptr);
  DestroyThemeManager();
  return 0;
}

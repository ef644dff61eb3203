// What the CE password table reads comes from the panel: the account table
// (a stated size and zlib data), the login-item list with its head bytes,
// the edit block and the login settings. Whatever those bytes are, the
// window must refresh, rebuild its children and paint within its buffers.
//
// Input: three 16-bit little-endian lengths (request 83, 84 and 88 replies;
// the first one's top bit asks for the window to be painted), those replies
// in that order, and the rest as the request 87 reply.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/pwd_table_win_ce.h"
#include "vistell/syswin/theme_manager.h"

namespace {

class FuzzPanel : public ScriptedPanelDriver {
 public:
  std::vector<uint8_t> table, items, edit, settings;

 protected:
  // The fuzz bytes are the panel's replies; an empty one is not answered.
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    const std::vector<uint8_t>* bytes = r.command == panel_request::kAccountTable  ? &table
                                        : r.command == panel_request::kLoginItems  ? &items
                                        : r.command == panel_request::kLoginBlockB ? &edit
                                        : r.command == panel_request::kLoginSettings ? &settings
                                                                                     : nullptr;
    if (!bytes) return ScriptedPanelDriver::Scripted(r);
    return bytes->empty() ? PanelAnswer::Silent() : PanelAnswer::Bytes(*bytes);
  }
};

std::vector<uint8_t> Take(const uint8_t*& data, size_t& size, size_t n) {
  n = std::min(n, size);
  std::vector<uint8_t> out(data, data + n);
  data += n;
  size -= n;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  static GfxSession session(65536);
  static uint32_t now = 0;
  if (size < 6) return 0;
  // The top bit of the first length asks for painting, which costs many
  // times what reading and rebuilding do.
  const bool paint = (data[1] & 0x80) != 0;
  const size_t n83 = platform::LoadU16LE(data) & 0x7FFF, n84 = platform::LoadU16LE(data + 2),
               n88 = platform::LoadU16LE(data + 4);
  data += 6;
  size -= 6;
  FuzzPanel panel;
  panel.table = Take(data, size, n83);
  panel.items = Take(data, size, n84);
  panel.edit = Take(data, size, n88);
  panel.settings = Take(data, size, size);

  g_ModelId = 0xCE214000u;
  g_PanelWidth = 800;
  g_PanelHeight = 600;
  g_PanelFirmware = panel.edit.empty() ? 0x30067 : 0x30068;
  CreateThemeManager(g_ModelId);
  platform::SetTickSource([] { return now; });
  g_PwdTableReadCE = KeypadReadClock{};
  {
    // A window of a small panel's size: what it reads and rebuilds does not
    // depend on its size, and painting costs by the pixel.
    CPwdTableWinCE w({20, 10, 339, 249}, nullptr);
    for (int i = 0; i < 2; ++i) {
      now += 501;
      w.Refresh();
      w.RebuildChildren();
    }
    if (paint) {
      // The window's place and size are fixed, so one client surface serves
      // every input: one per paint cost more than the paint.
      static const GfxContextHandle ctxHandle = [&w] {
        RECT client{};
        w.GetClientRect(client);
        return GfxMakeContext(client.right + 1, client.bottom + 1);
      }();
      GfxContext* ctx = ctxHandle.get();
      w.PaintClient(ctx);
    }
  }
  platform::SetTickSource(nullptr);
  DestroyThemeManager();
  ResetSyswinGlobals();
  ResetLinkGlobals();
  return 0;
}

// Element sections come from the panel's project: hostile keys (IntNum 200,
// StringLen 300, a MemLen wider than the buffer, limits in any order, zero
// spans) go through the project reader into the element classes, which then
// refresh from arbitrary item bytes and clock replies, draw (one per input)
// and are touched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "scripted_driver.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"

namespace {

uint32_t g_tick = 0;

struct Bench {
  Bench() {
    RegisterElementClasses();
    RegisterVariantClasses();
    RegisterListVariantClasses();
    platform::SetTickSource([] { return g_tick; });
    GfxCreatePainter()->Create(1024, 768);
    GfxGetPainter()->SetColourMode(65536);
    GfxInit(65536);
    // The screen's top left part, where elements draw: an element draws only
    // what shows, in the same code whatever part that is, and drawing costs
    // by the pixel, so a whole 800 x 480 screen halved the inputs a second.
    screenHandle = GfxMakeContext(320, 240);
    screen = screenHandle.get();
  }
  GfxContextHandle screenHandle;
  GfxContext* screen = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  static Bench bench;
  ResetCoreGlobals();
  ResetProjectGlobals();
  g_ModelId = size > 0 && (data[0] & 1) ? 0xB2801001 : 0xAE801001;
  g_PanelWidth = 800;
  g_PanelHeight = 480;
  ScriptedDriver driver;
  g_Drivers = {&driver};
  // The input's own bytes serve as every item's values and as the clock.
  driver.anyItem.assign(data, data + size);
  driver.clock.assign(data, data + (size < 14 ? size : 14));
  driver.clock.resize(14, 0);
  driver.clockResult = size > 0 ? 14 : 0;
  {
    ProjectReadOptions options;
    options.panelVersion = "3.1000";
    CProjectContent content;
    ParseProjectText(data, size, 0, options, content);
    // One element per input, picked by its last byte, draws: drawing costs many
    // times the rest, and the pick still reaches every element across the run.
    size_t count = 0;
    for (CScreen* s : content.screens) count += s->GetElements().size();
    const size_t drawn = count && size ? data[size - 1] % count : 0;
    size_t index = 0;
    for (CScreen* s : content.screens) {
      for (CElement* key : s->GetAuxKeys()) key->Refresh();
      for (CElement* e : s->GetElements()) {
        for (int i = 0; i < 2; ++i) {
          g_tick += 1500;
          e->Refresh();
          RunDeferredPanelRequests();
        }
        if (index++ == drawn) e->Draw(bench.screen);
        // A touch that is dragged off and let go elsewhere.
        const RECT& r = e->GetRect();
        e->PenDown(r.left, r.top);
        e->PenMove(r.right + 1, r.bottom + 1);
        e->PenUp(r.right + 1, r.bottom + 1);
      }
    }
    ReleaseCapturedElement();
  }
  g_Drivers.clear();
  return 0;
}

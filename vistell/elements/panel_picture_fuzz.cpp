// The panel's answers for a row of a panel-rendered picture (picture records,
// CE BMP files), decoded and drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/elements/move_picture_box.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/gfx_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(64, 64);
    painter->SetColourMode(65536);
    return GfxInit(65536) != 0;
  }();
  if (!ready || size < 1) return 0;
  std::vector<uint8_t> picture;
  const bool seriesCE = (data[0] & 1) != 0;
  if (!DecodePanelPicture(data + 1, size - 1, seriesCE, &picture)) return 0;
  const GfxContextHandle ctxHandle = GfxMakeContext(64, 8);
  GfxContext* ctx = ctxHandle.get();
  if (ctx) {
    GfxDrawPicture(ctx, 0, 3, picture.data());
  }
  return 0;
}

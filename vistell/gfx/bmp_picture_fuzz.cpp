// Pictures come from the project's banks and from panel replies: a BMP image
// is converted into a picture, and a picture record is drawn, rotated and put
// on the screen. None of it may read or write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"

namespace {

struct Session {
  GfxContextHandle held[2];
  GfxContext* offScreen = nullptr;
  GfxContext* screen = nullptr;
  int owner = 0;
  Session() {
    CEmuPainter* p = GfxCreatePainter();
    p->Create(64, 64);
    p->SetColourMode(65536);
    GfxInit(65536);
    held[0] = GfxMakeContext(64, 48);
    held[1] = GfxMakeContext(64, 48);
    offScreen = held[0].get();
    screen = held[1].get();
    screen->screenOwner = &owner;
  }
};

void DrawRecord(Session& s, const GfxPicture* picture, std::size_t size) {
  if (!GfxPictureFits(picture, size)) return;
  const std::int64_t pixels = static_cast<std::int64_t>(GfxGetPictureWidth(picture)) * GfxGetPictureHeight(picture);
  if (pixels > 1 << 16) return;  // keep each run short
  GfxDrawPicture(s.offScreen, -3, 5, picture);
  GfxDrawPicture(s.screen, 7, -2, picture);
  if (GfxPicture* turned = GfxRotatePicture(picture, 90, 0x20)) {
    GfxDrawPicture(s.offScreen, 0, 0, turned);
    GfxFree(turned);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Session session;
  if (!data) return 0;
  // The bytes as a BMP image, into a target of limited room.
  std::vector<std::uint8_t> target(12 + 2 * 64 * 64, 0);
  if (GfxBmpToPicture(data, size, target.data(), target.size()) == 1) DrawRecord(session, target.data(), target.size());
  // The bytes as a picture record.
  std::vector<std::uint8_t> record(data, data + size);
  DrawRecord(session, record.data(), record.size());
  return 0;
}

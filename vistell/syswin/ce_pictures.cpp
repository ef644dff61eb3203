/*
 * Draws and measures the panel's system pictures for the CE windows by turning a bare key into a
 * full picture reference, so that drawing and measuring look in the same bank.
 */
#include "vistell/syswin/ce_pictures.h"

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/text_box.h"
#include "vistell/syswin/message_map.h"

namespace {

GfxPictureRef SystemPicture(int32_t key, int32_t alignment, GfxColour backdrop) {
  GfxPictureRef r;
  r.key = key;
  r.alignment = alignment;
  r.colour = backdrop;
  r.colourFlag = 1;
  r.bankKind = kGfxSystemPictureBankKind;
  return r;
}

}  // namespace

void DrawCeSystemPicture(GfxContext* context, int32_t key, int32_t alignment, int x1, int y1, int x2, int y2,
                         GfxColour backdrop) {
  GfxDrawPictureRef(context, x1, y1, x2, y2, SystemPicture(key, alignment, backdrop), 0, 0);
}

int CeSystemPictureWidth(int32_t key) { return GfxGetPictureRefWidth(SystemPicture(key, 0, kCePictureBackdrop)); }
int CeSystemPictureHeight(int32_t key) { return GfxGetPictureRefHeight(SystemPicture(key, 0, kCePictureBackdrop)); }

void DrawCeLabel(GfxContext* context, uint32_t id, int x1, int top, int x2) {
  // DrawMessageById takes no colour, so the pen is set first. The box is exactly as high as this
  // message, so labels of different heights that share a top do not share a bottom.
  GfxSetPenColour(context, kCeLabelColour);
  DrawMessageById(context, id, RECT{x1, top, x2, top + GetMessageHeight(id)}, 0x42);
}

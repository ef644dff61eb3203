/*
 * Runs one page drawing in three colour modes and passes what the painter presents to the caller's
 * writer. Each round resets the shared graphics and font state before it sets up painter, fonts
 * and screen context.
 */
#include "tools/gfxdemo/gallery_page.h"

#include <cstdio>

#include "platform/folders.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"

int WriteGalleryPages(const std::string& folder, const std::string& prefix, int width, int height,
                      GfxDemoImageWriter write, void (*drawPage)(GfxContext* screen)) {
  int failures = 0;
  for (int colours : {16, 256, 65536}) {
    ResetGfxGlobals();
    ResetGfxFontState();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(width, height);
    painter->SetColourMode(colours);
    // Gives up the remaining modes and counts that as one failure.
    if (GfxInit(colours) != 1) return failures + 1;
    const std::string fonts = platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin");
    if (GfxLoadSystemFontFile(fonts.c_str()) != 1) {
      std::fprintf(stderr, "gfxdemo: cannot load %s\n", fonts.c_str());
      // A missing font file is counted, but the page is still drawn and written.
      ++failures;
    }
    GfxInitSystemFonts(1);
    painter->SetViewport(0, 0, width, height);
    painter->SetZoom(1.0f, 1.0f);
    const GfxContextHandle screenHandle = GfxMakeContext(width, height);
    GfxContext* screen = screenHandle.get();
    int owner = 0;
    // Only the address of owner is used here, and it lasts until the round ends.
    screen->screenOwner = &owner;
    drawPage(screen);
    painter->Present();
    const std::string path = platform::JoinPath(folder, prefix + std::to_string(colours));
    if (!write(painter->GetWindowDC(), path)) ++failures;
  }
  ResetGfxFontState();
  ResetGfxGlobals();
  return failures;
}

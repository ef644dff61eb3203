// The gallery pages that gfxdemo writes beside its own: each draws one page in
// every colour mode through the painter, as the window would show it.
#pragma once

#include <string>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_device.h"

using GfxDemoImageWriter = bool (*)(const GfxDeviceContext* window, const std::string& path);

// Draws the page with the system fonts loaded, once per colour mode, and
// writes "<prefix><colours>" into the folder; returns the number of failures.
int WriteGalleryPages(const std::string& folder, const std::string& prefix, int width, int height,
                      GfxDemoImageWriter write, void (*drawPage)(GfxContext* screen));

int WriteTextShapesGallery(const std::string& folder, GfxDemoImageWriter write);
int WriteHelperGallery(const std::string& folder, GfxDemoImageWriter write);

#include "vistell/gfx/project_source.h"

#include <atomic>

namespace {

// Set on the UI thread while a project opens, read by the Drawing thread.
std::atomic<const GfxProjectSource*> g_source{nullptr};

}  // namespace

void GfxSetProjectSource(const GfxProjectSource* source) { g_source.store(source); }

const GfxProjectSource* GfxGetProjectSource() { return g_source.load(); }

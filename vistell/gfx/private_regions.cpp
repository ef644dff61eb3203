/*
 * Keeps one rectangle per owner in a map behind a lock and paints them grey into frame copies.
 * Clearing only marks an entry; it is still listed and masked until the retire step erases it.
 */
#include "vistell/gfx/private_regions.h"

#include <algorithm>
#include <map>

#include "platform/mutex.h"

namespace {

// Set and cleared on the Processing and Drawing threads, read by whichever
// thread copies the frame.
platform::Mutex g_lock;
struct Region {
  RECT rect;
  bool cleared;
};
std::map<const void*, Region> g_regions GUARDED_BY(g_lock);

}  // namespace

void GfxSetPrivateRegion(const void* owner, const RECT& rect) {
  platform::MutexLock hold(g_lock);
  // Setting again also undoes an earlier clear, so an owner that reopens before the retire step
  // keeps its rectangle.
  g_regions[owner] = {rect, false};
}

void GfxClearPrivateRegion(const void* owner) {
  platform::MutexLock hold(g_lock);
  auto it = g_regions.find(owner);
  if (it != g_regions.end()) it->second.cleared = true;
}

void GfxRetirePrivateRegions() {
  platform::MutexLock hold(g_lock);
  std::erase_if(g_regions, [](const auto& entry) { return entry.second.cleared; });
}

void GfxResetPrivateRegions() {
  platform::MutexLock hold(g_lock);
  g_regions.clear();
}

std::vector<RECT> GfxPrivateRegions() {
  platform::MutexLock hold(g_lock);
  std::vector<RECT> out;
  for (const auto& entry : g_regions) out.push_back(entry.second.rect);
  return out;
}

void GfxMaskPrivateRegions(std::vector<uint32_t>& pixels, int width, int height) {
  // The list is copied under the lock and painted after its release, so painting holds up no
  // setter.
  GfxMaskRegions(pixels, width, height, GfxPrivateRegions());
}

void GfxMaskRegions(std::vector<uint32_t>& pixels, int width, int height, const std::vector<RECT>& regions) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  for (const RECT& r : regions) {
    // Edges are inclusive: at width 100, left -5 and right 120 become 0 and 99. A rectangle wholly
    // outside gives x1 > x2 or y1 > y2 and paints nothing.
    const int x1 = std::max(0, static_cast<int>(r.left)), x2 = std::min(width - 1, static_cast<int>(r.right));
    const int y1 = std::max(0, static_cast<int>(r.top)), y2 = std::min(height - 1, static_cast<int>(r.bottom));
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = kGfxPrivateMaskPixel;
  }
}

/*
 * Maps class names to window constructors and keeps the hooks through which core reaches the
 * window library. The map is guarded by a mutex, as windows may be registered and looked up on
 * different threads. The hooks have no lock and rely on being set before other threads start.
 */
#include "vistell/core/system_window_registry.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/mutex.h"
#include "vistell/core/debug.h"

namespace {

struct Registry {
  platform::Mutex lock;
  std::map<std::string, SystemWindowConstructor> makers GUARDED_BY(lock);
  std::set<std::string> traced GUARDED_BY(lock);
};

// Built on first use, so a registration made during static initialisation finds it ready.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterSystemWindow(const char* className, SystemWindowConstructor make) {
  if (!className) return;
  Registry& r = TheRegistry();
  platform::MutexLock hold(r.lock);
  if (make)
    r.makers[className] = std::move(make);
  else
    r.makers.erase(className);
}

bool IsSystemWindowRegistered(const char* className) {
  if (!className) return false;
  Registry& r = TheRegistry();
  platform::MutexLock hold(r.lock);
  return r.makers.count(className) != 0;
}

CDesktopWindow* CreateSystemWindow(const char* className, const RECT& rect, CHmiView* parent) {
  if (!className) return nullptr;
  // Copied under the lock but called after its release, so a constructor can use this registry
  // itself without deadlocking.
  SystemWindowConstructor make = nullptr;
  bool trace = false;
  {
    Registry& r = TheRegistry();
    platform::MutexLock hold(r.lock);
    auto it = r.makers.find(className);
    if (it != r.makers.end())
      make = it->second;
    else
      trace = r.traced.insert(className).second;
  }
  if (make) return make(rect, parent);
  if (trace) DebugPrint("System window %s is not available; it is not opened\n", className);
  return nullptr;
}

void ClearSystemWindowRegistry() {
  Registry& r = TheRegistry();
  platform::MutexLock hold(r.lock);
  // Forgetting the traced names too lets a missing window be reported again.
  r.makers.clear();
  r.traced.clear();
}

namespace {

WindowSystemHooks& Hooks() {
  static WindowSystemHooks hooks;
  return hooks;
}

}  // namespace

// Set once at start-up before any session thread runs; read-only afterwards.
void SetWindowSystemHooks(const WindowSystemHooks& hooks) { Hooks() = hooks; }

const WindowSystemHooks& GetWindowSystemHooks() { return Hooks(); }

WindowSize SystemWindowSize(const char* className) {
  // A missing hook or a null name gives 0 by 0.
  return Hooks().windowSize && className ? Hooks().windowSize(className) : WindowSize{};
}

int SystemWindowTitleHeight() { return Hooks().titleHeight ? Hooks().titleHeight() : 0; }

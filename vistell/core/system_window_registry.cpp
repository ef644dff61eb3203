#include "vistell/syswin/system_window_registry.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "vistell/core/debug.h"

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, SystemWindowConstructor> makers;
  std::set<std::string> traced;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterSystemWindow(const char* className, SystemWindowConstructor make) {
  if (!className) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (make)
    r.makers[className] = make;
  else
    r.makers.erase(className);
}

bool IsSystemWindowRegistered(const char* className) {
  if (!className) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.makers.count(className) != 0;
}

CHmiWindow* CreateSystemWindow(const char* className, const RECT& rect, CHmiView* parent) {
  if (!className) return nullptr;
  SystemWindowConstructor make = nullptr;
  bool trace = false;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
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
  std::lock_guard<std::mutex> hold(r.lock);
  r.makers.clear();
  r.traced.clear();
}

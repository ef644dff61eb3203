#include "vistell/link/lock_wrapper.h"

#include "platform/sync.h"

namespace {

// Constructed before main, so EnterLock works even if InitLock was never
// called; InitLock and DeleteLock mark the registry's lifetime only.
platform::CriticalSection g_registryLock;

}  // namespace

void InitLock() {}
void DeleteLock() {}
void EnterLock() { g_registryLock.Lock(); }
void LeaveLock() { g_registryLock.Unlock(); }

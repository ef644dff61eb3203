#include "vistell/link/lock_wrapper.h"

#include "platform/sync.h"

namespace {

// Constructed before main, so EnterLock works even if InitLock was never
// called; InitLock and DeleteLock mark the registry's lifetime only.
platform::CriticalSection g_registryLock;

}  // namespace

void InitLock() {}
void DeleteLock() {}
// Taken here and let go in LeaveLock: a pair the analysis cannot follow.
void EnterLock() NO_THREAD_SAFETY_ANALYSIS { g_registryLock.Lock(); }
void LeaveLock() NO_THREAD_SAFETY_ANALYSIS { g_registryLock.Unlock(); }

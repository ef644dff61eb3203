/*
 * Forwards entering and leaving to one global lock; setup and teardown do nothing.
 */
#include "vistell/link/lock_wrapper.h"

platform::CriticalSection g_registryLock;

void InitLock() {}
void DeleteLock() {}
void EnterLock() { g_registryLock.Lock(); }
void LeaveLock() { g_registryLock.Unlock(); }

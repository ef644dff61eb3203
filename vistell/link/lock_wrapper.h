// The process-wide lock of the helper-window registry.
#pragma once

#include "platform/sync.h"

// Constructed before main, so EnterLock works even if InitLock was never
// called; InitLock and DeleteLock mark the registry's lifetime only.
extern platform::CriticalSection g_registryLock;

void InitLock();
void DeleteLock();
void EnterLock() ACQUIRE(g_registryLock);
void LeaveLock() RELEASE(g_registryLock);

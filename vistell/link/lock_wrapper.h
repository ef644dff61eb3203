// The process-wide lock of the helper-window registry.
#pragma once

void InitLock();
void DeleteLock();
void EnterLock();
void LeaveLock();

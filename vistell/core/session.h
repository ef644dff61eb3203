// The running session's desktop and the view lock that guards it. The poll's
// refresh, the input and the frames use the desktop only under the view lock
// (taken before the desktop's own lock); the GUI thread makes and deletes the
// desktop while no session thread runs.
#pragma once

#include "platform/sync.h"

class CDesktop;

class Session {
 public:
  platform::CriticalSection& ViewLock() RETURN_CAPABILITY(viewLock_) { return viewLock_; }
  // Null while no desktop stands.
  CDesktop* Desktop() const REQUIRES(viewLock_) { return desktop_; }
  // The GUI thread while no session thread runs (tests: the desktop's owner).
  void SetDesktop(CDesktop* desktop) EXCLUDES(viewLock_) {
    platform::ScopedLock hold(viewLock_);
    desktop_ = desktop;
  }
  // GUI thread: where its input messages go; only posted, never read through.
  // Unlocked: only this thread sets it, and never while a session thread runs.
  CDesktop* DesktopForInput() const NO_THREAD_SAFETY_ANALYSIS { return desktop_; }
  // The desktop's own services (its windows, its screens, its rectangle), run by
  // its handlers. Unlocked: those hold the view lock through virtual calls the
  // analysis cannot follow, or run before any session thread.
  CDesktop* DesktopInHandling() const NO_THREAD_SAFETY_ANALYSIS { return desktop_; }

 private:
  mutable platform::CriticalSection viewLock_;
  CDesktop* desktop_ GUARDED_BY(viewLock_) = nullptr;
};

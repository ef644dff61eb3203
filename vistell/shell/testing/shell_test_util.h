// Helpers of the shell's tests.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/folders.h"
#include "platform/sync.h"
#include "platform/ui_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/session.h"
#include "vistell/link/http_server.h"

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The session's desktop, read as its threads read it.
inline CDesktop* SessionDesktop() {
  platform::ScopedLock hold(g_Session.ViewLock());
  return g_Session.Desktop();
}

template <typename T>
T* Control(QWidget* parent, int id) {
  return parent->findChild<T*>(QString::number(id));
}

// Installs a recorder of message boxes for the lifetime of the object.
class ScopedUiRecorder {
 public:
  ScopedUiRecorder() { platform::SetUiServices(&recorder); }
  ~ScopedUiRecorder() { platform::SetUiServices(nullptr); }
  platform::RecordingUiServices recorder;
};

// A private temporary folder removed at the end of the test.
class ScopedTempFolder {
 public:
  ScopedTempFolder() : path(platform::MakePrivateTempFolder("shell_test")) {}
  ~ScopedTempFolder() { platform::RemoveTree(path); }
  std::string path;
};

// A free loopback port: one the system hands out, released again.
inline uint16_t FreeLoopbackPort() {
  CHttpServer probe;
  uint16_t port = 0;
  if (probe.Start(0, "127.0.0.1", nullptr, nullptr) == 1) probe.GetLocalAddress(&port, nullptr, 0);
  probe.Stop();
  return port;
}

// The view's web service: the embedded server with the view's request
// handler, its start with a session and the web settings command (32795).
#pragma once
#include <cstdint>

#include "vistell/link/http_server.h"
#include "vistell/shell/web_handler.h"

class QWidget;

class WebService {
 public:
  // address: where to listen; null for every interface, as the program does.
  explicit WebService(WebViewHost* host, const char* address = nullptr) : handler_(host), address_(address) {}
  ~WebService() { Stop(); }
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // Listens on the port; false, with kWebServiceCannotStart, when it cannot.
  bool Start(uint16_t port);
  void Stop();
  bool running() const { return running_; }

  // Starts when the settings' web switch is on; the session's close Stops.
  void StartForSession();

  // The web settings command after its dialog ended with OK: nothing when
  // neither value changed and the server runs as they say; else the server is stopped and, with the switch
  // on, started on the new port. The values are stored in the settings only
  // when that worked; a failed start leaves the server stopped and the old
  // values stored.
  void ApplyWebSettings(int32_t webSwitch, uint16_t port);

  // The command itself: the dialog over the parent, then the change.
  void RunWebSettingsCommand(QWidget* parent);

 private:
  WebRequestHandler handler_;
  CHttpServer server_;
  const char* address_;
  bool running_ = false;
};

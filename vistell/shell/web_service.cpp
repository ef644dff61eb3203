#include "vistell/shell/web_service.h"

#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/web_setting_dialog.h"

bool WebService::Start(uint16_t port) {
  Stop();
  running_ = server_.Start(port, address_, &WebRequestHandler::OnWebRequest, &handler_) == 1;
  if (!running_) MessageBoxById(MB_OK, StringId::kWebServiceCannotStart);
  return running_;
}

void WebService::Stop() {
  server_.Stop();
  running_ = false;
  // A closed session's picture, of another panel perhaps, is never served in the next.
  handler_.ForgetPicture();
}

void WebService::StartForSession() {
  if (EnvironmentSettings::WebService == 1) Start(EnvironmentSettings::HttpPort);
}

void WebService::ApplyWebSettings(int32_t webSwitch, uint16_t port) {
  // Unchanged values end the command only when the server is in the state
  // they ask for: after a failed change the stored switch may be on while the
  // server is stopped, and asking for it again must start it.
  if (webSwitch == EnvironmentSettings::WebService && port == EnvironmentSettings::HttpPort &&
      running_ == (webSwitch == 1))
    return;
  Stop();
  if (webSwitch == 1 && !Start(port)) return;
  EnvironmentSettings::WebService = webSwitch;
  EnvironmentSettings::HttpPort = port;
}

void WebService::RunWebSettingsCommand(QWidget* parent) {
  CWebSettingDialog dialog(parent);
  dialog.m_Switch = EnvironmentSettings::WebService;
  dialog.m_Port = EnvironmentSettings::HttpPort;
  if (dialog.exec() != QDialog::Accepted) return;
  ApplyWebSettings(dialog.m_Switch, dialog.m_Port);
}

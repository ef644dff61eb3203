// The window of one update session (template 157): a progress bar from 0% to
// 100% and a Stop button. It is the session's host: it shows the session's
// progress, messages and password dialog and keeps the program's windows
// drawn while the session works on the user-interface thread. An information
// session runs without showing it.
#pragma once

#include "widgets/dialog.h"
#include <cstdint>

#include "reflasher/update_session.h"

class QProgressBar;
class QPushButton;

class CSessionWindow : public widgets::Dialog, public UpdateSessionHost {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 157;
  explicit CSessionWindow(QWidget* parent = nullptr);
  ~CSessionWindow() override;

  // Runs the session to its end; its result (IDOK or IDCANCEL).
  int Run(CUpdateSessionDlg& session);
  // The user pressed Stop (or closed the window) during the last Run.
  bool StopPressed() const { return stopPressed_; }

  void SetProgress(int percent) override;
  int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override;
  bool AskPassword(std::string& text, const std::function<void()>& whileOpen) override;
  void SetWaitCursor(bool on) override;
  void HideWindow() override;
  void ProcessEvents() override;

 protected:
  // Closing the window, or its window going another way, is its Stop: a
  // window that is gone has no Stop left to press. Escape does nothing
  // while a session runs. The window itself stays until the session ends.
  bool Waiting() const override { return session_ != nullptr; }
  void StopWaiting() override { Stop(); }
  void Cancel() override {
    if (session_ == nullptr) QDialog::reject();
  }
  void paintEvent(QPaintEvent* event) override;

 private:
  void Stop();

  QProgressBar* bar_ = nullptr;
  QPushButton* stop_ = nullptr;
  CUpdateSessionDlg* session_ = nullptr;
  bool waitCursor_ = false;
  bool stopPressed_ = false;
};
